// The cancel key through the whole application on a desktop whose window manager binds it:
// openbox with its stock bindings lowers the active window and takes its focus on Alt+Escape,
// which is Escape pressed while the default shortcut (Right Alt) is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/app/tests/desktop_suite.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/window_manager.h"
// The X headers come last: their macros clash with names above.
#include <X11/keysym.h>

namespace quendrile::app::testing {
namespace {

platform::testing::WindowManager* manager = nullptr;

void startWindowManager(DesktopHarness& harness, const std::filesystem::path& folder) {
  if (harness.ready())
    manager = new platform::testing::WindowManager(harness.displayName(), folder / "openbox");
}

constexpr char kFolder[] = "app-desktop-cancel-key";

class DesktopCancelKey : public DesktopSuite<kFolder, false, startWindowManager> {
 public:
  static void TearDownTestSuite() {
    // The manager's connection goes before the display it is connected to.
    delete manager;
    manager = nullptr;
    DesktopSuite::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    DesktopSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QUENDRILE_REQUIRE_FIXTURE(manager && manager->ready(),
                              (manager ? manager->why() : std::string("no window manager")));
  }

  static Window windowOf(const TargetWindow& target) {
    return std::strtoul(target.last("ready ").c_str(), nullptr, 10);
  }

  // `window` is the active window, holds the input focus and is on top of the stack.
  static bool inFront(Window window) {
    auto display = platform::x11::openDisplay(harness->displayName());
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display.get(), &focus, &revert);
    const auto stack = manager->stacking();
    return manager->activeWindow() == window &&
           platform::testing::isWithin(display.get(), focus, window) && !stack.empty() &&
           stack.back() == window;
  }

  // The words of the states that followed the last "listening".
  static std::vector<std::string> wordsAfterListening() {
    const auto words = harness->stateWords();
    const auto last = std::find(words.rbegin(), words.rend(), "listening");
    if (last == words.rend()) return {};
    return {last.base(), words.end()};
  }
  // Another window, then the target with a menu bar in front of it, so that a lowered target
  // would hand the top and the focus to the other; the control: with no dictation, Alt+Escape
  // moves a window (tried on the other one, which has no menu bar to open on the Alt tap).
  void SetUpWindows() {
    other = harness->launch("line");
    ASSERT_TRUE(other);
    target = harness->launch("menu");
    ASSERT_TRUE(target);
    window = windowOf(*target);
    otherWindow = windowOf(*other);
    ASSERT_TRUE(bringToFront(otherWindow));
    auto& keyboard = harness->keyboard();
    keyboard.tap({XK_Alt_L, XK_Escape});
    keyboard.sync();
    EXPECT_TRUE(spinUntil([&] { return !inFront(otherWindow); }, 5s))
        << "Alt+Escape no longer moves a window: the checks of this test prove nothing";
    ASSERT_TRUE(bringToFront(window)) << target->logText();
    ASSERT_TRUE(spinUntil([&] { return target->last("focus: ") == "line"; }, 5s))
        << target->logText();
    before = target->logText().size();
  }

  static bool bringToFront(Window client) {
    auto& keyboard = harness->keyboard();
    Display* display = keyboard.display();
    if (!spinUntil([&] { return platform::testing::giveInputFocus(display, client); })) {
      return false;
    }
    XRaiseWindow(display, platform::testing::parentOf(display, client));
    keyboard.sync();
    return spinUntil([&] { return inFront(client); });
  }

  // Escape twice, as a person who wants out presses it: the second press comes once the first
  // has ended the dictation, as it does when the first cancels at once.
  void escapeTwice() {
    auto& keyboard = harness->keyboard();
    keyboard.tap({XK_Escape});
    keyboard.sync();
    ASSERT_TRUE(spinUntil([&] {
      const auto words = wordsAfterListening();
      return !words.empty() && words.back() == "idle";
    })) << trace();
    spinFor(300ms);
    keyboard.tap({XK_Escape});
    keyboard.sync();
  }

  // Cancelled, with nothing recognised, failed or started again; the target kept the focus and
  // the top and saw no Escape. It sees the shortcut's modifier (which
  // reaches applications by design) and the key without a symbol that keeps the modifier's
  // release from being a lone tap.
  void expectCancelledAndTargetUntouched() {
    spinFor(1s);
    EXPECT_EQ(wordsAfterListening(), std::vector<std::string>{"idle"}) << trace();
    ASSERT_TRUE(manager->caughtUp(otherWindow));
    EXPECT_TRUE(inFront(window)) << target->logText();
    const std::string seen = target->logText().substr(before);
    EXPECT_EQ(seen.find("key: Esc"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("focus: "), std::string::npos) << seen;
    EXPECT_EQ(seen.find("menu"), std::string::npos) << seen;
  }

  void expectTypingReachesTarget() {
    harness->keyboard().tap({XK_a});
    harness->keyboard().sync();
    EXPECT_TRUE(spinUntil([&] { return target->saw("text: a"); }, 5s)) << target->logText();
  }

  std::optional<TargetWindow> other;
  std::optional<TargetWindow> target;
  Window window = 0;
  Window otherWindow = 0;
  std::size_t before = 0;
};

TEST_F(DesktopCancelKey, HoldToTalkEscapeWithRightAltHeldReachesNeitherTheManagerNorTheWindow) {
  SetUpWindows();
  if (HasFatalFailure()) return;
  auto& keyboard = harness->keyboard();
  keyboard.press(XK_Alt_R);
  keyboard.sync();
  ASSERT_TRUE(spinUntil([&] { return harness->sawState("listening"); })) << trace();
  spinFor(300ms);
  escapeTwice();
  keyboard.release(XK_Alt_R);
  keyboard.sync();
  expectCancelledAndTargetUntouched();
  expectTypingReachesTarget();
}

TEST_F(DesktopCancelKey, StartAndStopEscapeTwiceReachesNeitherTheManagerNorTheWindow) {
  ASSERT_EQ(harness->call("setTrigger", channel::Value::map({{"trigger", "toggle"}})),
            channel::Value(true));
  SetUpWindows();
  if (!HasFatalFailure()) {
    // A tap of Right Alt (let go once the press is handled, as a person's tap is).
    auto& keyboard = harness->keyboard();
    keyboard.press(XK_Alt_R);
    keyboard.sync();
    ASSERT_TRUE(spinUntil([&] { return harness->sawState("listening"); })) << trace();
    keyboard.release(XK_Alt_R);
    keyboard.sync();
    spinFor(300ms);
    escapeTwice();
    expectCancelledAndTargetUntouched();
    // Once a second press of that cancel could no longer come, Escape is the window's again,
    // the first press included.
    spinFor(1100ms);
    keyboard.tap({XK_Escape});
    keyboard.sync();
    EXPECT_TRUE(spinUntil([&] { return target->saw("key: Esc"); }, 5s)) << target->logText();
    expectTypingReachesTarget();
  }
  harness->call("setTrigger", channel::Value::map({{"trigger", "push_to_talk"}}));
}

}  // namespace
}  // namespace quendrile::app::testing
