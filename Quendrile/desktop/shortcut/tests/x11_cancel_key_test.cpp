// The cancel key under a window manager that binds it: openbox lowers the active window and
// takes its focus on Alt+Escape, which is Escape pressed while the default shortcut (Right Alt)
// is held. Keys are pressed through XTEST; the dictated-into window is a Tk window with a menu
// bar, in a process of its own, that logs the keys it gets (menu_window.h).
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/keysym.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Quendrile/desktop/shortcut/hotkey.h"
#include "Quendrile/desktop/shortcut/tests/menu_window.h"
#include "platform/desktop/linux/x11_key_tap.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/services/fake/fake_services.h"

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;
using Edge = Hotkey::Edge;
using platform::testing::readFile;
using platform::testing::waitUntil;

class X11CancelKey : public platform::testing::XvfbTest<X11CancelKey> {
 public:
  static constexpr const char* displayName = "cancel-key";

  static void SetUpTestSuite() {
    XvfbTest::SetUpTestSuite();
    if (xvfb->ready()) {
      manager = new platform::testing::WindowManager(xvfb->name(), xvfb->folder() / "openbox");
    }
  }
  static void TearDownTestSuite() {
    delete manager;
    manager = nullptr;
    XvfbTest::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QUENDRILE_REQUIRE_FIXTURE(manager && manager->ready(), (manager ? manager->why() : ""));
    keyboard = std::make_unique<platform::testing::XTestKeyboard>(xvfb->name());
    ASSERT_TRUE(keyboard->connected());
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Another window first, so that a lowered target would hand the top and the focus to it.
    other = std::make_unique<platform::testing::ChildProcess>(
        std::vector<std::string>{QUENDRILE_X_KEY_TARGET, "other"}, xvfb->clientEnvironment(),
        (xvfb->folder() / (name + ".other.log")).string());
    ASSERT_TRUE(waitUntil([&] { return manager->stacking().size() == 1; }));
    otherWindow = manager->stacking().front();

    const auto script = xvfb->folder() / "target.tcl";
    std::ofstream(script) << testing::kTkMenuScript;
    targetLog = xvfb->folder() / (name + ".target.log");
    target = std::make_unique<platform::testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/wish", script.string()}, xvfb->clientEnvironment(),
        targetLog.string());
    ASSERT_TRUE(waitUntil([&] { return testing::readyLine(targetLog).has_value(); }))
        << readFile(targetLog);
    // Tk's toplevel lives in a wrapper: the client window the manager handles.
    const std::string ready = *testing::readyLine(targetLog);
    const Window toplevel = std::strtoul(ready.c_str() + ready.find(' '), nullptr, 0);
    targetWindow = platform::testing::parentOf(keyboard->display(), toplevel);
    ASSERT_TRUE(waitUntil([&] { return targetInFront(); })) << describeScreen();
  }

  void TearDown() override {
    hotkey.reset();
    tap.reset();
    target.reset();
    other.reset();
    keyboard.reset();
  }

  void start(HotkeyCombo combo) {
    platform::X11KeyTap::Options options;
    options.display = xvfb->name();
    options.log = [this](std::string_view line) { log.emplace_back(line); };
    tap = std::make_shared<platform::X11KeyTap>(options);
    hotkey = std::make_unique<Hotkey>(
        combo, 53, [this](const Hotkey::TimedEdge& edge) { edges.push_back(edge.edge); },
        Hotkey::Services{tap, std::make_shared<platform::fake::FakePermissions>(),
                         [this](dispatch::Task task) { main.async(std::move(task)); },
                         options.log});
    ASSERT_EQ(hotkey->start(), std::nullopt);
  }

  // A dictation begins: the owner publishes it, and the tap has taken the cancel key.
  void dictationLive() {
    hotkey->publishSessionLive(true);
    tap->performAndWait([] {});
  }

  bool edgesReach(std::size_t count) {
    return main.runUntil([&] { return edges.size() >= count; });
  }

  // The target is the active window, holds the input focus and is on top of the stack.
  bool targetInFront() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(keyboard->display(), &focus, &revert);
    const auto stack = manager->stacking();
    return manager->activeWindow() == targetWindow &&
           platform::testing::isWithin(keyboard->display(), focus, targetWindow) &&
           !stack.empty() && stack.back() == targetWindow;
  }

  std::string describeScreen() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(keyboard->display(), &focus, &revert);
    std::string text = "target " + std::to_string(targetWindow) + ", active " +
                       std::to_string(manager->activeWindow()) + ", focus " +
                       std::to_string(focus) + ", stack (bottom to top):";
    for (Window w : manager->stacking()) text += " " + std::to_string(w);
    return text + "\ntarget log:\n" + readFile(targetLog);
  }

  // Waits until the window manager has handled the keys pressed so far, then checks that
  // none of them moved the target and no Escape reached it.
  void expectTargetUntouched() {
    keyboard->sync();
    ASSERT_TRUE(manager->caughtUp(otherWindow));
    EXPECT_TRUE(targetInFront()) << describeScreen();
    EXPECT_EQ(readFile(targetLog).find("Escape"), std::string::npos) << describeScreen();
  }

  static inline platform::testing::WindowManager* manager = nullptr;
  dispatch::ManualQueue main;
  std::unique_ptr<platform::testing::XTestKeyboard> keyboard;
  std::unique_ptr<platform::testing::ChildProcess> other;
  std::unique_ptr<platform::testing::ChildProcess> target;
  std::filesystem::path targetLog;
  Window otherWindow = 0;
  Window targetWindow = 0;
  std::shared_ptr<platform::X11KeyTap> tap;
  std::unique_ptr<Hotkey> hotkey;
  std::vector<Edge> edges;
  std::vector<std::string> log;
};

const HotkeyCombo kRightAlt{std::nullopt, flag::option, true};

TEST_F(X11CancelKey, HoldToTalkEscapeWithRightAltHeldReachesNeitherTheManagerNorTheWindow) {
  start(kRightAlt);
  EXPECT_EQ(hotkey->cancelKeyHeldElsewhere(), false);
  keyboard->press(XK_Alt_R);
  ASSERT_TRUE(edgesReach(1));
  dictationLive();
  keyboard->tap({XK_Escape});
  keyboard->tap({XK_Escape});
  ASSERT_TRUE(edgesReach(3)) << describeScreen();
  keyboard->release(XK_Alt_R);
  ASSERT_TRUE(edgesReach(4));
  EXPECT_EQ(edges, (std::vector<Edge>{Edge::down, Edge::escape, Edge::escape, Edge::up}));
  expectTargetUntouched();
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(X11CancelKey, StartAndStopEscapeAloneIsTakenWhileLiveAndGivenBackAfter) {
  start(kRightAlt);
  keyboard->tap({XK_Alt_R});
  ASSERT_TRUE(edgesReach(2));
  dictationLive();
  keyboard->tap({XK_Escape});
  keyboard->tap({XK_Escape});
  ASSERT_TRUE(edgesReach(4)) << describeScreen();
  EXPECT_EQ(edges, (std::vector<Edge>{Edge::down, Edge::up, Edge::escape, Edge::escape}));
  expectTargetUntouched();

  // Idle again: once a second press of the last cancel could no longer come, and a key was
  // pressed since, Escape belongs to the window. (A press replayed to the window as the key
  // goes back, with no key in between, reaches a Qt window here but not this Tk one.)
  hotkey->publishSessionLive(false);
  tap->performAndWait([] {});
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  keyboard->tap({XK_a});
  tap->performAndWait([] {});
  // On a loaded machine the key may still be on its way back as the first Escape comes, and a
  // press replayed as it goes back does not reach this Tk window: press again until one does.
  EXPECT_TRUE(waitUntil([&] {
    if (readFile(targetLog).find("down Escape") != std::string::npos) return true;
    keyboard->tap({XK_Escape});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return readFile(targetLog).find("down Escape") != std::string::npos;
  })) << describeScreen();
  main.runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(edges.size(), 4u);
}

// Window managers grab their keys again whenever the keyboard map changes (as it does when
// another keyboard starts typing); a dictation's cancel key stays taken after that.
TEST_F(X11CancelKey, TheCancelKeyStaysTakenAfterTheManagerGrabsItsKeysAgain) {
  start(kRightAlt);
  keyboard->tap({XK_Alt_R});
  ASSERT_TRUE(edgesReach(2));
  dictationLive();
  // The same symbol again: the server still tells every client the map changed.
  keyboard->remap(keyboard->keycode(XK_F12), XK_F12);
  ASSERT_TRUE(manager->caughtUp(otherWindow));  // its grabs are newer than the tap's now
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  keyboard->tap({XK_Alt_L, XK_Escape});
  ASSERT_TRUE(edgesReach(3)) << describeScreen();
  EXPECT_EQ(edges.back(), Edge::escape);
  expectTargetUntouched();
}

}  // namespace
}  // namespace quendrile::desktop
