// The whole native road on a real X server: the application started in this process the way
// the executable starts it, driven over its dictation channel as the interface drives it; a
// target window in a process of its own; the hotkey pressed through XTEST; speech played into
// a private PulseAudio daemon's microphone; the scripted Whisper model; the real paste.
// clang-format off
#include <gtest/gtest.h>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include "Quendrile/app/single_instance.h"
#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/app/tests/desktop_suite.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include <X11/keysym.h>
// clang-format on

namespace quendrile::app {
namespace {

using channel::Value;
using testing::DesktopHarness;
using testing::DesktopSuite;
using testing::speechHeldOnTheHotkeyIsPasted;
using testing::spinFor;
using testing::spinUntil;
using namespace std::chrono_literals;

constexpr char whisperFolder[] = "app-end-to-end";
using DesktopEndToEnd = DesktopSuite<whisperFolder, false>;

TEST_F(DesktopEndToEnd, SpeechHeldOnTheHotkeyIsPastedIntoAnotherApplication) {
  speechHeldOnTheHotkeyIsPasted(harness, trace);
}

TEST_F(DesktopEndToEnd, APasswordFieldIsRefusedAndGetsNothing) {
  auto target = harness->launch("password");
  ASSERT_TRUE(target);
  // The field must show on the accessibility bus before the press, as a user's would.
  spinFor(1500ms);
  auto& keyboard = harness->keyboard();
  keyboard.press(XK_Alt_R);
  keyboard.sync();
  ASSERT_TRUE(spinUntil([] { return harness->sawState("refused"); })) << trace();
  keyboard.release(XK_Alt_R);
  keyboard.sync();
  EXPECT_EQ(harness->lastState("refused")->asMap().at("reason"), Value("secure_field"));
  EXPECT_FALSE(harness->sawState("listening"));
  spinFor(1s);
  EXPECT_EQ(target->logText().find("text: "), std::string::npos) << target->logText();
  EXPECT_EQ(harness->call("acknowledge"), Value());
}

TEST_F(DesktopEndToEnd, ALaterStartHandsItsURLToTheRunningCopy) {
  auto& window = harness->application().window();
  window.hide();
  // The later start blocks while it waits for the answer, so it runs on a thread of its own,
  // as it would in a process of its own.
  std::atomic<bool> done = false;
  bool handedOver = false;
  std::thread later([&] {
    handedOver = SingleInstance::forward(harness->instanceName(),
                                         SingleInstance::requestOf({"QUENDRILE://settings"}));
    done = true;
  });
  spinUntil([&] { return done.load(); });
  later.join();
  EXPECT_TRUE(handedOver);
  EXPECT_TRUE(spinUntil([&] { return window.isVisible(); }, 5s));
}

TEST_F(DesktopEndToEnd, TheMenusSettingsEntryShowsTheWindowAndAsksForSettings) {
  auto& window = harness->application().window();
  window.hide();
  QAction* settings = nullptr;
  for (QAction* action : window.menuBar()->findChildren<QAction*>()) {
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Comma)) settings = action;
  }
  ASSERT_NE(settings, nullptr);
  settings->trigger();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(spinUntil(
      [] {
        const auto& events = harness->events();
        return std::find(events.begin(), events.end(), "showSettings") != events.end();
      },
      5s));
}

TEST_F(DesktopEndToEnd, TheMainWindowAndTheTrayMenuRender) {
  auto& window = harness->application().window();
  window.show();
  ASSERT_TRUE(spinUntil([&] { return window.isVisible(); }));
  spinFor(300ms);
  const auto windowPng = platform::testing::renderPath("app/main-window.png");
  ASSERT_TRUE(window.grab().save(QString::fromStdString(windowPng.string())));
  auto& item = *harness->application().delegate().statusItem;
  item.menuNeedsUpdate();
  item.menu()->adjustSize();
  const auto menuPng = platform::testing::renderPath("app/tray-menu.png");
  ASSERT_TRUE(item.menu()->grab().save(QString::fromStdString(menuPng.string())));
  // The first frame on the 1024 × 768 test screen: its visible size less 64 × 80.
  EXPECT_EQ(window.size(), QSize(960, 688));
  EXPECT_NE(window.menuBar(), nullptr);
}

}  // namespace
}  // namespace quendrile::app
