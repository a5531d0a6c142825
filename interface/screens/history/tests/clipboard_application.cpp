// The one application object of the clipboard tests, on an X server of their own (Xvfb), so
// that copies land on a real X11 CLIPBOARD. Without Xvfb the application runs offscreen and
// the tests skip with the reason.
#include "interface/screens/history/tests/clipboard_application.h"

#include <QApplication>
#include <cstdlib>

namespace quendrile::screens::history::testing {

platform::testing::XvfbDisplay* clipboardDisplay = nullptr;

namespace {

[[maybe_unused]] const bool kWidgets = [] {
  clipboardDisplay =
      new platform::testing::XvfbDisplay(platform::testing::testFolder("history-clipboard"));
  if (clipboardDisplay->ready()) {
    setenv("DISPLAY", clipboardDisplay->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  static int argc = 1;
  static char name[] = "history_clipboard_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}();

}  // namespace
}  // namespace quendrile::screens::history::testing
