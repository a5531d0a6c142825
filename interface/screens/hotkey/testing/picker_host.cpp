// The shortcut picker in a process of its own for the X11 test: names keys from the X server's
// keyboard map. Writes "keymap yes|no", "ready <window>" once shown, "check <text>" for every
// check the picker asks for (each answered as valid) and "answer <text>" when accepted.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "interface/screens/hotkey/hotkey_picker.h"

using namespace quendrile::screens::hotkey;

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  HotkeyPickerInputs inputs;
  inputs.keys = KeyReader::forApplication();
  say(inputs.keys.hasKeymap() ? "keymap yes" : "keymap no");
  inputs.check = [](const QString& text, const HotkeyCheckReply& reply) {
    say("check " + text);
    reply(HotkeyVerdict{true, text, std::nullopt});
  };
  HotkeyPicker picker(std::move(inputs));
  picker.setGeometry(100, 100, HotkeyPicker::width, 360);
  picker.show();
  picker.activateWindow();
  QTimer::singleShot(200, [&] { say(QString("ready %1").arg(picker.winId())); });
  QObject::connect(&picker, &QDialog::finished, &app, [&](int) {
    say("answer " + picker.answer().value_or(""));
    app.quit();
  });
  return app.exec();
}
