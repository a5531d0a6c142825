// Every control of the general pane writes its setting into a real database: the state over
// the store facade and its worker with the core's own store functions, read back afterwards.
#include <gtest/gtest.h>

#include "interface/screens/settings/tests/pane_fixture.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/state/tests/facade_fixture.h"

namespace quendrile::screens {
namespace {

using channel::Value;
using settings_rows::Choice;
using settings_rows::Toggle;

// PaneFixtureOn puts the pane's helpers on top of the facade fixture, so the same page runs over a
// database instead of a scripted store.
class GeneralPaneStoreTest : public testing::PaneFixtureOn<ui::state::testing::FacadeFixture> {
 protected:
  GeneralPaneStoreTest() {
    // Answered before a state is loaded, so that both microphones are on offer when the pane
    // opens.
    native.answer("inputDevices", Value::list({"usb-1|Desk Mic", "usb-2|Studio Mic"}));
  }

  // The order matters: the facade has to be open before a state is made over it, and the state
  // loaded before the page shows its rows. False means there is no page, so the caller must stop.
  bool openOverStore() {
    if (!openFacade()) return false;
    makeOverFacade();
    ui::state::testing::run(state->load());
    EXPECT_EQ(state->loadState(), ui::state::LoadState::ready)
        << state->settingsPart().error().value_or("");
    open();
    return true;
  }

  // Reads through the facade and not from the state, so a value held only in memory does not pass
  // for a stored one. A failed load is reported and gives default settings.
  native::AppSettings stored() {
    auto loaded = ui::state::testing::run(facade->loadSettings());
    EXPECT_TRUE(loaded.value.has_value()) << loaded.failure();
    return loaded.value.value_or(native::AppSettings());
  }
};

// `key` names the row, `category` the tab it is on, and `read` the settings field it must change,
// whose name may differ from the key.
struct WriteCase {
  const char* key;
  SettingsCategory category;
  std::vector<const char*>
      values;  // a choice picks the first one it does not show; empty: a switch
  std::function<std::string(const native::AppSettings&)> read;
};

// Switch values become text, so switches and choices can share `read` and the same comparisons.
std::string flag(bool value) { return value ? "true" : "false"; }

TEST_F(GeneralPaneStoreTest, EveryControlWritesItsKeyAndShowsTheStoredValue) {
  ASSERT_TRUE(openOverStore());
  using C = SettingsCategory;
  // A choice lists two values so that at least one differs from what is stored, whatever the
  // defaults are. The number of days is turned into text for the same reason as the switches.
  const std::vector<WriteCase> cases = {
      {"trigger_mode",
       C::dictation,
       {"push_to_talk", "toggle"},
       [](const auto& s) { return s.trigger; }},
      {"cancel_key", C::dictation, {"f13", "escape"}, [](const auto& s) { return s.cancelKey; }},
      {"input_device",
       C::dictation,
       {"usb-2", "usb-1"},
       [](const auto& s) { return s.inputDevice; }},
      {"cloud_dictation", C::dictation, {}, [](const auto& s) { return flag(s.cloudDictation); }},
      {"sticky_fade_days",
       C::dictation,
       {"14", "30"},
       [](const auto& s) { return std::to_string(s.stickyFadeDays); }},
      {"language", C::text, {"ko", "en"}, [](const auto& s) { return s.language; }},
      {"processing_mode",
       C::text,
       {"verbatim", "exact_clean"},
       [](const auto& s) { return s.processing; }},
      {"insertion_mode",
       C::text,
       {"clipboard", "direct"},
       [](const auto& s) { return s.insertion; }},
      {"history_retention", C::device, {"forever", "7d"}, [](const auto& s) { return s.history; }},
      {"sound_feedback", C::device, {}, [](const auto& s) { return flag(s.soundFeedback); }},
      {"voice_bar", C::device, {}, [](const auto& s) { return flag(s.voiceBar); }},
      {"launch_at_login", C::device, {}, [](const auto& s) { return flag(s.launchAtLogin); }},
      {"appearance", C::appearance, {"dark", "light"}, [](const auto& s) { return s.appearance; }},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.key);
    // The row's tab is brought to the front first, since the control is then used with the mouse.
    page->list()->select(c.category);
    QApplication::processEvents();
    QWidget* row = page->list()->rowWidget(c.key);
    ASSERT_NE(row, nullptr);
    // Read afresh for each control, as earlier passes of the loop have already changed the
    // database.
    const std::string before = c.read(stored());
    std::string wanted;
    if (c.values.empty()) {
      auto* toggle = dynamic_cast<Toggle*>(row);
      ASSERT_NE(toggle, nullptr);
      // Without this start the flipped value could equal the stored one, and the check after the
      // write would prove nothing.
      ASSERT_EQ(flag(toggle->value()), before) << "the switch shows the stored value";
      wanted = flag(!toggle->value());
      QTest::mouseClick(toggle, Qt::LeftButton);
      // The write ends with the state's notification, after the store worker answered.
      ui::state::testing::spinUntil([&] { return flag(toggle->value()) == wanted; }, 5000);
      EXPECT_EQ(flag(toggle->value()), wanted);
    } else {
      auto* choice = dynamic_cast<Choice*>(row);
      ASSERT_NE(choice, nullptr);
      ASSERT_EQ(choice->value().toStdString(), before) << "the choice shows the stored value";
      // With "14" stored the pick is "30"; with "30" or any other value it is "14".
      wanted = before == c.values[0] ? c.values[1] : c.values[0];
      pick(choice, QString::fromStdString(wanted));
      ui::state::testing::spinUntil([&] { return choice->value().toStdString() == wanted; }, 5000);
      EXPECT_EQ(choice->value().toStdString(), wanted);
    }
    // The new value is looked for in three places: in the control above, in the database here and
    // in the state below.
    EXPECT_EQ(c.read(stored()), wanted) << "stored in the database";
    EXPECT_EQ(c.read(*state->settingsPart().settings()), wanted) << "held by the state";
    EXPECT_FALSE(state->settingsPart().error().has_value())
        << state->settingsPart().error().value_or("");
  }
  // The microphone case picked "usb-2", and that pick also has to fill a second field.
  EXPECT_EQ(stored().inputDeviceRecent, "usb-2") << "a picked microphone is remembered";
}

}  // namespace
}  // namespace quendrile::screens
