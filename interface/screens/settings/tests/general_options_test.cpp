// The data-dependent option lists of the general pane, the cloud switch's state and the
// reset notice's body, as tables.
#include "interface/screens/settings/general_options.h"

#include <gtest/gtest.h>

namespace quendrile::screens {
namespace {

using settings_rows::ChoiceOptions;

// An entry is an id and a label, split at the first bar; later bars belong to the label.
// "usb-2|Studio | Left|Right" gives the id "usb-2" and the label "Studio | Left|Right".
TEST(GeneralOptionsTest, MicrophonesSplitAtTheFirstBarAndKeepAMissingChoice) {
  struct Case {
    const char* name;
    std::vector<std::string> devices;
    std::string current;
    ChoiceOptions expected;
  };
  // The system entry comes first and is present even without devices. A chosen id that matches no
  // usable entry is added at the end with the missing label, so the choice can still show it. Ids
  // are compared whole: "usb-10" does not stand in for "usb-1".
  const std::vector<Case> cases = {
      {"system_only", {}, "system", {{"system", "System default"}}},
      {"entries_in_order",
       {"usb-1|Desk Mic", "builtin|MacBook Microphone"},
       "builtin",
       {{"system", "System default"}, {"usb-1", "Desk Mic"}, {"builtin", "MacBook Microphone"}}},
      {"entry_without_bar_skipped",
       {"lonely", "usb-1|Desk Mic"},
       "system",
       {{"system", "System default"}, {"usb-1", "Desk Mic"}}},
      {"several_bars_split_at_the_first",
       {"usb-2|Studio | Left|Right"},
       "usb-2",
       {{"system", "System default"}, {"usb-2", "Studio | Left|Right"}}},
      {"chosen_but_unplugged_stays_last",
       {"usb-1|Desk Mic"},
       "usb-9",
       {{"system", "System default"}, {"usb-1", "Desk Mic"}, {"usb-9", "Not connected"}}},
      {"an_entry_without_bar_does_not_count_as_connected",
       {"usb-9"},
       "usb-9",
       {{"system", "System default"}, {"usb-9", "Not connected"}}},
      {"a_longer_id_is_not_the_chosen_one",
       {"usb-10|Other Mic"},
       "usb-1",
       {{"system", "System default"}, {"usb-10", "Other Mic"}, {"usb-1", "Not connected"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(microphoneOptions(c.devices, c.current, "System default", "Not connected"),
              c.expected)
        << c.name;
  }
}

// A cancel key the dictation shortcut presses is never offered: Right Alt under either Alt,
// Escape or F13 when the shortcut's key is that key.
TEST(GeneralOptionsTest, CancelKeysLeaveOutTheKeysOfTheShortcut) {
  // The offered order is fixed as escape, f13, right_option, none; a case only leaves entries out.
  const std::pair<QString, QString> escape{"escape", "Escape"}, f13{"f13", "F13"},
      rightAlt{"right_option", "Right Alt"}, none{"none", "Off"};
  struct Case {
    const char* hotkey;
    ChoiceOptions expected;
  };
  // "Alt+F13" loses two keys: F13 is its key, and its Alt may be the right one. "Control+Shift+F1"
  // keeps F13, as the key is compared whole and not by its beginning. Without a shortcut nothing
  // is left out, and "none" is offered in each case.
  const std::vector<Case> cases = {
      {"RightAlt", {escape, f13, none}},
      {"Control+Alt+Space", {escape, f13, none}},
      {"Control+Shift+Space", {escape, f13, rightAlt, none}},
      {"Meta+Shift+Space", {escape, f13, rightAlt, none}},
      {"Control+Escape", {f13, rightAlt, none}},
      {"Shift+F13", {escape, rightAlt, none}},
      {"Alt+F13", {escape, none}},
      {"Control+Shift+F1", {escape, f13, rightAlt, none}},
      {"", {escape, f13, rightAlt, none}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cancelKeyOptions(c.hotkey, "Right Alt", "Off"), c.expected) << c.hotkey;
  }
  // Only the right Alt key takes the translated label handed in; "Escape" is the same in either
  // language.
  EXPECT_EQ(cancelKeyLabel("right_option", "Alt derecha"), "Alt derecha");
  EXPECT_EQ(cancelKeyLabel("escape", "Alt derecha"), "Escape");
}

TEST(GeneralOptionsTest, LanguagesLabelAutoWithThePanesOwnText) {
  struct Case {
    const char* name;
    std::vector<native::LanguageOption> languages;
    ChoiceOptions expected;
  };
  // The label "Detect" replaces the one the list brings for "auto", and the position is kept. An
  // empty list still offers "auto", but a filled list without it does not get it added.
  const std::vector<Case> cases = {
      {"empty_list_offers_auto_alone", {}, {{"auto", "Detect"}}},
      {"plan_label_of_auto_replaced",
       {{"auto", "Automatic"}, {"en", "English"}, {"ko", "한국어"}},
       {{"auto", "Detect"}, {"en", "English"}, {"ko", "한국어"}}},
      {"order_kept_without_auto",
       {{"ja", "日本語"}, {"en", "English"}},
       {{"ja", "日本語"}, {"en", "English"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(languageOptions(c.languages, "Detect"), c.expected) << c.name;
  }
}

TEST(GeneralOptionsTest, TheCloudSwitchIsLockedOffUnderQwen) {
  struct Case {
    const char* name;
    std::string engine;
    bool cloudDictation;
    bool accepted;
    bool value;
    bool enabled;
    std::string hint;
  };
  // Under "qwen" the switch is off and locked whatever is stored. Otherwise it shows the stored
  // value and stays usable even when the stream was refused; only the hint changes. The refusal
  // counts only while the switch is on, so "whisper_off" with `accepted` false keeps the ordinary
  // note.
  const std::vector<Case> cases = {
      {"qwen_with_cloud_on", "qwen", true, true, false, false, "local_engine_local_note"},
      {"qwen_with_cloud_off", "qwen", false, false, false, false, "local_engine_local_note"},
      {"whisper_on_accepted", "whisper", true, true, true, true, "cloud_dictation_note"},
      {"whisper_on_refused_stream", "whisper", true, false, true, true,
       "cloud_dictation_unavailable"},
      {"whisper_off", "whisper", false, false, false, true, "cloud_dictation_note"},
      {"unset_engine_on", "", true, true, true, true, "cloud_dictation_note"},
  };
  // The fourth argument is left out here; the next test passes false for it.
  for (const Case& c : cases) {
    const CloudSwitchState state = cloudSwitchState(c.engine, c.cloudDictation, c.accepted);
    EXPECT_EQ(state.value, c.value) << c.name;
    EXPECT_EQ(state.enabled, c.enabled) << c.name;
    EXPECT_EQ(std::string(state.hintKey), c.hint) << c.name;
  }
}

TEST(GeneralOptionsTest, WithNoRelayTheCloudSwitchIsOffLockedAndSaysWhy) {
  struct Case {
    const char* name;
    const char* engine;
    bool cloudDictation;
    bool accepted;
    const char* hint;
  };
  // The missing relay overrides both the stored value and an accepted stream, as "unset_engine"
  // shows with both true. Only the note for "qwen" comes before it, because there the relay makes
  // no difference.
  const std::vector<Case> cases = {
      {"stored_on", "whisper", true, false, "cloud_dictation_unavailable"},
      {"stored_off", "whisper", false, false, "cloud_dictation_unavailable"},
      {"unset_engine", "", true, true, "cloud_dictation_unavailable"},
      {"qwen_keeps_its_own_note", "qwen", true, false, "local_engine_local_note"},
  };
  for (const Case& c : cases) {
    // Value and lock are the same in all cases, so the table holds only the hint.
    const CloudSwitchState state = cloudSwitchState(c.engine, c.cloudDictation, c.accepted, false);
    EXPECT_FALSE(state.value) << c.name;
    EXPECT_FALSE(state.enabled) << c.name;
    EXPECT_EQ(std::string(state.hintKey), c.hint) << c.name;
  }
}

TEST(GeneralOptionsTest, ToneRowsTakeTheirCategorysLabel) {
  const std::vector<native::CopyOption> categories = {{"chat", "Chat"}, {"writing", "Writing"}};
  EXPECT_EQ(toneRowLabel("writing", categories), "Writing");
  // A category without an entry in the list is shown by its own id, so the row is not left without
  // a label.
  EXPECT_EQ(toneRowLabel("terminal", categories), "terminal") << "unknown: the category itself";
  // The pairs are carried over one to one, in their order.
  EXPECT_EQ(copyOptions(categories), (ChoiceOptions{{"chat", "Chat"}, {"writing", "Writing"}}));
}

}  // namespace
}  // namespace quendrile::screens
