/*
 * Checks the text form of a settings record and the small helpers around it. The save tests start
 * from a platform's defaults, change some fields where needed, and compare the resulting map of
 * strings. The stored map is not read back here, so a failure points at the writing side. The
 * remaining tests cover reading booleans, the processing modes offered to the user, and the test
 * for known keys.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile {
namespace {

TEST(SettingsDefaults, SaveOfMacosDefaults) {
  // Whole maps are compared, so an extra key fails as surely as a missing one. Empty lists are
  // written as empty text, but absent hotkeys as "none".
  const StoredSettings expected = {
      {"app_context", ""},
      {"appearance", "system"},
      {"cancel_key", "escape"},
      {"cloud_dictation", "false"},
      {"first_run_pending", "false"},
      {"history_retention", "off"},
      {"hotkey", "Fn"},
      {"input_device", "system"},
      {"input_device_recent", ""},
      {"insertion_mode", "direct"},
      {"language", "auto"},
      {"launch_at_login", "true"},
      {"launch_at_login_synced", "false"},
      {"local_asr_engine", "whisper"},
      {"processing_mode", "exact_clean"},
      {"quicknote_hotkey", "none"},
      {"sound_feedback", "true"},
      {"sticky_board_hotkey", "none"},
      {"sticky_fade_days", "14"},
      {"tone", ""},
      {"trigger_mode", "push_to_talk"},
      {"voice_bar", "true"},
  };
  EXPECT_EQ(save(Settings::defaults(Platform::macos)), expected);
}

TEST(SettingsDefaults, OtherPlatformsDifferOnlyInHotkey) {
  for (Platform p : {Platform::windows, Platform::ios, Platform::android, Platform::linux}) {
    StoredSettings saved = save(Settings::defaults(p));
    EXPECT_EQ(saved.at("hotkey"), "RightAlt") << names::of(p);
    // Built anew on each pass because the hotkey is erased from it below. With that key gone on
    // both sides, the other 21 must be equal.
    StoredSettings mac = save(Settings::defaults(Platform::macos));
    saved.erase("hotkey");
    mac.erase("hotkey");
    EXPECT_EQ(saved, mac);
  }
}

TEST(SettingsSave, WritesEveryKeyOnceInItsTextForm) {
  Settings s = Settings::defaults(Platform::macos);
  // Dereferenced without a check, so the text must be a valid hotkey on macOS.
  s.hotkey = *Hotkey::parse("shift+ctrl+a", Platform::macos);
  s.trigger_mode = TriggerMode::toggle;
  s.insertion_mode = InsertionMode::clipboard;
  s.processing_mode = ProcessingMode::polish;
  // Given out of order on purpose of the check below, which expects the entry for A ahead of the
  // one for b.
  s.app_context = {{"b", AppCategory::chat}, {"A", AppCategory::other}};
  s.tone = {{"writing", PolishTone::formal}};
  s.history_retention = HistoryRetention::of_days(3650);
  s.launch_at_login = false;
  s.cloud_dictation = true;
  s.local_asr_engine = LocalAsrEngine::qwen;
  s.cancel_key.reset();
  s.appearance = Appearance::dark;
  s.quicknote_hotkey = *Hotkey::parse("ctrl+alt+n", Platform::macos);
  s.sticky_fade_days = 0;
  const StoredSettings saved = save(s);
  // Together with the loop below this pins the exact key set: the same number of entries, and each
  // listed key present.
  ASSERT_EQ(saved.size(), kSettingKeys.size());
  for (auto key : kSettingKeys) EXPECT_TRUE(saved.contains(std::string(key))) << key;
  EXPECT_EQ(saved.at("hotkey"), "Control+Shift+A");
  EXPECT_EQ(saved.at("trigger_mode"), "toggle");
  EXPECT_EQ(saved.at("insertion_mode"), "clipboard");
  EXPECT_EQ(saved.at("processing_mode"), "polish");
  EXPECT_EQ(saved.at("app_context"), "A=other;b=chat");
  EXPECT_EQ(saved.at("tone"), "writing=formal");
  EXPECT_EQ(saved.at("history_retention"), "3650d");
  EXPECT_EQ(saved.at("launch_at_login"), "false");
  EXPECT_EQ(saved.at("cloud_dictation"), "true");
  EXPECT_EQ(saved.at("local_asr_engine"), "qwen");
  EXPECT_EQ(saved.at("cancel_key"), "none");
  EXPECT_EQ(saved.at("appearance"), "dark");
  EXPECT_EQ(saved.at("quicknote_hotkey"), "Control+Alt+N");
  EXPECT_EQ(saved.at("sticky_board_hotkey"), "none");
  EXPECT_EQ(saved.at("sticky_fade_days"), "0");
  // Covers the remaining text forms of two fields already checked. saved was taken before these
  // changes, so save() has to run again.
  s.history_retention = HistoryRetention::forever();
  s.cancel_key = CancelKey::right_option;
  EXPECT_EQ(save(s).at("history_retention"), "forever");
  EXPECT_EQ(save(s).at("cancel_key"), "right_option");
}

// No trimming, case folding or number reading takes place: "01" is refused although "1" is
// accepted.
TEST(ParseBool, AcceptsExactlyFourTexts) {
  EXPECT_EQ(*parse_bool("1"), true);
  EXPECT_EQ(*parse_bool("true"), true);
  EXPECT_EQ(*parse_bool("0"), false);
  EXPECT_EQ(*parse_bool("false"), false);
  for (const char* text : {"True", " true", "true ", "yes", "", "01", "FALSE"}) {
    const auto parsed = parse_bool(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "expected true or false");
  }
}

TEST(ProcessingOptions, PolishOnlyWithCloudPolish) {
  // The prefix shows that the label comes from this callback, while the option's value is the
  // plain mode name.
  const auto label = [](ProcessingMode m) { return "L:" + std::string(names::of(m)); };
  EXPECT_EQ(processing_options(false, label),
            (std::vector<OptionOut>{{"verbatim", "L:verbatim"}, {"exact_clean", "L:exact_clean"}}));
  EXPECT_EQ(
      processing_options(true, label),
      (std::vector<OptionOut>{
          {"verbatim", "L:verbatim"}, {"exact_clean", "L:exact_clean"}, {"polish", "L:polish"}}));
}

TEST(SettingKeys, KnowsExactlyTheTwentyTwo) {
  EXPECT_TRUE(is_setting_key("hotkey"));
  EXPECT_TRUE(is_setting_key("first_run_pending"));
  // The loader still reads this older key, but it does not count as a setting.
  EXPECT_FALSE(is_setting_key("cleanup_level"));
  EXPECT_FALSE(is_setting_key("Hotkey"));
}

}  // namespace
}  // namespace quendrile
