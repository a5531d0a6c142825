// The desktop end-to-end road with the interface library in the main window: the interface
// boots over the application's own dictation channel, opens its database in the temporary
// home, pushes its stored settings (which register the shortcut and choose the microphone),
// and speech held on the shortcut ends as text in another application's window.
// clang-format off
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QPixmap>
#include <QScrollArea>
#include <filesystem>
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/testing/desktop_harness.h"
#include "interface/app/tests/interface_desktop_suite.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include <X11/keysym.h>
// clang-format on

namespace quendrile::app {
namespace {

using app::testing::DesktopHarness;
using app::testing::spinFor;
using app::testing::spinUntil;
using channel::Value;
using namespace std::chrono_literals;

constexpr char interfaceFolder[] = "app-interface";

class DesktopInterface : public testing::InterfaceDesktopSuite<interfaceFolder> {
 protected:
  static DictationBridge& bridge() { return *harness->application().delegate().dictation; }
  static std::string trace() { return ::testing::PrintToString(harness->shellLog()); }
};

TEST_F(DesktopInterface, TheInterfacesPushedSettingsRegisterTheShortcutAndSpeechIsPasted) {
  // The interface booted over the application's data folder and activated dictation with the
  // shortcut the first run chose (Right Alt: Fn never reaches applications here).
  ASSERT_TRUE(spinUntil(
      [] {
        const auto status = harness->call("status", {}, 5s);
        return status && status->isMap() && status->asMap().at("hotkeyRegistered") == Value(true);
      },
      120s))
      << trace();
  EXPECT_TRUE(std::filesystem::exists(*folder / "home" / ".quendrile" / "quendrile.db"));
  EXPECT_EQ(bridge().settings().hotkeySpec, DesktopHarness::hotkey);
  EXPECT_EQ(bridge().trigger(), "push_to_talk");
  // The main window holds the interface; its picture is kept for people to look at.
  auto& window = harness->application().window();
  EXPECT_NE(window.centralWidget(), nullptr);
  window.show();
  spinFor(1s);
  const auto png = platform::testing::renderPath("app/interface-main-window.png");
  EXPECT_TRUE(window.grab().save(QString::fromStdString(png.string())));

  auto target = harness->launch("paste-only", {"--clipboard", "before"});
  ASSERT_TRUE(target);
  ASSERT_TRUE(spinUntil([&] { return target->saw("clipboard: before"); })) << target->logText();

  auto& keyboard = harness->keyboard();
  keyboard.press(XK_Alt_R);
  keyboard.sync();
  ASSERT_TRUE(spinUntil([] { return bridge().liveWord() == "listening"; })) << trace();
  auto player = harness->pulse().play(dictation::fixtures::spokenWav(DesktopHarness::cleanText));
  ASSERT_TRUE(spinUntil([&] { return player->exited(); }, 30s));
  spinFor(500ms);
  keyboard.release(XK_Alt_R);
  keyboard.sync();

  ASSERT_TRUE(spinUntil(
      [&] { return target->saw(std::string("text: ") + DesktopHarness::cleanText); }, 120s))
      << target->logText() << trace();
  EXPECT_TRUE(spinUntil([&] { return target->last("clipboard: ") == "before"; }, 10s))
      << target->logText();
  // The interface acknowledges the finished dictation a few seconds later: back to idle.
  EXPECT_TRUE(spinUntil([] { return bridge().liveWord() == "idle"; }, 15s)) << bridge().liveWord();
}

TEST_F(DesktopInterface, SkippingTheFirstSentenceLeadsToTheDesktopShell) {
  auto& window = harness->application().window();
  window.show();
  QAbstractButton* skip = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
          if (button->isVisible() && (button->text() == "Skip" || button->text() == "Start")) {
            skip = button;
          }
        }
        return skip != nullptr;
      },
      30s));
  skip->click();
  // The shell's sidebar lists the panes by their titles.
  ASSERT_TRUE(spinUntil(
      [&] {
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
          if (button->isVisible() && button->accessibleName().contains("Home")) return true;
        }
        return window.findChild<QWidget*>("desktop-shell") != nullptr;
      },
      30s));
  spinFor(1s);
  const auto png = platform::testing::renderPath("app/interface-shell.png");
  EXPECT_TRUE(window.grab().save(QString::fromStdString(png.string())));
}

// A new user past the first sentence opens Settings in the sidebar.
TEST_F(DesktopInterface, SettingsShowTheLocalEngineBlock) {
  auto& window = harness->application().window();
  window.show();
  QAbstractButton* settings = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        settings = window.findChild<QAbstractButton*>("settings-source-general");
        if (settings != nullptr && settings->isVisible()) return true;
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
          if (button->isVisible() && (button->text() == "Skip" || button->text() == "Start")) {
            button->click();
            break;
          }
        }
        return false;
      },
      30s))
      << "the desktop shell is shown";
  settings->click();
  QWidget* block = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        block = window.findChild<QWidget*>("local-engine");
        return block != nullptr && block->isVisible();
      },
      30s));
  QAbstractButton* licences = block->findChild<QAbstractButton*>("local-engine-licences");
  ASSERT_NE(licences, nullptr);
  EXPECT_TRUE(licences->isVisible());
  EXPECT_EQ(licences->text(), "Licenses");
  for (QWidget* up = block; up != nullptr; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      scroll->ensureWidgetVisible(block, 0, 40);
      break;
    }
  }
  spinFor(1s);  // the status arrives and the block settles
  const auto png = platform::testing::renderPath("app/interface-settings-engine.png");
  EXPECT_TRUE(window.grab().save(QString::fromStdString(png.string())));
}

}  // namespace
}  // namespace quendrile::app
