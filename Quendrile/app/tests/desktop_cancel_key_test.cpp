// The cancel key through the whole application on a desktop whose window manager binds it:
// openbox with its stock bindings lowers the active window and takes its focus on Alt+Escape,
// which is Escape pressed while the default shortcut (Right Alt) is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
};

TEST_F(DesktopCancelKey, EscapeWithTheShortcutHeldCancelsAndReachesNeitherTheManagerNorTheWindow) {
  // Another window first, so that a lowered target would hand the top and the focus to it.
  auto other = harness->launch("line");
  ASSERT_TRUE(other);
  auto target = harness->launch("menu");
  ASSERT_TRUE(target);
  const Window window = windowOf(*target);
  ASSERT_TRUE(spinUntil([&] { return inFront(window); })) << target->logText();

  // The control, on the other window (which has no menu bar to open on the Alt tap it sees):
  // with no dictation, Alt+Escape is the window manager's.
  auto& keyboard = harness->keyboard();
  Display* display = keyboard.display();
  const Window otherWindow = windowOf(*other);
  const auto bringToFront = [&](Window client) {
    if (!spinUntil([&] { return platform::testing::giveInputFocus(display, client); }))
      return false;
    XRaiseWindow(display, platform::testing::parentOf(display, client));
    keyboard.sync();
    return spinUntil([&] { return inFront(client); });
  };
  ASSERT_TRUE(bringToFront(otherWindow));
  keyboard.tap({XK_Alt_L, XK_Escape});
  keyboard.sync();
  EXPECT_TRUE(spinUntil([&] { return !inFront(otherWindow); }, 5s))
      << "Alt+Escape no longer moves a window: the check below proves nothing";
  ASSERT_TRUE(bringToFront(window)) << target->logText();
  ASSERT_TRUE(spinUntil([&] { return target->last("focus: ") == "line"; }, 5s))
      << target->logText();
  const std::size_t before = target->logText().size();

  // Right Alt held, then Escape twice, as a person who wants out presses it.
  keyboard.press(XK_Alt_R);
  keyboard.sync();
  ASSERT_TRUE(spinUntil([&] { return harness->sawState("listening"); })) << trace();
  spinFor(300ms);
  keyboard.tap({XK_Escape});
  keyboard.sync();
  spinFor(100ms);
  keyboard.tap({XK_Escape});
  keyboard.sync();
  ASSERT_TRUE(spinUntil([&] {
    const auto words = wordsAfterListening();
    return !words.empty() && words.back() == "idle";
  })) << trace();
  keyboard.release(XK_Alt_R);
  keyboard.sync();
  spinFor(1s);

  // Cancelled: nothing recognised, failed or started again by the release.
  EXPECT_EQ(wordsAfterListening(), std::vector<std::string>{"idle"}) << trace();
  ASSERT_TRUE(manager->caughtUp(otherWindow));
  EXPECT_TRUE(inFront(window)) << target->logText();
  // The window sees the shortcut's modifier (which reaches applications by design) and the
  // key without a symbol that keeps its release from being a lone tap, never Escape.
  const std::string seen = target->logText().substr(before);
  EXPECT_EQ(seen.find("key: Esc"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("focus: "), std::string::npos) << seen;
  EXPECT_EQ(seen.find("menu"), std::string::npos) << seen;

  // The user's typing afterwards goes into the target.
  keyboard.tap({XK_a});
  keyboard.sync();
  EXPECT_TRUE(spinUntil([&] { return target->saw("text: a"); }, 5s)) << target->logText();
}

}  // namespace
}  // namespace quendrile::app::testing
