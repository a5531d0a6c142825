// A stand-in interface library for the main window's loading test: its root widget is a label
// that names the messenger end it was given.
#include <QLabel>

extern "C" __attribute__((visibility("default"))) QWidget* quendrile_interface_root(
    void* interfaceEnd, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("testRoot");
  label->setProperty("interfaceEnd", QVariant::fromValue(reinterpret_cast<quintptr>(interfaceEnd)));
  return label;
}
