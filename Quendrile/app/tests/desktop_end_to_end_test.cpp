// The whole native road on a real X server: the application started in this process the way
// the executable starts it, driven over its dictation channel as the interface drives it; a
// target window in a process of its own; the hotkey pressed through XTEST; speech played into
// a private PulseAudio daemon's microphone; the scripted Whisper model; the real paste.
// clang-format off
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/single_instance.h"
#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/app/tests/desktop_suite.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/linux/x11_clipboard.h"
#include "platform/desktop/linux/x11_connection.h"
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

// The user dictates into one window and moves to another before the text arrives: neither
// window gets it, it is on the clipboard within a second of the recognition's answer (no paste
// is waited for), and the status says the application changed.
TEST_F(DesktopEndToEnd, AWindowTheUserSwitchedToGetsNoText) {
  using Clock = std::chrono::steady_clock;
  // The X clipboard as another application reads it.
  platform::X11Clipboard clipboard({harness->displayName(), 500ms, [](std::string_view) {}});
  ASSERT_TRUE(clipboard.ready()) << clipboard.why();
  const auto holdsTheText = [&] {
    for (const auto& item : clipboard.snapshot()) {
      const auto text = item.data.find("UTF8_STRING");
      if (text != item.data.end() && text->second == DesktopHarness::cleanText) return true;
    }
    return false;
  };
  enum class When { whileHolding, duringRecognition };
  struct Case {
    const char* name;
    When when;
  };
  for (const Case& c : {Case{"while the hotkey is held", When::whileHolding},
                        Case{"while the speech is recognised", When::duringRecognition}}) {
    SCOPED_TRACE(c.name);
    harness->clearStates();
    clipboard.clear();  // the text of the case before goes
    auto other = harness->launch("paste-only");
    ASSERT_TRUE(other);
    auto began = harness->launch("paste-only");
    ASSERT_TRUE(began);
    auto display = platform::x11::openDisplay(harness->displayName());
    const auto windowOf = [](const testing::TargetWindow& target) {
      return static_cast<Window>(std::strtoul(target.last("ready ").c_str(), nullptr, 10));
    };
    const auto switchAway = [&] {
      ASSERT_TRUE(spinUntil(
          [&] { return platform::testing::giveInputFocus(display.get(), windowOf(*other)); }));
    };

    speakOnTheHotkey(harness, trace, [&] {
      if (c.when == When::whileHolding) switchAway();
    });
    if (HasFatalFailure()) return;
    // From here on, every few milliseconds: when the recognition answered (the session is
    // still processing but no longer recognising), and when the text reached the clipboard.
    bool recognising = false;
    std::optional<Clock::time_point> answered;
    std::optional<Clock::time_point> onTheClipboard;
    std::int64_t changes = clipboard.changeCount();
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      const auto& session = harness->application().delegate().dictation->session;
      if (session && session->recognising()) {
        recognising = true;
      } else if (recognising && !answered) {
        answered = now;
      }
      if (!onTheClipboard && clipboard.changeCount() != changes) {
        changes = clipboard.changeCount();
        if (holdsTheText()) onTheClipboard = now;
      }
    });
    watch.start();
    if (c.when == When::duringRecognition) switchAway();

    ASSERT_TRUE(spinUntil([&] { return harness->sawState("finished") && onTheClipboard; }, 120s))
        << trace();
    watch.stop();
    ASSERT_TRUE(answered) << "the recognition was never seen at work" << trace();
    const double fromAnswerToClipboard =
        std::chrono::duration<double>(*onTheClipboard - *answered).count();
    EXPECT_LT(fromAnswerToClipboard, 1.0);
    const auto& finished = harness->lastState("finished")->asMap();
    EXPECT_EQ(finished.at("text"), Value(DesktopHarness::cleanText));
    EXPECT_EQ(finished.at("outcome"), Value("app_changed"));
    std::printf("copied %.2f s after the speech ended, %.3f s after the recognition answered\n",
                testing::secondsBetween(*harness, "processing", "finished").value_or(-1),
                fromAnswerToClipboard);
    const std::string copied = std::string("clipboard: ") + DesktopHarness::cleanText;
    EXPECT_TRUE(spinUntil([&] { return other->saw(copied); }, 10s)) << other->logText();
    // Long enough for a posted paste to have landed, and for a restore to have come.
    spinFor(2500ms);
    EXPECT_EQ(other->logText().find("text: "), std::string::npos) << other->logText();
    EXPECT_EQ(began->logText().find("text: "), std::string::npos) << began->logText();
    EXPECT_EQ(other->last("clipboard: "), DesktopHarness::cleanText);
    EXPECT_EQ(harness->call("acknowledge"), Value());
  }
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

// A field of our own window under its menu bar, as the sentence check of the first run has
// it: a lone Alt tap opens the menu bar and takes the focus from the field, but the dictation
// key (Right Alt) pressed and released alone does neither.
TEST_F(DesktopEndToEnd, TheDictationKeyLeavesOurOwnFieldFocusedAndTheMenuBarClosed) {
  auto& window = harness->application().window();
  QLineEdit line(&window);
  line.setGeometry(40, 80, 300, 30);
  window.show();
  line.show();
  ASSERT_TRUE(spinUntil([&] { return window.isVisible(); }));
  auto display = platform::x11::openDisplay(harness->displayName());
  ASSERT_TRUE(spinUntil([&] {
    return platform::testing::giveInputFocus(display.get(), static_cast<Window>(window.winId()));
  }));
  const auto fieldFocused = [&] {
    line.setFocus();
    return spinUntil([&] { return line.hasFocus(); }, 5s);
  };
  ASSERT_TRUE(fieldFocused());
  auto& keyboard = harness->keyboard();

  // The control: the left Alt key alone, which is no dictation key.
  keyboard.tap({XK_Alt_L});
  keyboard.sync();
  EXPECT_TRUE(spinUntil([&] { return window.menuBar()->activeAction() != nullptr; }, 5s))
      << "a lone Alt tap no longer opens this menu bar: the check below proves nothing";
  keyboard.tap({XK_Escape});
  keyboard.sync();
  ASSERT_TRUE(spinUntil([&] { return window.menuBar()->activeAction() == nullptr; }, 5s));
  ASSERT_TRUE(fieldFocused());

  keyboard.press(XK_Alt_R);
  keyboard.sync();
  ASSERT_TRUE(spinUntil([&] { return harness->sawState("listening"); })) << trace();
  spinFor(300ms);
  keyboard.release(XK_Alt_R);
  keyboard.sync();
  ASSERT_TRUE(spinUntil(
      [&] {
        const auto words = harness->stateWords();
        return !words.empty() && words.back() != "listening" && words.back() != "processing";
      },
      120s))
      << trace();
  spinFor(500ms);
  EXPECT_TRUE(line.hasFocus());
  EXPECT_EQ(window.menuBar()->activeAction(), nullptr);
  harness->call("acknowledge");
  window.hide();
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
