// On a real X server: the panel takes the keyboard focus from a window of another process and
// gives it back when it closes.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "Quendrile/desktop/correction/correction_panel.h"
#include "platform/desktop/linux/x11_window_focus.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::desktop {
namespace {

using platform::testing::ChildProcess;
using platform::testing::readFile;
using platform::testing::waitUntil;

class CorrectionPanelX11 : public platform::testing::XvfbTest<CorrectionPanelX11> {
 public:
  static constexpr const char* displayName = "correction";
};

// Waits for `done` while Qt keeps handling its events.
bool waitWithEvents(const std::function<bool()>& done) {
  // The panel runs on this same thread, so Qt must handle its events at every poll; waiting alone
  // would never let the panel see a focus change or a key.
  return waitUntil([&] {
    QApplication::processEvents();
    return done();
  });
}

TEST_F(CorrectionPanelX11, FocusReturnsToTheOtherProcessesWindow) {
  const auto log = xvfb->folder() / "target.log";
  ChildProcess target({QUENDRILE_X_KEY_TARGET}, xvfb->clientEnvironment(), log.string());
  // The other process logs "ready " and its window's number once it is up; the test cannot know
  // the window before that.
  ASSERT_TRUE(waitUntil([&] { return readFile(log).find("ready ") != std::string::npos; }))
      << readFile(log);
  const std::string text = readFile(log);
  // Skips the 6 characters of "ready "; stoull then reads the digits and stops at the first other
  // character.
  const auto window = std::stoull(text.substr(text.find("ready ") + 6));

  platform::X11WindowFocus focus(xvfb->name());
  // The other window must hold the focus before the panel opens, as that is the window the panel
  // is to give it back to.
  ASSERT_TRUE(waitUntil([&] { return focus.focusedWindow() == window; }));

  ::setenv("DISPLAY", xvfb->name().c_str(), 1);
  // Three arguments, without the closing null. "-platform xcb" makes Qt use the X server rather
  // than another platform plugin set in the environment.
  int argc = 3;
  char name[] = "x11_correction_panel_test";
  char platformOption[] = "-platform";
  char xcb[] = "xcb";
  char* argv[] = {name, platformOption, xcb, nullptr};
  QApplication app(argc, argv);

  {
    CorrectionPanel panel(&focus);
    std::vector<std::string> applied;
    MenuStrings copy;
    panel.present("their going", copy, [&](const std::string& t) { applied.push_back(t); });
    ASSERT_TRUE(waitWithEvents([&] { return focus.focusedWindow() != window; }))
        << "the panel takes the focus";
    // The X focus reaches the window before Qt passes it to the text view, and keys tapped in
    // between could be lost.
    ASSERT_TRUE(waitWithEvents([&] { return panel.textView() && panel.textView()->hasFocus(); }));
    EXPECT_TRUE(ownWindowHasFocus());

    // Typed on the real keyboard: the text reaches the panel, Return applies.
    platform::testing::XTestKeyboard keyboard(xvfb->name());
    ASSERT_TRUE(keyboard.connected());
    keyboard.tap({XK_s});
    keyboard.tap({XK_Return});
    // Pushes the taps out to the server before the wait for their effect begins.
    keyboard.sync();
    ASSERT_TRUE(waitWithEvents([&] { return !panel.isOpen(); }));
    EXPECT_EQ(applied, std::vector<std::string>{"their goings"});
    // The focus change travels through the server, so it is waited for rather than checked at
    // once.
    EXPECT_TRUE(waitWithEvents([&] { return focus.focusedWindow() == window; }))
        << "the focus is back on the other process's window";
    EXPECT_TRUE(waitWithEvents([&] { return !ownWindowHasFocus(); }));
    // The other process logs the keys it receives, so a stray "s" would show up here.
    EXPECT_EQ(readFile(log).find("down s"), std::string::npos)
        << "the typed key went to the panel, not to the other window";
  }
}

}  // namespace
}  // namespace quendrile::desktop
