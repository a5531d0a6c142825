// The one application object of the note screens tests. Widgets need the full application object; it
// must exist before the tests' own event loop makes a core one.
#include <QApplication>

namespace {

[[maybe_unused]] const bool kWidgets = [] {
  static int argc = 1;
  static char name[] = "notes_screens_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}();

}  // namespace
