// One QApplication for the widget tests of the design kit, made on first use.
#pragma once

#include <QApplication>

namespace quendrile::design::testing {

inline QApplication& ensureApp() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "design_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace quendrile::design::testing
