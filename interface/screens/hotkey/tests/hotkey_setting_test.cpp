// Choosing a shortcut setting over a real application state: the picker opens on the stored
// value with the plan's copy and presets, checks through the core, and only an accepted
// answer is written through the state.
#include "interface/screens/hotkey/hotkey_setting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "interface/design/qd_button.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::screens::hotkey {
namespace {

// Widgets need the full application object; it must exist before the tests' own event loop
// makes a core one.
[[maybe_unused]] const bool kWidgets = [] {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so all three are
  // static. The object is not deleted and stays until the process ends.
  static int argc = 1;
  static char name[] = "hotkey_setting_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}();

// Runs `act` on the picker as soon as it is the active modal dialog.
void whenPickerOpens(std::function<void(HotkeyPicker&)> act) {
  // Must be called before the code that opens the picker, because that code then runs the event
  // loop in which this timer ticks.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
    auto* picker = qobject_cast<HotkeyPicker*>(QApplication::activeModalWidget());
    // No modal dialog, a modal of another type, or a picker that is not visible yet all mean
    // waiting for the next tick.
    if (picker == nullptr || !picker->isVisible()) return;
    // Stopped before `act` runs, so that events handled during its clicks cannot start `act` a
    // second time. The timer goes through deleteLater because this lambda is still running from
    // its signal.
    poll->stop();
    poll->deleteLater();
    act(*picker);
  });
  poll->start();
}

// Seeds both shortcuts in the constructor, before a test calls ready(), so a test can still
// replace a row in between, as HotkeySaveTest does.
class HotkeySettingTest : public ui::state::testing::DictationFixture {
 protected:
  HotkeySettingTest() {
    store.rows["hotkey"] = "RightAlt";
    store.rows["quicknote_hotkey"] = "none";
  }

  // Dereferences the state, so the tests call it after ready().
  HotkeySettingParts parts() {
    return {state->settingsPart(), state->readinessPart(), state->context().api};
  }

  // The core's canonical form of a shortcut text.
  std::string canonical(const std::string& text) {
    const auto check = store.checkHotkey(text);
    EXPECT_TRUE(check.valid) << text;
    // Falls back to the given text when the core returns no normalized form; an invalid text has
    // already been recorded as a failure above.
    return check.normalized.value_or(text);
  }

  // Keeps the order of the writes and any repeats, so the size of the result shows whether a key
  // was written more than once.
  std::vector<std::pair<std::string, std::string>> writesOf(const std::string& key) const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& write : store.writes) {
      if (write.first == key) found.push_back(write);
    }
    return found;
  }
};

TEST_F(HotkeySettingTest, OpensOnTheStoredValueWithThePlansCopyAndPresets) {
  ready();
  ASSERT_TRUE(state->readinessPart().plan().has_value());
  const HotkeyPickerInputs dictation = hotkeyPickerInputs(parts(), "hotkey");
  EXPECT_EQ(dictation.current, "RightAlt");
  EXPECT_EQ(dictation.copy, state->readinessPart().plan()->settings);
  QStringList presets;
  for (const auto& preset : state->readinessPart().plan()->hotkeyPresets)
    presets << QString::fromStdString(preset);
  EXPECT_EQ(dictation.presets, presets);

  // The stored row is "none", which the inputs turn into an empty text instead of passing it on as
  // a shortcut.
  EXPECT_EQ(hotkeyPickerInputs(parts(), "quicknote_hotkey").current, "")
      << "an unset quick-note shortcut opens the picker empty";
}

TEST_F(HotkeySettingTest, TheCheckIsTheCoresVerdict) {
  ready();
  const HotkeyPickerInputs inputs = hotkeyPickerInputs(parts(), "hotkey");
  std::vector<std::optional<HotkeyVerdict>> answers;
  const auto keep = [&answers](std::optional<HotkeyVerdict> verdict) {
    answers.push_back(verdict);
  };
  // The event loop does not run between these calls and the size check, so each verdict has to
  // arrive before check() returns. "A" is refused for its missing modifier, while the second text
  // is accepted and normalized.
  inputs.check("A", keep);
  inputs.check("control+alt+space", keep);
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_FALSE(answers[0]->valid);
  EXPECT_EQ(answers[0]->reasonCode, std::optional<QString>("no_modifier"));
  ASSERT_TRUE(answers[1].has_value());
  EXPECT_TRUE(answers[1]->valid);
  EXPECT_EQ(answers[1]->normalized,
            std::optional<QString>(QString::fromStdString(canonical("control+alt+space"))));
}

struct SaveCase {
  const char* key;
  const char* shownBefore;      // the stored value as the picker shows it
  const char* dictationHotkey;  // the quick-note shortcut may not be the dictation one
};

class HotkeySaveTest : public HotkeySettingTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(HotkeySaveTest, AnAcceptedPresetIsStoredUnderTheKey) {
  // Replaces the row from the fixture's constructor, and has to come before ready() so that the
  // state starts from it.
  store.rows["hotkey"] = GetParam().dictationHotkey;
  ready();
  forgetCalls();
  std::string offered;
  QStringList keycapsBefore;
  whenPickerOpens([&](HotkeyPicker& picker) {
    // Read before the click, which replaces the shown shortcut with the preset.
    keycapsBefore = picker.keycaps();
    // An ASSERT here leaves just the lambda, not the test; the outer body notices through
    // `offered`, which is then still empty.
    ASSERT_FALSE(picker.presetButtons().empty());
    QTest::mouseClick(picker.presetButtons().front(), Qt::LeftButton);
    offered = picker.captured().value_or(QString()).toStdString();
    ASSERT_TRUE(picker.acceptButton()->isEnabled());
    QTest::mouseClick(picker.acceptButton(), Qt::LeftButton);
  });
  const auto saved = await(pickAndSaveHotkey(nullptr, parts(), GetParam().key));
  ASSERT_TRUE(saved.value.has_value());
  EXPECT_TRUE(*saved.value);
  // For "hotkey" the stored "RightAlt" shows as the single keycap "Right Alt"; for the quick note
  // "none" shows as "…".
  EXPECT_EQ(keycapsBefore.join("+"), GetParam().shownBefore);

  ASSERT_FALSE(offered.empty());
  const std::string preset = offered;
  const auto writes = writesOf(GetParam().key);
  // Accepting writes once, and the value written is the core's canonical form, not necessarily the
  // text that the picker offered.
  ASSERT_EQ(writes.size(), 1u) << offered;
  EXPECT_EQ(writes[0].second, canonical(preset));
  const auto& settings = *state->settingsPart().settings();
  const std::string stored =
      std::string(GetParam().key) == "hotkey" ? settings.hotkey : settings.quicknoteHotkey;
  EXPECT_EQ(stored, canonical(preset)) << "the state holds the stored value afterwards";
  EXPECT_FALSE(state->settingsPart().error().has_value());
}

INSTANTIATE_TEST_SUITE_P(Keys, HotkeySaveTest,
                         ::testing::Values(SaveCase{"hotkey", "Right Alt", "RightAlt"},
                                           SaveCase{"quicknote_hotkey", "…", "Control+Alt+Space"}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(HotkeySettingTest, CancellingChangesNothing) {
  ready();
  forgetCalls();
  // Taken after loading, so the comparison at the end covers just the cancelled pick.
  const int before = notifications;
  whenPickerOpens([](HotkeyPicker& picker) {
    QTest::mouseClick(picker.presetButtons().front(), Qt::LeftButton);
    QTest::mouseClick(picker.cancelButton(), Qt::LeftButton);
  });
  const auto saved = await(pickAndSaveHotkey(nullptr, parts(), "hotkey"));
  ASSERT_TRUE(saved.value.has_value());
  EXPECT_FALSE(*saved.value);
  // Looks at the writes to every key, not just "hotkey", although a preset was captured before the
  // cancel.
  EXPECT_TRUE(store.writes.empty());
  EXPECT_EQ(state->settingsPart().settings()->hotkey, "RightAlt");
  EXPECT_EQ(notifications, before);
}

TEST_F(HotkeySettingTest, ARefusedWriteLeavesTheStoredValueAndTheStatesError) {
  ready();
  // Set up after ready(), so the state has loaded "RightAlt" before the write of the new value is
  // refused.
  store.failWithCore("settings_set", 1, "The settings file is read-only.");
  whenPickerOpens([](HotkeyPicker& picker) {
    QTest::mouseClick(picker.presetButtons().front(), Qt::LeftButton);
    QTest::mouseClick(picker.acceptButton(), Qt::LeftButton);
  });
  const auto saved = await(pickAndSaveHotkey(nullptr, parts(), "hotkey"));
  ASSERT_TRUE(saved.value.has_value());
  // The result says that the user accepted a shortcut, not that it was stored. A refused write
  // therefore still gives true, and the failure is reported through the settings part's error.
  EXPECT_TRUE(*saved.value);
  EXPECT_EQ(state->settingsPart().settings()->hotkey, "RightAlt");
  EXPECT_EQ(state->settingsPart().error(),
            std::optional<std::string>("The settings file is read-only."));
}

}  // namespace
}  // namespace quendrile::screens::hotkey
