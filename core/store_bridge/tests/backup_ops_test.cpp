// The backup document through store_exec_json: export, import with its counts, refusals, and
// an import that fails part-way taking back everything it wrote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/store_bridge/tests/support.h"

namespace quendrile::store_bridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds the fixture's data and its two requests: a store is filled, exported to text and imported,
// into the same store or another. The store is a parameter, so a test can move a document between
// two devices.
class BackupOps : public StoreBridgeTest {
 protected:
  // Settings of both kinds, terms and snippets, one of each removed.
  void fill(storage::Store& target) {
    // The removals go by id, so the target must be new: term 3 is "Gone" and snippet 2 is "old
    // one" only when ids start at 1. The input device keys and launch_at_login_synced are there to
    // show that they stay out of an export.
    for (
        const char* request : {
            R"({"op":"settings_set","key":"language","value":"ko","platform":"macos"})",
            R"({"op":"settings_set","key":"voice_bar","value":"false","platform":"macos"})",
            R"({"op":"settings_set","key":"input_device","value":"usb-mic","platform":"macos"})",
            R"({"op":"settings_set","key":"input_device_recent","value":"usb-mic","platform":"macos"})",
            R"({"op":"settings_set","key":"launch_at_login_synced","value":"true","platform":"macos"})",
            R"({"op":"dict_add","lang":"en","term":"Zorb","reading":"z","replaces":"sorb","now":1})",
            R"({"op":"dict_add","lang":"*","term":"Kliptu","now":1})",
            R"({"op":"dict_add","lang":"en","term":"Gone","now":1})",
            R"({"op":"dict_remove","id":3,"now":2})",
            R"({"op":"snippet_add","lang":"en","trigger":"my address","body":"1 Main St","now":1})",
            R"({"op":"snippet_add","lang":"en","trigger":"old one","body":"x","now":1})",
            R"({"op":"snippet_remove","id":2,"now":2})",
        }) {
      // A failed ASSERT returns from this helper only; the test that called it runs on.
      ASSERT_TRUE(exec(target, request).ok) << request;
    }
  }

  std::string export_text(storage::Store& source, std::int64_t now = 1700000000) {
    const Outcome outcome =
        exec(source, R"({"op":"backup_export","now":)" + std::to_string(now) + "}");
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(outcome.ok) << outcome.text;
    return outcome.text;
  }

  Outcome import(storage::Store& target, const std::string& document, std::int64_t now = 50) {
    // The document travels as a string member inside the request, so dump() has to escape its
    // quotes and line breaks. The default time of 50 differs from the times in fill, so new rows
    // can be told from old ones.
    json::Tree request = {
        {"op", "backup_import"}, {"json", document}, {"platform", "macos"}, {"now", now}};
    return exec(target, request.dump());
  }
};

TEST_F(BackupOps, ExportIsThePrettyDocumentOfPortableLiveData) {
  fill(store);
  // The expected text pins the layout too: "format" and "version" come first, settings are sorted
  // by key, and "Kliptu" has no reading or replaces members rather than null ones. cloud_dictation
  // and history_retention appear although fill never sets them, while the input device, the login
  // setting and the removed term and snippet do not.
  EXPECT_EQ(export_text(store),
            "{\n"
            "  \"format\": \"quendrile.backup\",\n"
            "  \"version\": 2,\n"
            "  \"exported_at\": 1700000000,\n"
            "  \"settings\": {\n"
            "    \"cloud_dictation\": \"true\",\n"
            "    \"history_retention\": \"30d\",\n"
            "    \"language\": \"ko\",\n"
            "    \"voice_bar\": \"false\"\n"
            "  },\n"
            "  \"terms\": [\n"
            "    {\n"
            "      \"lang\": \"*\",\n"
            "      \"term\": \"Kliptu\"\n"
            "    },\n"
            "    {\n"
            "      \"lang\": \"en\",\n"
            "      \"term\": \"Zorb\",\n"
            "      \"reading\": \"z\",\n"
            "      \"replaces\": \"sorb\"\n"
            "    }\n"
            "  ],\n"
            "  \"snippets\": [\n"
            "    {\n"
            "      \"lang\": \"en\",\n"
            "      \"trigger\": \"my address\",\n"
            "      \"body\": \"1 Main St\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST_F(BackupOps, ImportingTheDevicesOwnExportAddsNothing) {
  fill(store);
  // Settings are written again even when equal, so 4 count as applied, whereas the two terms and
  // the snippet are found in the store and skipped.
  EXPECT_EQ(
      import(store, export_text(store)),
      answer(R"({"exported_at":1700000000,"settings_applied":4,"settings_rejected":[],)"
             R"("snippets_added":0,"snippets_skipped":1,"terms_added":0,"terms_skipped":2})"));
}

TEST_F(BackupOps, ImportIntoANewDeviceRestoresTheData) {
  fill(store);
  const std::string document = export_text(store);
  storage::Store fresh = storage::Store::open_in_memory();
  EXPECT_EQ(
      import(fresh, document),
      answer(R"({"exported_at":1700000000,"settings_applied":4,"settings_rejected":[],)"
             R"("snippets_added":1,"snippets_skipped":0,"terms_added":2,"terms_skipped":0})"));
  EXPECT_EQ(fresh.get_setting("language"), "ko");
  // The source had this set to "usb-mic"; it belongs to the one device and does not travel.
  EXPECT_EQ(fresh.get_setting("input_device"), std::nullopt);
  // The terms get new ids in the document's order and the import's time, 50, in place of their old
  // creation time. Listing "en" also brings the term stored under "*".
  EXPECT_EQ(exec(fresh, R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":50,"id":1,"lang":"*","term":"Kliptu"},)"
                   R"({"created_at":50,"id":2,"lang":"en","reading":"z","replaces":"sorb",)"
                   R"("term":"Zorb"}]})"));
  EXPECT_EQ(exec(fresh, R"({"op":"snippet_list","lang":"en"})"),
            answer(R"({"entries":[{"body":"1 Main St","fired_count":0,"id":1,"lang":"en",)"
                   R"("trigger":"my address"}]})"));
}

TEST_F(BackupOps, RefusedDocumentsWriteNothing) {
  const std::string not_a_backup = "이 파일은 Quendrile 백업이 아닙니다.";
  struct Case {
    std::string document;
    Outcome outcome;
  };
  // Completes each header below, and carries a language setting so that anything written by a
  // refused import would show up in the store.
  const std::string body =
      R"(,"exported_at":1,"settings":{"language":"en"},"terms":[],"snippets":[]})";
  // A newer version gets its own message, which names the version and asks for an update. A wrong
  // format name, text that isn't JSON and an empty document all share the other one.
  const Case cases[] = {
      {R"({"format":"quendrile.backup","version":3)" + body,
       failure("더 새로운 Quendrile 에서 만든 백업입니다(판 3). 앱을 업데이트한 뒤 다시 시도해 "
               "주세요.")},
      {R"({"format":"other.backup","version":2)" + body, failure(not_a_backup)},
      {"not json", failure(not_a_backup)},
      {"", failure(not_a_backup)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import(store, c.document), c.outcome) << c.document;
    // The body asks for "en", so an absent value shows that the refusal came before the first
    // write.
    EXPECT_EQ(store.get_setting("language"), std::nullopt);
  }
  // Versions 1 and 2 are read.
  for (const char* version : {"1", "2"}) {
    // The same body is now accepted, so the refusals above were due to the header alone.
    EXPECT_TRUE(
        import(store, R"({"format":"quendrile.backup","version":)" + std::string(version) + body)
            .ok)
        << version;
  }
}

TEST_F(BackupOps, ImportRefusesAnUnknownPlatform) {
  // The document itself is valid, which leaves the platform as the only reason for a refusal.
  json::Tree request = {{"op", "backup_import"},
                        {"json", R"({"format":"quendrile.backup","version":2,"exported_at":1,)"
                                 R"("settings":{},"terms":[],"snippets":[]})"},
                        {"platform", "freebsd"},
                        {"now", 1}};
  EXPECT_EQ(run(request.dump()),
            failure(R"(unknown platform "freebsd" (expected macos|windows|ios|android|linux))"));
}

// Refused settings and snippets are reported or counted and the rest goes in; blank terms
// count nowhere.
TEST_F(BackupOps, ImportSkipsWhatTheRulesRefuse) {
  // Of the five settings, hotkey and language are applied, quicknote_hotkey and voice_bar are
  // rejected, and input_device is dropped without being counted or reported.
  const std::string document =
      R"({"format":"quendrile.backup","version":2,"exported_at":7,)"
      R"("settings":{"voice_bar":"sometimes","language":"en","input_device":"usb",)"
      R"("hotkey":"Control+Shift+K","quicknote_hotkey":"Control+Shift+K"},)"
      R"("terms":[{"lang":"en","term":"  "},{"lang":"en","term":"Zorb"}],)"
      R"("snippets":[{"lang":"en","trigger":"x","body":"short trigger"},)"
      R"({"lang":"en","trigger":"  good one  ","body":"kept"},)"
      R"({"lang":"en","trigger":"no body","body":"   "}]})";
  const Outcome outcome = import(store, document);
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const json::Tree counts = json::Tree::parse(outcome.text);
  EXPECT_EQ(counts["settings_applied"], 2);  // hotkey, language
  ASSERT_EQ(counts["settings_rejected"].size(), 2u);
  // The hotkey from the same document is applied first, so the equal quicknote_hotkey clashes with
  // it. Rejections follow the order of the keys, not the document, where voice_bar stands first.
  EXPECT_EQ(counts["settings_rejected"][0],
            "quicknote_hotkey: rejected quicknote_hotkey: same as the dictation hotkey");
  EXPECT_THAT(counts["settings_rejected"][1].get<std::string>(),
              ::testing::StartsWith("voice_bar: rejected voice_bar: "));
  EXPECT_EQ(counts["terms_added"], 1);
  // The blank term is not counted as skipped.
  EXPECT_EQ(counts["terms_skipped"], 0);
  EXPECT_EQ(counts["snippets_added"], 1);
  // The one-letter trigger and the blank body are refused by the store's rules; the third snippet
  // is kept, with the spaces round its trigger trimmed.
  EXPECT_EQ(counts["snippets_skipped"], 2);
  EXPECT_EQ(store.get_setting("input_device"), std::nullopt);
  EXPECT_EQ(run(R"({"op":"snippet_list","lang":"en"})"),
            answer(R"({"entries":[{"body":"kept","fired_count":0,"id":1,"lang":"en",)"
                   R"("trigger":"good one"}]})"));
}

// A database failure part-way through fails the import and takes back every setting, term and
// snippet written before it.
TEST_F(BackupOps, AnImportFailingPartWayWritesNothing) {
  fill(store);
  const std::string document = export_text(store);
  // Settings are written first, then terms, then snippets. A failure at the terms must take back
  // the settings, and one at the snippets must take back the settings and both terms.
  for (const char* table : {"personal_dictionary", "snippets"}) {
    // A new store for each table, so the trigger of the first round can't fire in the second.
    storage::Store fresh = storage::Store::open_in_memory();
    fresh.connection().execute_batch(std::string("CREATE TEMP TRIGGER fail BEFORE INSERT ON ") +
                                     table + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_EQ(import(fresh, document), failure("local database error: disk full")) << table;
    EXPECT_EQ(fresh.get_setting("language"), std::nullopt) << table;
    // In the snippets round two terms had been inserted before the failure, so zero here shows a
    // rollback and not merely an early stop.
    EXPECT_EQ(
        fresh.connection().query_value<std::int64_t>("SELECT COUNT(*) FROM personal_dictionary"), 0)
        << table;
  }
}

TEST_F(BackupOps, AFailedExportIsAFailureNotADocument) {
  // Without its table the snippet list can't be read, which happens after the terms have been
  // gathered.
  store.connection().execute_batch("DROP TABLE snippets");
  const Outcome outcome = run(R"({"op":"backup_export","now":1})");
  EXPECT_FALSE(outcome.ok);
  EXPECT_THAT(outcome.text, ::testing::StartsWith("local database error: "));
  // No part of the document may leak into the failure, or a caller could save it as a backup.
  EXPECT_THAT(outcome.text, Not(HasSubstr("quendrile.backup")));
}

}  // namespace
}  // namespace quendrile::store_bridge::testing
