/*
 * Runs validate_setting over a table of single changes, each judged against a small map of stored
 * settings on a given platform. A row carries the exact refusal text, or nullptr when the change
 * must pass, and one loop compares the answers. The maps hold just the keys that matter to their
 * rows, so a setting left out counts with its default. A second test checks that the caller's map
 * is unchanged after an accepted change.
 */
#include "core/settings/validate.h"

#include <gtest/gtest.h>

namespace quendrile {
namespace {

TEST(ValidateSetting, ChecksTheChangeAgainstTheStoredSettings) {
  // With nothing stored, the dictation hotkey is the platform default, Fn on macOS. That is why Fn
  // for the quick note is refused here but accepted beside right_alt, where the default is no
  // longer in use.
  const StoredSettings none;
  const StoredSettings dictation = {{"hotkey", "Control+Shift+D"}};
  const StoredSettings right_alt = {{"hotkey", "RightAlt"}};
  const StoredSettings quick_note = {{"hotkey", "Control+Shift+D"},
                                     {"quicknote_hotkey", "Control+Shift+N"}};
  const StoredSettings sticky = {{"sticky_board_hotkey", "Meta+K"}};
  // On Linux this cancel key is the right Alt key, so Control+Alt+Space would press it and is
  // refused, while Control+Shift+Space passes. On macOS the same stored pair accepts
  // Control+Alt+Space.
  const StoredSettings right_alt_cancel = {{"hotkey", "Control+Shift+D"},
                                           {"cancel_key", "right_option"}};
  // Two faults at once: a trigger mode that does not exist, and a quick note equal to the
  // dictation hotkey. Rows using this map change another key or mend the quick note, and must pass
  // although the trigger mode stays bad.
  const StoredSettings old_bad = {{"trigger_mode", "sometimes"},
                                  {"hotkey", "Control+Shift+D"},
                                  {"quicknote_hotkey", "Control+Shift+D"}};
  const struct {
    const char* name;
    // A reference, so the maps must be declared before the table and live as long as it does.
    const StoredSettings& stored;
    const char* key;
    const char* value;
    Platform platform;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      // Shortcut conflicts are judged against what is stored, not against the defaults.
      {"quick note onto the stored dictation hotkey", dictation, "quicknote_hotkey",
       "control+shift+d", Platform::macos,
       "rejected quicknote_hotkey: same as the dictation hotkey"},
      {"quick note onto the platform default while another hotkey is stored", right_alt,
       "quicknote_hotkey", "Fn", Platform::macos, nullptr},
      {"quick note onto the default that is in use", none, "quicknote_hotkey", "Fn",
       Platform::macos, "rejected quicknote_hotkey: same as the dictation hotkey"},
      {"dictation hotkey onto the stored quick note", quick_note, "hotkey", "Control+Shift+N",
       Platform::macos, "rejected hotkey: same as quicknote_hotkey"},
      {"dictation hotkey elsewhere", quick_note, "hotkey", "Control+Shift+E", Platform::macos,
       nullptr},
      {"sticky board onto the stored quick note", quick_note, "sticky_board_hotkey",
       "Control+Shift+N", Platform::macos,
       "rejected sticky_board_hotkey: same as another Quendrile hotkey"},
      {"quick note onto the stored sticky board", sticky, "quicknote_hotkey", "Meta+K",
       Platform::macos, "rejected quicknote_hotkey: same as sticky_board_hotkey"},
      {"dictation hotkey onto the stored sticky board", sticky, "hotkey", "meta+k",
       Platform::windows, "rejected hotkey: same as sticky_board_hotkey"},
      {"quick note switched off", quick_note, "quicknote_hotkey", "none", Platform::macos, nullptr},
      // The cancel key and the dictation hotkey never share a key on Linux, whichever changes.
      {"the right Alt cancel key under a right Alt hotkey", right_alt, "cancel_key", "right_option",
       Platform::linux, "rejected cancel_key: a key of the dictation hotkey"},
      {"Escape as the cancel key of a right Alt hotkey", right_alt, "cancel_key", "escape",
       Platform::linux, nullptr},
      {"an Alt hotkey over a right Alt cancel key", right_alt_cancel, "hotkey", "Control+Alt+Space",
       Platform::linux, "rejected hotkey: presses the cancel key"},
      {"another hotkey beside a right Alt cancel key", right_alt_cancel, "hotkey",
       "Control+Shift+Space", Platform::linux, nullptr},
      {"an Alt hotkey over a right Option cancel key elsewhere", right_alt_cancel, "hotkey",
       "Control+Alt+Space", Platform::macos, nullptr},
      // Values refused by the loader.
      {"a shortcut the platform cannot use", none, "hotkey", "Fn", Platform::windows,
       "rejected hotkey: this platform has no Fn key applications can see"},
      {"an unknown trigger", none, "trigger_mode", "Toggle", Platform::macos,
       "rejected trigger_mode: expected toggle or push_to_talk"},
      {"a fade beyond a year", none, "sticky_fade_days", "366", Platform::macos,
       "rejected sticky_fade_days: 0 (never) or at most 365"},
      {"a boolean", none, "first_run_pending", "true", Platform::macos, nullptr},
      // Older problems under other keys block nothing else.
      {"an unrelated change beside old bad values", old_bad, "language", "ko", Platform::macos,
       nullptr},
      {"a new shortcut beside an old conflict", old_bad, "sticky_board_hotkey", "Meta+K",
       Platform::macos, nullptr},
      {"the old conflict mended", old_bad, "quicknote_hotkey", "Control+Shift+N", Platform::macos,
       nullptr},
      // Keys are exact.
      {"a key in capitals", none, "Language", "ko", Platform::macos,
       "unknown setting \"Language\""},
      {"the legacy key", none, "cleanup_level", "light", Platform::macos,
       "unknown setting \"cleanup_level\""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> refusal =
        validate_setting(c.stored, c.key, c.value, c.platform);
    // Both sides turn acceptance into the word "accepted". This keeps a null pointer out of the
    // string comparison and makes a failure show two readable texts, with the row's name after
    // them.
    EXPECT_EQ(refusal.value_or("accepted"), c.refusal ? c.refusal : "accepted") << c.name;
  }
}

TEST(ValidateSetting, LeavesTheStoredSettingsAlone) {
  const StoredSettings stored = {{"hotkey", "Control+Shift+D"}};
  EXPECT_FALSE(validate_setting(stored, "hotkey", "RightAlt", Platform::macos));
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping:
  // the comma inside them would split the macro's arguments.
  EXPECT_EQ(stored, (StoredSettings{{"hotkey", "Control+Shift+D"}}));
}

}  // namespace
}  // namespace quendrile
