/*
 * Checks how a map of stored texts becomes a settings record and a list of issues. The
 * parameterized cases load one key and look at the text save() writes back, which tests reading
 * and normalizing together. The later tests load maps in which keys affect one another, such as an
 * older key standing in for a newer one or two hotkeys that collide. Two kinds of issue run
 * through them: a missing key is recorded without found text or reason and stays hidden from the
 * user, while a refused value carries both and is visible. The last test feeds saved output back
 * in to show that it no longer changes.
 */
#include "core/settings/load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quendrile {
namespace {

// Loads a map holding one key and checks the stored result and the user-visible issue.
struct RuleCase {
  // Has to be a key that save() writes, since the test looks it up with at(), which throws for an
  // absent one. The older cleanup_level is therefore tested separately.
  std::string key;
  std::string value;
  std::string saved;   // the key's text in the normalized map
  std::string reason;  // empty when the value is accepted
  // Selects the rules and also the fallback: a refused "shift" hotkey is saved as Fn on macOS and
  // as RightAlt on Linux.
  Platform platform = Platform::macos;
};

// GoogleTest prints a failing parameter through this operator. The brackets make empty values and
// outer spaces visible, on which many cases turn. The platform is not printed.
std::ostream& operator<<(std::ostream& os, const RuleCase& c) {
  return os << c.key << "=[" << c.value << "]";
}

class LoadRule : public testing::TestWithParam<RuleCase> {};

// There are 22 keys and the map supplies one, so 21 are reported missing. A refused value adds its
// own issue and brings the total to 22; an accepted one adds nothing.
TEST_P(LoadRule, StoresOrRejectsWithReason) {
  const auto& c = GetParam();
  const LoadReport report = load({{c.key, c.value}}, c.platform);
  // Compares the text after a full load and save, so an accepted value must appear in normalized
  // form and a refused one as its fallback.
  EXPECT_EQ(save(report.settings).at(c.key), c.saved);
  const auto visible = report.user_visible();
  if (c.reason.empty()) {
    // The message is built only on failure, when visible has an element for front() to return.
    EXPECT_TRUE(visible.empty()) << *visible.front().reason;
  } else {
    // Stops the test unless there is exactly one visible issue, because element 0 is read next.
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].key, c.key);
    // The issue quotes the value as it was stored, outer spaces included, and not a trimmed or
    // normalized form.
    EXPECT_EQ(visible[0].found, c.value);
    EXPECT_EQ(visible[0].reason, c.reason);
  }
  // Every other key is reported missing, each once.
  EXPECT_EQ(report.issues.size(), 21u + (c.reason.empty() ? 0u : 1u));
}

// Compared as a whole with the issue's reason, so the order of the codes, the spacing and the
// quotes all count.
const std::string kLanguageReason =
    R"(unsupported language, expected one of ["auto", "en", "ko", "es", "ja", "zh"])";
const std::string kModeReason = R"(expected one of ["verbatim", "exact_clean", "polish"])";
// The same text serves malformed input and numbers out of range, unlike sticky_fade_days, which
// has a separate reason for each.
const std::string kRetentionReason = "expected off, forever, or Nd (1-3650)";
const std::string kBool = "expected true or false";
const std::string kCancel = "escape \xc2\xb7 f13 \xc2\xb7 right_option \xc2\xb7 none";

// Except for the hotkey, these words must match exactly, with no trimming or case folding.
// "push_to_talk " with a trailing space is refused, yet the fallback is the same word, so only the
// reason reveals the refusal. Hotkeys go through their own parser, which trims and reorders, and
// the parser's message for that platform becomes the reason.
INSTANTIATE_TEST_SUITE_P(
    Enumerations, LoadRule,
    testing::Values(
        RuleCase{"hotkey", " ctrl + shift + k ", "Control+Shift+K", ""},
        RuleCase{"hotkey", "Fn", "RightAlt", "this platform has no Fn key applications can see",
                 Platform::windows},
        RuleCase{"hotkey", "shift", "Fn",
                 "that key is used while typing \xe2\x80\x94 hold it with another key, or use fn"},
        RuleCase{"hotkey", "shift", "RightAlt",
                 "that key is used while typing \xe2\x80\x94 hold it with another key, or use "
                 "Right Alt",
                 Platform::linux},
        RuleCase{"hotkey", "super+shift+d", "Meta+Shift+D", "", Platform::linux},
        RuleCase{"hotkey", "", "Fn", "hotkey is empty"},
        RuleCase{"trigger_mode", "toggle", "toggle", ""},
        RuleCase{"trigger_mode", "push_to_talk ", "push_to_talk",
                 "expected toggle or push_to_talk"},
        RuleCase{"trigger_mode", "Toggle", "push_to_talk", "expected toggle or push_to_talk"},
        RuleCase{"language", "ko", "ko", ""}, RuleCase{"language", "zh", "zh", ""},
        RuleCase{"language", "fr", "auto", kLanguageReason},
        RuleCase{"language", "EN", "auto", kLanguageReason},
        RuleCase{"insertion_mode", "clipboard", "clipboard", ""},
        RuleCase{"insertion_mode", "paste", "direct", "expected direct or clipboard"},
        RuleCase{"processing_mode", "verbatim", "verbatim", ""},
        RuleCase{"processing_mode", "clean", "exact_clean", kModeReason},
        RuleCase{"local_asr_engine", "qwen", "qwen", ""},
        RuleCase{"local_asr_engine", "Whisper", "whisper", "expected whisper or qwen"},
        RuleCase{"appearance", "dark", "dark", ""},
        RuleCase{"appearance", "auto", "system", "expected system, light, or dark"}));

// A device id is refused when nothing but white space is in it, the ideographic space included,
// but an accepted id keeps its outer spaces. The recent-device text is kept as it stands, trailing
// comma too. Override lists are rebuilt: parts are trimmed and entries sorted by key, so " b =
// chat ; a=code" becomes "a=code;b=chat".
INSTANTIATE_TEST_SUITE_P(
    Texts, LoadRule,
    testing::Values(RuleCase{"input_device", "  usb-mic  ", "  usb-mic  ", ""},
                    RuleCase{"input_device", "   ", "system", "expected a device id or \"system\""},
                    RuleCase{"input_device", "", "system", "expected a device id or \"system\""},
                    RuleCase{"input_device", "\u3000\t", "system",
                             "expected a device id or \"system\""},
                    RuleCase{"input_device_recent", " a,b ,", " a,b ,", ""},
                    RuleCase{"app_context", " b = chat ; a=code", "a=code;b=chat", ""},
                    RuleCase{"tone", "chat=formal", "chat=formal", ""}));

// Both number forms take one leading plus and any leading zeros, so "+030d" is saved as "30d". A
// refused retention falls back to 30d, not to the default "off" that a missing key gets. "65537d"
// guards against 16-bit wrapping, which would turn it into an acceptable 1. For the fade days,
// 4294967295 still fits 32 bits and fails the range check, while 4294967296 does not fit and fails
// as a number. 184467440737095516160 is ten times 2^64 and would wrap to an acceptable 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LoadRule,
    testing::Values(
        RuleCase{"history_retention", "off", "off", ""},
        RuleCase{"history_retention", "forever", "forever", ""},
        RuleCase{"history_retention", "+030d", "30d", ""},
        RuleCase{"history_retention", "3650d", "3650d", ""},
        RuleCase{"history_retention", "1d", "1d", ""},
        RuleCase{"history_retention", "0000000000000000000000007d", "7d", ""},
        RuleCase{"history_retention", "3651d", "30d", kRetentionReason},
        RuleCase{"history_retention", "0d", "30d", kRetentionReason},
        RuleCase{"history_retention", "d", "30d", kRetentionReason},
        RuleCase{"history_retention", "+d", "30d", kRetentionReason},
        RuleCase{"history_retention", "++3d", "30d", kRetentionReason},
        RuleCase{"history_retention", "-3d", "30d", kRetentionReason},
        RuleCase{"history_retention", "3 d", "30d", kRetentionReason},
        RuleCase{"history_retention", "3D", "30d", kRetentionReason},
        RuleCase{"history_retention", "65537d", "30d", kRetentionReason},
        RuleCase{"history_retention", "99999999999999999999999999d", "30d", kRetentionReason},
        RuleCase{"history_retention", "Forever", "30d", kRetentionReason},
        RuleCase{"history_retention", "OFF", "30d", kRetentionReason},
        RuleCase{"history_retention", "", "30d", kRetentionReason},
        RuleCase{"sticky_fade_days", " 007 ", "7", ""},
        RuleCase{"sticky_fade_days", "+365", "365", ""}, RuleCase{"sticky_fade_days", "0", "0", ""},
        RuleCase{"sticky_fade_days", "366", "14", "0 (never) or at most 365"},
        RuleCase{"sticky_fade_days", "4294967295", "14", "0 (never) or at most 365"},
        RuleCase{"sticky_fade_days", "4294967296", "14", "expected a whole number of days"},
        RuleCase{"sticky_fade_days", "184467440737095516160", "14",
                 "expected a whole number of days"},
        RuleCase{"sticky_fade_days", "-1", "14", "expected a whole number of days"},
        RuleCase{"sticky_fade_days", "", "14", "expected a whole number of days"},
        RuleCase{"sticky_fade_days", "1.5", "14", "expected a whole number of days"},
        RuleCase{"sticky_fade_days", "+", "14", "expected a whole number of days"}));

// "0" and "1" are accepted but saved as words. A refused text falls back to the default of its own
// key, which is true for voice_bar and false for cloud_dictation and first_run_pending.
INSTANTIATE_TEST_SUITE_P(Booleans, LoadRule,
                         testing::Values(RuleCase{"launch_at_login", "0", "false", ""},
                                         RuleCase{"launch_at_login_synced", "1", "true", ""},
                                         RuleCase{"first_run_pending", "true", "true", ""},
                                         RuleCase{"sound_feedback", "false", "false", ""},
                                         RuleCase{"voice_bar", "yes", "true", kBool},
                                         RuleCase{"cloud_dictation", " true", "false", kBool},
                                         RuleCase{"first_run_pending", "True", "false", kBool}));

// "none" and "off" switch a key off in any letter case and with outer spaces, and are saved as
// "none". Empty text is treated differently: for quicknote_hotkey it means no hotkey, for
// cancel_key it is refused. The fallbacks differ as well, with a bad cancel key becoming escape
// and a bad extra hotkey becoming none. The accepted quick notes here differ from the default
// dictation hotkey, since an equal one would be refused as a conflict.
INSTANTIATE_TEST_SUITE_P(
    OptionalKeys, LoadRule,
    testing::Values(
        RuleCase{"cancel_key", "  Esc ", "escape", ""}, RuleCase{"cancel_key", "OFF", "none", ""},
        RuleCase{"cancel_key", " None", "none", ""}, RuleCase{"cancel_key", "f13", "f13", ""},
        RuleCase{"cancel_key", "ralt", "right_option", ""},
        RuleCase{"cancel_key", "", "escape", kCancel},
        RuleCase{"cancel_key", "space", "escape", kCancel},
        RuleCase{"quicknote_hotkey", "", "none", ""},
        RuleCase{"quicknote_hotkey", " Off ", "none", ""},
        RuleCase{"quicknote_hotkey", "NONE", "none", ""},
        RuleCase{"quicknote_hotkey", " ctrl+alt+n ", "Control+Alt+N", ""},
        RuleCase{"quicknote_hotkey", "n", "none", "hotkey needs at least one modifier"},
        RuleCase{"sticky_board_hotkey", "globe+b", "none",
                 "this platform has no Fn key applications can see", Platform::ios},
        RuleCase{"sticky_board_hotkey", "cmd+l", "none", "hotkey is reserved by the system"}));

// Two platforms are enough to show that the defaults follow the platform argument, as their
// default hotkeys differ.
TEST(Load, EmptyMapGivesDefaultsAndOnlyMissingKeys) {
  for (Platform p : {Platform::macos, Platform::windows}) {
    const LoadReport report = load({}, p);
    EXPECT_EQ(report.settings, Settings::defaults(p));
    // Guards the loop below, which indexes issues by the 22 positions of order.
    ASSERT_EQ(report.issues.size(), 22u);
    // Issues follow the examination order, which is the canonical key order except that
    // first_run_pending is examined after launch_at_login_synced.
    const std::vector<std::string_view> order = {"hotkey",
                                                 "trigger_mode",
                                                 "language",
                                                 "insertion_mode",
                                                 "processing_mode",
                                                 "app_context",
                                                 "tone",
                                                 "input_device",
                                                 "history_retention",
                                                 "launch_at_login",
                                                 "launch_at_login_synced",
                                                 "first_run_pending",
                                                 "sound_feedback",
                                                 "voice_bar",
                                                 "input_device_recent",
                                                 "cancel_key",
                                                 "cloud_dictation",
                                                 "local_asr_engine",
                                                 "appearance",
                                                 "quicknote_hotkey",
                                                 "sticky_board_hotkey",
                                                 "sticky_fade_days"};
    for (size_t i = 0; i < order.size(); ++i) {
      // Two nullopt fields, for the found text and the reason, are the mark of a missing key.
      EXPECT_EQ(report.issues[i], (Issue{order[i], std::nullopt, std::nullopt}));
    }
    EXPECT_TRUE(report.user_visible().empty());
  }
}

// A key in other letter case or with a trailing space is a different, unknown key: its "ko" is not
// taken over, and the user is told nothing.
TEST(Load, KeysAreExactAndUnknownKeysIgnored) {
  const LoadReport report =
      load({{"Language", "ko"}, {"language ", "ko"}, {"extra", "x"}}, Platform::macos);
  EXPECT_EQ(report.settings, Settings::defaults(Platform::macos));
  EXPECT_TRUE(report.user_visible().empty());
}

// cleanup_level is consulted only when processing_mode is absent: "off" maps to verbatim and
// "standard" to exact_clean. An unrecognized level leaves the default and the silent missing
// issue. A present but bad processing_mode does not fall through to it, so "loud" beside "off"
// ends as exact_clean and not verbatim.
TEST(Load, LegacyCleanupLevel) {
  struct Row {
    StoredSettings map;
    std::string mode;
    // Needed to tell "standard" from "Standard", which both end as exact_clean. Only the
    // unrecognized spelling leaves processing_mode reported as missing.
    bool missing_issue;
    std::string visible_found;  // empty when no user-visible issue
  } rows[] = {
      {{{"cleanup_level", "off"}}, "verbatim", false, ""},
      {{{"cleanup_level", "standard"}}, "exact_clean", false, ""},
      {{{"cleanup_level", "Standard"}}, "exact_clean", true, ""},
      {{{"cleanup_level", "aggressive"}}, "exact_clean", true, ""},
      {{{"processing_mode", "polish"}, {"cleanup_level", "off"}}, "polish", false, ""},
      {{{"processing_mode", "loud"}, {"cleanup_level", "off"}}, "exact_clean", false, "loud"},
  };
  for (const auto& row : rows) {
    const LoadReport report = load(row.map, Platform::macos);
    const StoredSettings saved = save(report.settings);
    EXPECT_EQ(saved.at("processing_mode"), row.mode);
    // The older key is read but not written back, so one load and save moves its value over to
    // processing_mode.
    EXPECT_FALSE(saved.contains("cleanup_level"));
    const auto it = std::find_if(report.issues.begin(), report.issues.end(),
                                 [](const Issue& i) { return i.key == "processing_mode"; });
    const bool has_issue = it != report.issues.end();
    // has_issue comes first so that an end iterator is not dereferenced when the key has no issue.
    EXPECT_EQ(has_issue && !it->user_visible(), row.missing_issue) << row.mode;
    EXPECT_EQ(has_issue && it->user_visible(), !row.visible_found.empty());
    if (!row.visible_found.empty()) {
      EXPECT_EQ(it->found, row.visible_found);
    }
  }
}

// One bad entry does not cost the user the whole list. The found text joins just the dropped
// entries with semicolons and keeps their spaces: "a=code; bad ;b=Chat;c=writing" reports " bad
// ;b=Chat". Category words are case-sensitive, which is why "b=Chat" is among them.
TEST(Load, OverrideIssueNamesOnlyDroppedEntries) {
  const LoadReport report =
      load({{"app_context", "a=code; bad ;b=Chat;c=writing"}, {"tone", "chat=formal;code=casual"}},
           Platform::macos);
  const auto visible = report.user_visible();
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0], (Issue{"app_context", " bad ;b=Chat",
                               "unparsable entries were dropped; the rest were kept"}));
  EXPECT_EQ(visible[1],
            (Issue{"tone", "code=casual", "unparsable entries were dropped; the rest were kept"}));
  EXPECT_EQ(report.settings.app_context,
            (AppOverrides{{"a", AppCategory::code}, {"c", AppCategory::writing}}));
  EXPECT_EQ(report.settings.tone, (ToneOverrides{{"chat", PolishTone::formal}}));
}

// The quick note is checked against the dictation hotkey, and the sticky board against both
// others, so the dictation hotkey wins over the quick note and the quick note over the sticky
// board. The loser becomes none. In the second row all three are equal, and the sticky board still
// collides with the dictation hotkey after the quick note is gone. Comparison works on parsed
// hotkeys, so "globe" collides with the Fn that replaced a refused "shift".
TEST(Load, HotkeyConflicts) {
  struct Row {
    StoredSettings map;
    std::string quicknote, sticky;
    // Compared in order. A conflict quotes the canonical text, such as "Control+Alt+K" for a
    // stored "alt+ctrl+k", whereas a value refused by the parser is quoted as it was stored.
    std::vector<Issue> visible;
  } rows[] = {
      // quick note equals the dictation hotkey, written differently
      {{{"hotkey", "Control+Alt+K"}, {"quicknote_hotkey", "alt+ctrl+k"}},
       "none",
       "none",
       {{"quicknote_hotkey", "Control+Alt+K", "same as the dictation hotkey"}}},
      // a sticky board equal to a quick note that was rejected for its conflict stays
      {{{"hotkey", "ctrl+alt+k"},
        {"quicknote_hotkey", "ctrl+alt+k"},
        {"sticky_board_hotkey", "Control+Alt+K"}},
       "none",
       "none",
       {{"quicknote_hotkey", "Control+Alt+K", "same as the dictation hotkey"},
        {"sticky_board_hotkey", "Control+Alt+K", "same as another Quendrile hotkey"}}},
      {{{"hotkey", "ctrl+alt+k"},
        {"quicknote_hotkey", "ctrl+alt+n"},
        {"sticky_board_hotkey", "ctrl+alt+n"}},
       "Control+Alt+N",
       "none",
       {{"sticky_board_hotkey", "Control+Alt+N", "same as another Quendrile hotkey"}}},
      // the dictation hotkey may be the default by the time conflicts are checked
      {{{"hotkey", "shift"}, {"quicknote_hotkey", "globe"}},
       "none",
       "none",
       {{"hotkey", "shift",
         "that key is used while typing \xe2\x80\x94 hold it with another key, or use fn"},
        {"quicknote_hotkey", "Fn", "same as the dictation hotkey"}}},
      {{{"sticky_board_hotkey", "fn"}},
       "none",
       "none",
       {{"sticky_board_hotkey", "Fn", "same as another Quendrile hotkey"}}},
      {{{"hotkey", "ctrl+alt+k"},
        {"quicknote_hotkey", "ctrl+alt+n"},
        {"sticky_board_hotkey", "ctrl+alt+b"}},
       "Control+Alt+N",
       "Control+Alt+B",
       {}},
  };
  for (const auto& row : rows) {
    const LoadReport report = load(row.map, Platform::macos);
    const StoredSettings saved = save(report.settings);
    EXPECT_EQ(saved.at("quicknote_hotkey"), row.quicknote);
    EXPECT_EQ(saved.at("sticky_board_hotkey"), row.sticky);
    EXPECT_EQ(report.user_visible(), row.visible);
  }
}

// On Linux the key tap takes the cancel key while a dictation runs: one the dictation hotkey
// presses is refused, and Escape (or, when the hotkey presses that too, no key) takes its place.
TEST(Load, ACancelKeyTheHotkeyPressesIsRefusedOnLinux) {
  const std::string reason = "a key of the dictation hotkey";
  // Plain Alt in the hotkey blocks right_option just as RightAlt does, as the "Control+Alt+Space"
  // row shows. For "Control+Escape" the replacement escape would collide again, so the cancel key
  // ends as none.
  struct Row {
    const char* hotkey;
    // May be an alias; the issue then names the key in its saved form, so "ralt" is reported as
    // "right_option".
    const char* cancel;
    Platform platform;
    const char* loaded;
    std::vector<Issue> visible;
  } rows[] = {
      {"RightAlt",
       "right_option",
       Platform::linux,
       "escape",
       {{"cancel_key", "right_option", reason}}},
      {"Control+Alt+Space",
       "ralt",
       Platform::linux,
       "escape",
       {{"cancel_key", "right_option", reason}}},
      {"Control+Escape", "escape", Platform::linux, "none", {{"cancel_key", "escape", reason}}},
      {"Shift+F13", "f13", Platform::linux, "escape", {{"cancel_key", "f13", reason}}},
      {"RightAlt", "escape", Platform::linux, "escape", {}},
      {"Control+Shift+Space", "right_option", Platform::linux, "right_option", {}},
      {"Meta+Shift+Space", "f13", Platform::linux, "f13", {}},
      // The other platforms keep their answers.
      {"Control+Alt+Space", "right_option", Platform::macos, "right_option", {}},
  };
  for (const auto& row : rows) {
    // Both keys go in together because the verdict on the cancel key depends on which hotkey was
    // loaded.
    const LoadReport report =
        load({{"hotkey", row.hotkey}, {"cancel_key", row.cancel}}, row.platform);
    EXPECT_EQ(save(report.settings).at("cancel_key"), row.loaded) << row.hotkey;
    EXPECT_EQ(report.user_visible(), row.visible) << row.hotkey;
  }
}

TEST(Load, NormalizedMapIsStable) {
  // Mixes aliases, spare spaces, leading zeros, an older key, an unknown key and one junk override
  // entry, while many other keys are missing. The first load therefore has issues, and the second
  // must have none.
  const StoredSettings messy = {
      {"hotkey", " shift + cmd + SPACE "},
      {"cleanup_level", "off"},
      {"cancel_key", " Esc "},
      {"history_retention", "+0030d"},
      {"sticky_fade_days", " 007"},
      {"app_context", " z = chat ;A=code;junk"},
      {"quicknote_hotkey", " off "},
      {"sticky_board_hotkey", "ctrl+alt+b"},
      {"input_device", " dev "},
      {"unknown", "x"},
  };
  const LoadReport first = load(messy, Platform::macos);
  const StoredSettings normalized = save(first.settings);
  EXPECT_EQ(normalized.at("hotkey"), "Meta+Shift+Space");
  EXPECT_EQ(normalized.at("processing_mode"), "verbatim");
  EXPECT_EQ(normalized.at("history_retention"), "30d");
  // Keys keep their letter case while the spaces, the order and the junk entry are normalized
  // away.
  EXPECT_EQ(normalized.at("app_context"), "A=code;z=chat");
  EXPECT_FALSE(normalized.contains("unknown"));
  const LoadReport second = load(normalized, Platform::macos);
  EXPECT_EQ(second.settings, first.settings);
  // Stricter than having no visible issue: a key left out by save() would show up here as missing,
  // so the saved map must be complete and each value readable.
  EXPECT_TRUE(second.issues.empty());
  EXPECT_EQ(save(second.settings), normalized);
}

}  // namespace
}  // namespace quendrile
