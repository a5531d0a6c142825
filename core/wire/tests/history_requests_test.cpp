// Members of the history, settings, first-run shortcut and backup requests and their answers.
#include "core/wire/history_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

using testing::failure_of;
using testing::parse_as;
using testing::refused;

TEST(HistoryRequests, Members) {
  // The two history_add requests mirror each other: this one has raw and no account, the next has
  // an account and a null raw. Together they show that both members are optional and that null
  // reads as absent. The second also shows that an empty text parses.
  const auto add = parse_as<HistoryAdd>(
      R"({"op":"history_add","text":"Hi.","lang":"auto","mode":"polish","now":9,"raw":"hi"})");
  EXPECT_EQ(add.text, "Hi.");
  EXPECT_EQ(add.lang, "auto");
  EXPECT_EQ(add.mode, "polish");
  EXPECT_EQ(add.now, 9);
  EXPECT_EQ(add.account, std::nullopt);
  EXPECT_EQ(add.raw, "hi");
  const auto owned = parse_as<HistoryAdd>(
      R"({"op":"history_add","text":"","lang":"en","mode":"x","now":0,"account":"a","raw":null})");
  EXPECT_EQ(owned.account, "a");
  EXPECT_EQ(owned.raw, std::nullopt);

  // Neither limit nor cutoff has a range rule here beyond fitting i64, so -1 reaches whoever runs
  // the request.
  EXPECT_EQ(parse_as<HistoryList>(R"({"op":"history_list","limit":-1})").limit, -1);
  EXPECT_EQ(
      parse_as<HistoryPruneOlderThan>(R"({"op":"history_prune_older_than","cutoff":5})").cutoff, 5);

  // Key and platform are checked when the request runs: unknown words still parse.
  const auto set = parse_as<SettingsSet>(
      R"({"op":"settings_set","key":"cleanup_level","value":"3","platform":"beos"})");
  EXPECT_EQ(set.key, "cleanup_level");
  EXPECT_EQ(set.value, "3");
  EXPECT_EQ(set.platform, "beos");

  // 4294967295 is the largest u32. The refusal table uses the next number up, so the two tests pin
  // both sides of the limit.
  const auto hotkey = parse_as<FirstRunHotkey>(
      R"({"op":"first_run_hotkey","platform":"macos","input_sources":4294967295,)"
      R"("globe_switches_input_source":true})");
  EXPECT_EQ(hotkey.input_sources, 4294967295u);
  EXPECT_TRUE(hotkey.globe_switches_input_source);
  // fn_reaches_apps has three states: true, false and not stated. Here it is missing and must stay
  // nullopt instead of falling back to false.
  EXPECT_EQ(hotkey.fn_reaches_apps, std::nullopt);
  // Compares an optional with a plain false. An empty optional is not equal to false, so this
  // passes only if the value was really read.
  EXPECT_EQ(
      parse_as<FirstRunHotkey>(R"({"op":"first_run_hotkey","platform":"ios","input_sources":0,)"
                               R"("globe_switches_input_source":false,"fn_reaches_apps":false})")
          .fn_reaches_apps,
      false);

  EXPECT_EQ(parse_as<BackupExport>(R"({"op":"backup_export","now":1700000000})").now, 1700000000);
  // The json member is a string that itself contains JSON. Parsing the request removes one level
  // of escaping and leaves the inner text alone; giving the object directly is refused as a map in
  // the table below.
  const auto import = parse_as<BackupImport>(
      R"({"op":"backup_import","json":"{\"format\":\"x\"}","platform":"windows","now":2})");
  EXPECT_EQ(import.json, R"({"format":"x"})");
  EXPECT_EQ(import.platform, "windows");
}

TEST(HistoryRequests, Refusals) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // Settings values travel as strings whatever they stand for, so true and 14 are refused while
  // "3" parsed above. For the u32 member, -1 and 4294967296 are whole numbers out of range and
  // give an invalid value, whereas 1.5 gives an invalid type. The cutoff row shows that a required
  // number may not be null.
  const std::vector<Case> cases = {
      {R"({"op":"history_add","text":"t","lang":"en","now":1})", refused("missing field `mode`")},
      {R"({"op":"history_add","text":"t","lang":"en","mode":"m","now":1,"account":3})",
       refused("invalid type: integer `3`, expected a string")},
      {R"({"op":"history_list"})", refused("missing field `limit`")},
      {R"({"op":"history_prune_older_than","cutoff":null})",
       refused("invalid type: null, expected i64")},
      {R"({"op":"settings_set","key":"voice_bar","value":true,"platform":"macos"})",
       refused("invalid type: boolean `true`, expected a string")},
      {R"({"op":"settings_set","key":"sticky_fade_days","value":14,"platform":"macos"})",
       refused("invalid type: integer `14`, expected a string")},
      {R"({"op":"settings_set","key":"hotkey","value":"F5"})", refused("missing field `platform`")},
      {R"({"op":"first_run_hotkey","platform":"macos","input_sources":4294967296,)"
       R"("globe_switches_input_source":true})",
       refused("invalid value: integer `4294967296`, expected u32")},
      {R"({"op":"first_run_hotkey","platform":"macos","input_sources":-1,)"
       R"("globe_switches_input_source":true})",
       refused("invalid value: integer `-1`, expected u32")},
      {R"({"op":"first_run_hotkey","platform":"macos","input_sources":1.5,)"
       R"("globe_switches_input_source":true})",
       refused("invalid type: floating point `1.5`, expected u32")},
      {R"({"op":"first_run_hotkey","platform":"macos","input_sources":1})",
       refused("missing field `globe_switches_input_source`")},
      {R"({"op":"backup_export"})", refused("missing field `now`")},
      {R"({"op":"backup_import","json":{"format":"quendrile.backup"},"platform":"macos","now":1})",
       refused("invalid type: map, expected a string")},
  };
  // Checks the full text of each refusal and prints the request, since several rows expect the
  // same kind of message.
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

TEST(HistoryAnswers, WrittenWithSortedKeys) {
  // snippets_added and terms_skipped are left unset on purpose of the check: the expected text has
  // 0 for both, so the struct must start its counters at zero.
  BackupImportCounts counts;
  counts.settings_applied = 2;
  counts.settings_rejected = {"hotkey: rejected hotkey: unknown key"};
  counts.terms_added = 1;
  counts.snippets_skipped = 3;
  counts.exported_at = -4;
  struct Case {
    json::Tree answer;
    std::string text;
  };
  // Keys are sorted inside the kv object too: language is passed first, yet hotkey is written
  // first. An empty map still gives {} and not null. For first_run_hotkey a missing hotkey is
  // written as an explicit null, so the key is present in both rows. The negative exported_at
  // shows that it is written as a signed number.
  const std::vector<Case> cases = {
      {answer::history_added(12, "dictation-dev-12"), R"({"id":12,"note_id":"dictation-dev-12"})"},
      {answer::deleted_count(0), R"({"deleted":0})"},
      {answer::settings_kv({}), R"({"kv":{}})"},
      {answer::settings_kv({{"language", "ko"}, {"hotkey", "Fn"}}),
       R"({"kv":{"hotkey":"Fn","language":"ko"}})"},
      {answer::settings_set(), R"({"ok":true})"},
      {answer::first_run_hotkey(true, "RightAlt"), R"({"applied":true,"hotkey":"RightAlt"})"},
      {answer::first_run_hotkey(false, std::nullopt), R"({"applied":false,"hotkey":null})"},
      {answer::backup_imported(counts),
       R"({"exported_at":-4,"settings_applied":2,)"
       R"("settings_rejected":["hotkey: rejected hotkey: unknown key"],"snippets_added":0,)"
       R"("snippets_skipped":3,"terms_added":1,"terms_skipped":0})"},
      {answer::schema_version(19), R"({"schema_version":19})"},
  };
  // The comparison is on exact compact text, so a new member in an answer fails here until its row
  // is updated.
  for (const auto& c : cases) EXPECT_EQ(json::write_compact(c.answer), c.text);
}

}  // namespace
}  // namespace quendrile::wire
