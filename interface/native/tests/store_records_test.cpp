/*
 * Checks how JSON answers become the typed store records, which defaults fill the gaps and which
 * member values are refused. Apart from the last test, each one parses literal JSON, hands the
 * result to a record's fromAnswer or fromMap, and compares fields or expects a TypeError. The
 * settings tests build on settingsAnswer, so a case states just the members it varies. The last
 * test goes the other way and compares the JSON text written from Capabilities. The tests share no
 * changing state, so they can run in any order.
 */
#include "interface/native/store_records.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "interface/native/core_exception.h"
#include "interface/native/decode_errors.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::native {
namespace {

// Keeps the two failure kinds apart: a handler for CoreException lets a TypeError pass, so a
// wrongly shaped answer is not taken for a failure reported by the core.
static_assert(!std::is_base_of_v<CoreException, TypeError>);

// Returns the map by value, so the result does not depend on the temporary that the parser
// returns.
channel::Value::Map object(const char* json) { return valueFromJsonText(json).asMap(); }

// The required settings only.
const char* kRequiredSettings =
    R"("hotkey":"Fn","trigger":"push","language":"auto","insertion":"paste","processing":"clean",)"
    R"("history":"30d","launch_at_login":false,"sound_feedback":true,"appearance":"system")";

// Puts `extra` after the last required member, inside the settings object, and `topLevel` after
// that object's closing brace. A non-empty argument must therefore begin with a comma:
// `,"voice_bar":false` as `extra` gives {"settings":{...,"voice_bar":false}}.
channel::Value::Map settingsAnswer(const std::string& extra, const std::string& topLevel = "") {
  return object(
      ("{\"settings\":{" + std::string(kRequiredSettings) + extra + "}" + topLevel + "}").c_str());
}

// Hotkey, history and sound feedback come from the required text; the expectations from the input
// device on are for members that the answer leaves out.
TEST(StoreRecords, SettingsWithOnlyTheRequiredMembersTakeEveryDefault) {
  const AppSettings settings = AppSettings::fromAnswer(settingsAnswer(""));
  EXPECT_EQ(settings.hotkey, "Fn");
  EXPECT_EQ(settings.history, "30d");
  EXPECT_TRUE(settings.soundFeedback);
  EXPECT_EQ(settings.inputDevice, "system");
  EXPECT_TRUE(settings.voiceBar);
  EXPECT_FALSE(settings.launchAtLoginSynced);
  EXPECT_EQ(settings.inputDeviceRecent, "");
  EXPECT_FALSE(settings.cloudDictation);
  EXPECT_EQ(settings.localAsrEngine, "whisper");
  EXPECT_EQ(settings.cancelKey, "escape");
  EXPECT_EQ(settings.quicknoteHotkey, "none");
  EXPECT_EQ(settings.stickyFadeDays, 0);
  EXPECT_FALSE(settings.firstRunPending);
  EXPECT_TRUE(settings.appContext.empty());
  EXPECT_TRUE(settings.tone.empty());
  EXPECT_TRUE(settings.reverted.empty());
}

// The match is case-sensitive, and anything else falls back to whisper. Even null and the number 7
// are accepted here, while a number for sticky_board_hotkey is refused in a later test.
TEST(StoreRecords, OnlyTheExactWordQwenChoosesQwen) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(,"local_asr_engine":"qwen")", "qwen"},       {R"(,"local_asr_engine":"Qwen")", "whisper"},
      {R"(,"local_asr_engine":"whisper")", "whisper"}, {R"(,"local_asr_engine":null)", "whisper"},
      {R"(,"local_asr_engine":7)", "whisper"},
  };
  for (const auto& [member, engine] : cases) {
    EXPECT_EQ(AppSettings::fromAnswer(settingsAnswer(member)).localAsrEngine, engine) << member;
  }
}

TEST(StoreRecords, SettingsRowsSkipNonObjectsAndDropRowsWithoutTheirKey) {
  const AppSettings settings = AppSettings::fromAnswer(settingsAnswer(
      R"(,"app_context":[5,{"bundle_id":""},{"bundle_id":"com.a","label":"A"},"x",)"
      R"({"bundle_id":"com.b","category":"code","overridden":true}],)"
      R"("tone":[{"category":""},{"category":"email"},[],{"category":"chat","tone":"casual"}],)"
      R"("sticky_fade_days":14.9,"voice_bar":false,"input_device":"USB Mic")",
      R"(,"reverted":[{"key":"hotkey","found":"Fn+Q"},{"key":"language","reason":"unknown"}])"));
  // Of the five items, 5 and "x" are skipped as non-objects and the row with an empty bundle_id is
  // dropped, which leaves com.a and com.b in their original order.
  ASSERT_EQ(settings.appContext.size(), 2u);
  EXPECT_EQ(settings.appContext[0].bundleId, "com.a");
  EXPECT_EQ(settings.appContext[0].label, "A");
  EXPECT_EQ(settings.appContext[0].category, "other");
  EXPECT_FALSE(settings.appContext[0].overridden);
  EXPECT_EQ(settings.appContext[1].category, "code");
  EXPECT_TRUE(settings.appContext[1].overridden);
  // The empty category and the list are left out of the four items. The email row names no tone
  // and so takes as_spoken.
  ASSERT_EQ(settings.tone.size(), 2u);
  EXPECT_EQ(settings.tone[0].tone, "as_spoken");
  EXPECT_EQ(settings.tone[1].tone, "casual");
  // A fraction is cut off, not rounded: 14.9 gives 14.
  EXPECT_EQ(settings.stickyFadeDays, 14);
  EXPECT_FALSE(settings.voiceBar);
  EXPECT_EQ(settings.inputDevice, "USB Mic");
  // An explicit null counts as an absent member and gives the default.
  EXPECT_EQ(AppSettings::fromAnswer(settingsAnswer(R"(,"input_device":null)")).inputDevice,
            "system");
  // The reverted rows are read from beside the settings object, not from inside it. The first row
  // has no reason, which reads as an empty text.
  ASSERT_EQ(settings.reverted.size(), 2u);
  EXPECT_EQ(settings.reverted[0].reason, "");
  EXPECT_EQ(settings.reverted[1].reason, "unknown");
}

TEST(StoreRecords, SettingsOfTheWrongShapeAreTypeErrors) {
  // In turn: no settings member, settings that are a list, and settings that lack all required
  // members but the hotkey.
  const char* answers[] = {
      R"({"reverted":[]})",
      R"({"settings":[]})",
      R"({"settings":{"hotkey":"Fn"}})",
  };
  for (const char* answer : answers) {
    EXPECT_THROW(AppSettings::fromAnswer(object(answer)), TypeError) << answer;
  }
  // The first text of a pair goes into the settings object, the second beside it. Reverted rows
  // are stricter than app_context rows: a row without its key, or an item such as 7, fails the
  // whole answer instead of being skipped.
  const std::pair<std::string, std::string> members[] = {
      {R"(,"voice_bar":"true")", ""},
      {R"(,"sticky_fade_days":"3")", ""},
      {R"(,"sticky_board_hotkey":5)", ""},
      {R"(,"app_context":{})", ""},
      {"", R"(,"reverted":[{"reason":"x"}])"},
      {"", R"(,"reverted":[{"key":"hotkey","found":5}])"},
      {"", R"(,"reverted":[7])"},
  };
  for (const auto& [member, topLevel] : members) {
    EXPECT_THROW(AppSettings::fromAnswer(settingsAnswer(member, topLevel)), TypeError)
        << member << topLevel;
  }
  // A required member of another type.
  std::string wrongHotkey = "{\"settings\":{" + std::string(kRequiredSettings) + "}}";
  // The four characters replaced are Fn with both its quotes, so the hotkey becomes the bare
  // number 5 and the JSON stays valid.
  wrongHotkey.replace(wrongHotkey.find("\"Fn\""), 4, "5");
  EXPECT_THROW(AppSettings::fromAnswer(object(wrongHotkey.c_str())), TypeError);
}

TEST(StoreRecords, HistoryEntriesReadTheirPartsWithDefaults) {
  const HistoryEntry entry = HistoryEntry::fromMap(valueFromJsonText(
      R"({"id":7,"text":"안녕하세요","created_at":1700000000,"raw":"음 안녕하세요",)"
      R"("diff":[{"k":"cut","t":"음"},{},{"k":"same","t":"안녕하세요"}]})"));
  EXPECT_EQ(entry.id, 7);
  EXPECT_EQ(entry.text, std::string("안녕하세요"));
  EXPECT_EQ(entry.lang, "");
  EXPECT_EQ(entry.mode, "");
  EXPECT_EQ(entry.raw, std::string("음 안녕하세요"));
  // An empty diff object is kept, unlike a settings row without its key. It counts as the second
  // of three parts, with kind "same" and no text.
  ASSERT_EQ(entry.diff.size(), 3u);
  EXPECT_TRUE(entry.diff[0].isCut());
  EXPECT_EQ(entry.diff[1].kind, "same");
  EXPECT_EQ(entry.diff[1].text, "");
  EXPECT_FALSE(
      HistoryEntry::fromMap(valueFromJsonText(R"({"id":1,"text":"a","created_at":2,"raw":null})"))
          .raw.has_value());

  // An id of 1.0 is refused because a real number does not pass for an integer, even without a
  // fraction. The others lack created_at, have a raw text or diff part of another kind, or are no
  // map at all.
  for (const char* refused : {R"({"id":1.0,"text":"a","created_at":2})", R"({"id":1,"text":"a"})",
                              R"({"id":1,"text":"a","created_at":2,"raw":5})",
                              R"({"id":1,"text":"a","created_at":2,"diff":[5]})",
                              R"({"id":1,"text":"a","created_at":2,"diff":[{"k":1}]})", R"([1])"}) {
    EXPECT_THROW(HistoryEntry::fromMap(valueFromJsonText(refused)), TypeError) << refused;
  }
}

TEST(StoreRecords, DictionaryAndSnippetRows) {
  // The \n sits in a raw string, so it is a JSON escape that the parser turns into a real line
  // break, as in the expected text.
  const DictionaryEntry term = DictionaryEntry::fromMap(
      valueFromJsonText(R"({"id":3,"term":"Quendrile","replaces":"quen\ndril"})"));
  EXPECT_EQ(term.term, "Quendrile");
  EXPECT_FALSE(term.reading.has_value());
  EXPECT_EQ(term.replaces, std::string("quen\ndril"));
  EXPECT_THROW(DictionaryEntry::fromMap(valueFromJsonText(R"({"id":3,"term":"x","reading":1})")),
               TypeError);

  // An absent count gives 0 and 3.7 gives 3. The last_fired_at values null and 1.5 are there to
  // show that they are accepted; a text in that member is refused below.
  const std::pair<const char*, std::int64_t> fired[] = {
      {R"({"id":1,"trigger":"sig","body":"b"})", 0},
      {R"({"id":1,"trigger":"sig","body":"b","fired_count":3.7,"last_fired_at":null})", 3},
      {R"({"id":1,"trigger":"sig","body":"b","fired_count":12,"last_fired_at":1.5})", 12},
  };
  for (const auto& [json, count] : fired) {
    EXPECT_EQ(SnippetEntry::fromMap(valueFromJsonText(json)).firedCount, count) << json;
  }
  for (const char* refused : {R"({"id":1,"trigger":"sig","body":"b","last_fired_at":"x"})",
                              R"({"id":1,"trigger":"sig","body":"b","fired_count":"3"})",
                              R"({"id":1,"trigger":"sig"})"}) {
    EXPECT_THROW(SnippetEntry::fromMap(valueFromJsonText(refused)), TypeError) << refused;
  }
}

// 2.9 becomes 2, and the absent terms_skipped becomes 0. The settings_rejected list may hold items
// of mixed kinds, but a text in place of the list is refused.
TEST(StoreRecords, BackupImportCountsTruncateAndDefaultToZero) {
  const BackupImport counts = BackupImport::fromMap(
      object(R"({"settings_applied":2.9,"terms_added":4,"settings_rejected":[1,"a"]})"));
  EXPECT_EQ(counts.settingsApplied, 2);
  EXPECT_EQ(counts.termsAdded, 4);
  EXPECT_EQ(counts.termsSkipped, 0);
  EXPECT_THROW(BackupImport::fromMap(object(R"({"settings_rejected":"hotkey"})")), TypeError);
}

TEST(StoreRecords, ARefusedShortcutIsExplainedByTheCopyKeyOfItsReason) {
  // The reason "conflict" has no copy key of its own and gets the general shortcut_refused, as
  // does an answer without any reason_code.
  const std::pair<const char*, const char*> cases[] = {
      {"empty", "hotkey_empty"},
      {"no_key", "hotkey_no_key"},
      {"no_modifier", "hotkey_no_modifier"},
      {"unsupported_modifier", "hotkey_unsupported_modifier"},
      {"typing_modifier", "hotkey_typing_modifier"},
      {"unknown_token", "hotkey_unknown_token"},
      {"reserved", "hotkey_reserved"},
      {"conflict", "shortcut_refused"},
  };
  for (const auto& [code, key] : cases) {
    const HotkeyCheck check = HotkeyCheck::fromAnswer(
        object(("{\"valid\":false,\"reason_code\":\"" + std::string(code) + "\"}").c_str()));
    EXPECT_EQ(check.copyKey(), key) << code;
  }
  EXPECT_EQ(HotkeyCheck::fromAnswer(object(R"({"valid":false})")).copyKey(), "shortcut_refused");
  const SettingsCopy english;
  EXPECT_EQ(HotkeyCheck::fromAnswer(object(R"({"valid":false})")).message(english),
            english.text("shortcut_refused"));
  // Without this check the comparison above would also pass if both texts were empty.
  EXPECT_FALSE(english.text("shortcut_refused").empty());
  // The valid member is required, and a reason of the wrong kind is refused even when the shortcut
  // itself is valid.
  EXPECT_THROW(HotkeyCheck::fromAnswer(object(R"({"normalized":"Fn"})")), TypeError);
  EXPECT_THROW(HotkeyCheck::fromAnswer(object(R"({"valid":true,"reason":5})")), TypeError);
}

TEST(StoreRecords, ErrorTextsValidateWhatTheyDoNotKeep) {
  const char* complete =
      R"({"code":"AUD-001","severity":"blocking","recovery":"settings","title":"T","body":"B",)"
      R"("action_label":null,"settings_target":"microphone","result_preserved":true})";
  const CoreError error = CoreError::fromAnswer(object(complete));
  EXPECT_EQ(error.title, "T");
  EXPECT_EQ(error.body, "B");
  // The cases lack the code, give result_preserved as a text, and lack the body. The first two
  // show that members other than title and body are still checked.
  for (
      const char* refused :
      {R"({"severity":"blocking","recovery":"r","title":"T","body":"B"})",
       R"({"code":"c","severity":"blocking","recovery":"r","title":"T","body":"B","result_preserved":"no"})",
       R"({"code":"c","severity":"blocking","recovery":"r","title":"T"})"}) {
    EXPECT_THROW(CoreError::fromAnswer(object(refused)), TypeError) << refused;
  }
}

TEST(StoreRecords, NoteSummariesDefaultEveryMember) {
  // Even an empty map decodes, since no member is required.
  const NoteSummary empty = NoteSummary::fromMap(object("{}"));
  EXPECT_EQ(empty.id, "");
  EXPECT_EQ(empty.origin, "dictation");
  EXPECT_FALSE(empty.title.has_value());
  EXPECT_EQ(empty.preview, "");
  EXPECT_EQ(empty.createdAt, 0);
  EXPECT_EQ(empty.syncState, "pending");
  EXPECT_FALSE(empty.syncOwner.has_value());
  EXPECT_FALSE(empty.dimmed);
  const NoteSummary note = NoteSummary::fromMap(
      object(R"({"id":"n1","title":null,"created_at":1500.7,"updated_at":2.5,"dimmed":true})"));
  EXPECT_EQ(note.createdAt, 1500);
  EXPECT_TRUE(note.dimmed);
  // Being optional does not loosen the kind: a text is no time, 5 is no title and the number 1 is
  // no boolean.
  for (const char* refused : {R"({"updated_at":"x"})", R"({"title":5})", R"({"dimmed":1})"}) {
    EXPECT_THROW(NoteSummary::fromMap(object(refused)), TypeError) << refused;
  }
}

TEST(StoreRecords, CapabilitiesListTheirMembersInTheReadinessRequestOrder) {
  Capabilities capabilities;
  capabilities.microphone = "granted";
  capabilities.model = "ready";
  capabilities.hotkey = "ok";
  capabilities.signedIn = true;
  // Comparing the whole text pins the member order as well as the values. Members not set above
  // appear with their defaults, such as "not_determined" for accessibility and true for
  // accessibility_bus.
  EXPECT_EQ(toJsonText(capabilities.toJson()),
            R"({"platform":"linux","microphone":"granted","accessibility":"not_determined",)"
            R"("input_monitoring":"not_determined","full_access":"not_determined",)"
            R"("ime_enabled":false,"ime_selected":false,"model":"ready","model_progress":0,)"
            R"("hotkey":"ok","cloud_polish":false,"account_path":false,"signed_in":true,)"
            R"("accessibility_bus":true})");
}

}  // namespace
}  // namespace quendrile::native
