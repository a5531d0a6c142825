// Binding an unowned note to an account and purging an account: what moves, what goes, what
// stays, and failures part-way that leave the database as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using knowledge::EntityKind;
using testing::account_scope;
using testing::add_history;
using testing::count;
using testing::error_of;
using testing::kAudioSha;
using testing::kDevice;

// Every table's row count: a failed call must leave each one as it was.
std::map<std::string, std::int64_t> table_counts(Store& store) {
  std::map<std::string, std::int64_t> counts;
  // The names come from the schema itself, so a table added later is covered without a change
  // here. SQLite's own sqlite_ tables are left out.
  const std::vector<std::string> tables = store.connection().query_list(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); });
  // Only row counts are compared. An UPDATE that moves a row to another account leaves them equal,
  // so the tests that use this also check the columns that could change.
  for (const std::string& table : tables) counts[table] = count(store.connection(), table);
  return counts;
}

std::optional<std::string> classification_account(Store& store, std::string_view note_id) {
  // A NULL account reads as nullopt, which here means that the row belongs to the device's own
  // scope and not that the row is missing.
  return store.connection().query_value<std::optional<std::string>>(
      "SELECT account FROM knowledge_classifications WHERE note_id = ?1", note_id);
}

std::optional<std::string> progress_account(Store& store, std::string_view note_id) {
  return store.connection().query_value<std::optional<std::string>>(
      "SELECT account FROM recording_local_progress WHERE note_id = ?1", note_id);
}

// A recording note whose on-device transcription has started in the scope.
void started_recording(Store& store, const std::string& id,
                       std::optional<std::string> recording_account) {
  // The note gets no sync owner either way; `recording_account` only says for which account it was
  // recorded.
  testing::save_unowned(store, testing::recording_note(id), recording_account);
  const knowledge::Scope scope =
      recording_account ? account_scope(*recording_account) : knowledge::Scope::device();
  // The scope has to agree with the account the note was recorded for. The resume is what creates
  // the progress row, and that row carries the scope's account, or NULL for the device.
  store.recording_local_resume(scope, id, 0, 1);
}

// The refused names are empty, ASCII blanks, an ideographic space (a blank that a plain ASCII test
// would miss) and 257 bytes, one over the limit. Both bind and purge have to refuse them.
TEST(AccountRule, BlankOrLongAccountsAreRefusedBeforeAnything) {
  Store store = Store::open_in_memory();
  testing::save_unowned(store, testing::text_note("n1"));
  // This leaves a vault row under exactly one of the refused names. A purge that deleted first and
  // checked later would remove it and change the counts.
  store.set_vault_consent(std::string(257, 'a'), true);  // the vault itself takes long names
  const auto before = table_counts(store);
  for (const std::string& account :
       {std::string(), std::string("  \t"), std::string("\u3000"), std::string(257, 'a')}) {
    SCOPED_TRACE(account.size());
    EXPECT_EQ(error_of([&] { store.bind_remote_note("n1", account); }).kind(),
              StoreError::Kind::Rejected);
    EXPECT_EQ(error_of([&] { store.purge_account(account, true); }).kind(),
              StoreError::Kind::Rejected);
  }
  EXPECT_EQ(table_counts(store), before);
  EXPECT_EQ(store.note_sync_owner("n1"), std::nullopt);

  // 256 bytes is an account.
  const std::string longest(256, 'a');
  store.bind_remote_note("n1", longest);
  EXPECT_EQ(store.note_sync_owner("n1"), longest);
  // The note bound just above is the one counted, so the purge accepts the same 256-byte limit as
  // the bind.
  EXPECT_EQ(store.purge_account(longest, false).notes, 1u);
}

// --- Binding ---

class BindRemoteNote : public ::testing::Test {
 protected:
  BindRemoteNote() {
    // `store` is already open here, because its member initialiser runs before the constructor
    // body. The fixed id lets classifications name this person.
    store.knowledge_entity_upsert(kDevice, {"ent-p", EntityKind::Person, "Pat"}, 0);
  }
  // A device classification that names the device's person.
  void classify_on_device(const std::string& id) {
    knowledge::Classification c = testing::classified(id, 5000);
    c.people = {{"ent-p", "internal", std::nullopt, std::nullopt}};
    testing::put_classification(store, std::nullopt, c);
  }

  Store store = Store::open_in_memory();
};

TEST_F(BindRemoteNote, MissingOrOwnedNotesChangeNothing) {
  // One note is already owned by the account that binds and one by another account. Together with
  // an id that does not exist, they are the cases where the bind returns quietly.
  store.save_note_with_local_only(testing::text_note("mine"), false, "acct-a");
  store.save_note_with_local_only(testing::text_note("theirs"), false, "acct-b");
  classify_on_device("mine");  // an owned note with a stray device row: left alone
  const auto before = table_counts(store);
  for (const char* id : {"nowhere", "mine", "theirs"}) {
    SCOPED_TRACE(id);
    EXPECT_NO_THROW(store.bind_remote_note(id, "acct-a"));
  }
  EXPECT_EQ(table_counts(store), before);
  EXPECT_EQ(store.note_sync_owner("mine"), "acct-a");
  EXPECT_EQ(store.note_sync_owner("theirs"), "acct-b");
  // The device row still has no account, so the bind does not repair knowledge for a note that
  // already has an owner, even when the owner is the same account.
  EXPECT_EQ(classification_account(store, "mine"), std::nullopt);
  // Autocommit is on only outside a transaction, so this shows that a bind with nothing to do
  // leaves none open.
  EXPECT_TRUE(store.connection().is_autocommit());
}

TEST_F(BindRemoteNote, AnUnownedNoteMovesWithItsKnowledgeAndProgress) {
  started_recording(store, "rec-one", std::nullopt);
  classify_on_device("rec-one");
  // These values are set so that a bind which reset the synchronisation columns would be noticed
  // below.
  store.connection().execute(
      "UPDATE notes SET sync_state = 'synced', server_rev = 4 WHERE id = 'rec-one'");
  const StoredNote before = *store.get_note("rec-one");

  store.bind_remote_note("rec-one", "acct-a");
  EXPECT_EQ(store.note_sync_owner("rec-one"), "acct-a");
  EXPECT_EQ(classification_account(store, "rec-one"), "acct-a");
  // Reading in the account's scope shows that the classification can be found there, beyond its
  // account column having changed.
  const knowledge::Classification moved = store.knowledge_get(account_scope("acct-a"), "rec-one");
  ASSERT_EQ(moved.people.size(), 1u);
  EXPECT_NE(moved.people[0].entity_id, "ent-p");  // the account's own copy of the person
  EXPECT_EQ(progress_account(store, "rec-one"), "acct-a");
  // Content and synchronisation columns are not the bind's business.
  EXPECT_EQ(store.get_note("rec-one")->note, before.note);
  EXPECT_EQ(store.note_sync_state("rec-one"), (NoteSyncState{"synced", 4}));
}

TEST_F(BindRemoteNote, ANoteRecordedForTheSameAccountKeepsItsAccountKnowledge) {
  // Here the progress and the classification are in the account's scope before the bind, so only
  // the note's owner has to change.
  started_recording(store, "rec-one", "acct-a");
  testing::put_classification(store, "acct-a", testing::classified("rec-one", 5000));
  store.bind_remote_note("rec-one", "acct-a");
  EXPECT_EQ(store.note_sync_owner("rec-one"), "acct-a");
  EXPECT_EQ(classification_account(store, "rec-one"), "acct-a");
  EXPECT_EQ(progress_account(store, "rec-one"), "acct-a");
  // This table links a source id to an account's copy of it. No rows means that the bind copied
  // nothing, as there was no device knowledge to move.
  EXPECT_EQ(count(store.connection(), "knowledge_scope_moves"), 0);
}

TEST_F(BindRemoteNote, ProgressAlreadyCarryingAnAccountKeepsIt) {
  started_recording(store, "rec-one", std::nullopt);
  // No WHERE is needed, as the fixture's store holds a single progress row. It makes the row's
  // account differ from the one that binds, so an overwrite would show.
  store.connection().execute("UPDATE recording_local_progress SET account = 'acct-old'");
  store.bind_remote_note("rec-one", "acct-a");
  EXPECT_EQ(progress_account(store, "rec-one"), "acct-old");
}

TEST_F(BindRemoteNote, RefusalsAndFailuresLeaveTheNoteUnowned) {
  struct Case {
    const char* label;
    std::function<void(Store&)> arrange;
    std::string message;
  };
  // Each case breaks a different part of the bind: the note's own meta in the first two, the copy
  // of a named person in the third and the progress update in the last. The expected text shows
  // that the bind failed for the arranged reason and not for another.
  const Case cases[] = {
      {"recorded for another account",
       [](Store& s) {
         s.connection().execute(
             "UPDATE notes SET meta = json_set(meta, '$.extra.recording_account', 'acct-b')");
       },
       "Query is not read-only"},
      {"meta that does not read",
       [](Store& s) { s.connection().execute("UPDATE notes SET meta = 'not json'"); },
       "Query is not read-only"},
      {"classification naming a person the device lacks",
       [](Store& s) { s.connection().execute("DELETE FROM knowledge_entities"); },
       "Query returned no rows"},
      {"progress update fails",
       [](Store& s) {
         // RAISE(ABORT) undoes just the failing statement and leaves an open transaction open, so
         // whatever the bind wrote before it must be rolled back by the bind itself. The temporary
         // trigger belongs to this connection and goes when it closes.
         s.connection().execute_batch(
             "CREATE TEMP TRIGGER refuse_progress BEFORE UPDATE ON recording_local_progress "
             "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
       },
       "injected failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store fresh = Store::open_in_memory();
    // The helpers work on the fixture's `store`, so the new database is swapped into it. The
    // previous case's database ends up in `fresh` and is closed at the end of the loop body.
    std::swap(store, fresh);
    // The person added by the constructor was in the database just swapped out, so each case adds
    // it again before a classification names it.
    store.knowledge_entity_upsert(kDevice, {"ent-p", EntityKind::Person, "Pat"}, 0);
    started_recording(store, "rec-one", std::nullopt);
    classify_on_device("rec-one");
    c.arrange(store);
    // The snapshot is taken after the arrangement because one case deletes rows itself; taken
    // earlier, it would blame the bind for that.
    const auto before = table_counts(store);

    EXPECT_EQ(error_of([&] { store.bind_remote_note("rec-one", "acct-a"); }).message(), c.message);
    EXPECT_EQ(table_counts(store), before);
    // The owner and account columns are read one by one because a half-finished move would change
    // them without changing any row count.
    EXPECT_EQ(store.note_sync_owner("rec-one"), std::nullopt);
    EXPECT_EQ(classification_account(store, "rec-one"), std::nullopt);
    EXPECT_EQ(progress_account(store, "rec-one"), std::nullopt);
    EXPECT_TRUE(store.connection().is_autocommit());
  }
}

// --- Purge ---

class PurgeAccount : public ::testing::Test {
 protected:
  void set_device_id(std::optional<std::string_view> id) {
    // An UPDATE adds no row, so this relies on the identity row being there already. nullopt
    // stores NULL, which is not the same as the empty id.
    store.connection().execute("UPDATE device_identity SET device_id = ?1", id);
  }
  std::string dictation(std::string_view device, std::int64_t rowid, std::string_view owner) {
    // The id joins device and history row: "dev-1" and 7 give "dictation-dev-1-7". An empty device
    // gives the old form "dictation-7", with one dash and no device.
    note::Note n = testing::text_note("dictation-" + std::string(device) +
                                      (device.empty() ? "" : "-") + std::to_string(rowid));
    // The purge goes by the origin as well as the id: a note with a matching id but another origin
    // does not take a history row with it.
    n.origin = note::Origin::Dictation;
    store.save_note_with_local_only(n, false, owner);
    return n.id;
  }
  bool note_exists(std::string_view id) { return store.get_note(id).has_value(); }
  bool history_exists(std::int64_t id) {
    return count(store.connection(), "history", "id = " + std::to_string(id)) == 1;
  }

  Store store = Store::open_in_memory();
};

TEST_F(PurgeAccount, AnAccountThatOwnsNothingStillLosesItsSwitches) {
  store.set_vault_consent("acct-a", true);
  store.set_lexicon_consent("acct-a", true);
  store.lexicon_claim("acct-a");
  store.set_vault_consent("acct-b", true);

  // The report stays empty although the vault and lexicon switches are removed, so an empty report
  // does not mean that nothing was written.
  EXPECT_EQ(store.purge_account("acct-a", false), PurgeReport{});
  EXPECT_EQ(count(store.connection(), "vault_accounts", "account = 'acct-a'"), 0);
  EXPECT_TRUE(store.vault_consent("acct-b"));
  EXPECT_FALSE(store.lexicon_consent("acct-a"));
  EXPECT_FALSE(store.lexicon_claim("acct-a"));  // the claim stays without the lexicon flag
  EXPECT_EQ(store.purge_account("acct-nobody", true), PurgeReport{});
}

TEST_F(PurgeAccount, RemovesTheAccountsDataAndKeepsEverythingElse) {
  set_device_id("dev-1");
  // Of these four rows only h_mine may go. It needs a dictation note of the purged account whose
  // id names both this device and the row. h_elsewhere has notes naming another device or none,
  // h_theirs has another owner, and h_plain is matched only by a note that is not a dictation.
  const std::int64_t h_mine = add_history(store, "mine", "en", "plain", 1);
  const std::int64_t h_elsewhere = add_history(store, "elsewhere", "en", "plain", 2);
  const std::int64_t h_theirs = add_history(store, "theirs", "en", "plain", 3);
  const std::int64_t h_plain = add_history(store, "no note", "en", "plain", 4);
  dictation("dev-1", h_mine, "acct-a");
  dictation("dev-9", h_elsewhere, "acct-a");  // made on another device
  dictation("", h_elsewhere, "acct-a");       // the old id form names no device
  dictation("dev-1", h_theirs, "acct-b");
  note::Note quick = testing::text_note("quick-a");
  store.save_note_with_local_only(quick, false, "acct-a");
  // Owned by the account but not a dictation: its id form does not matter.
  note::Note odd = testing::text_note("dictation-dev-1-" + std::to_string(h_plain));
  store.save_note_with_local_only(odd, false, "acct-a");
  // These two notes have no owner but were recorded for an account. The first must go with acct-a
  // and the second must stay.
  testing::save_unowned(store, testing::text_note("rec-less-a"), "acct-a");
  testing::save_unowned(store, testing::text_note("for-b"), "acct-b");
  testing::save_unowned(store, testing::text_note("device-note"));
  store.save_note_with_local_only(testing::text_note("owned-b"), false, "acct-b");
  testing::put_classification(store, std::nullopt, testing::classified("device-note"));
  testing::put_classification(store, "acct-b", testing::classified("owned-b"));

  // Both accounts get the same kinds of rows, so the checks below can ask for none of acct-a's and
  // exactly one of acct-b's in each table.
  for (const char* account : {"acct-a", "acct-b"}) {
    const knowledge::Scope scope = account_scope(account);
    store.knowledge_entity_upsert(scope, {"", EntityKind::Person, "P"}, 0);
    store.knowledge_field_upsert(
        scope, {.id = "", .name = "F", .kind = knowledge::FieldKind::Text, .options = {}}, 0);
    // The new view's id comes back in the result and is needed for the selection on the next line.
    const auto view = store.knowledge_view_upsert(scope, {.id = "", .name = "V", .filter = {}}, 0);
    store.knowledge_view_selection_set(scope, view.record.id);
    store.set_vault_consent(account, true);
  }
  // Device rows have a NULL account. They must survive, so a purge may not treat a missing account
  // as a match.
  store.knowledge_entity_upsert(kDevice, {"", EntityKind::Company, "C"}, 0);
  store.knowledge_view_upsert(kDevice, {.id = "", .name = "Device view", .filter = {}}, 0);
  // Both rows share one source and differ in account, so a purge that matched them by source would
  // also take acct-b's row.
  store.connection().execute(
      "INSERT INTO knowledge_scope_moves (kind, source_id, account, target_id) VALUES "
      "('entity', 'ent-src', 'acct-a', 'ent-a-copy'), ('entity', 'ent-src', 'acct-b', "
      "'ent-b-copy')");
  store.set_sync_cursor(500, 600);
  store.set_dictation_owner("acct-a");
  store.add_term("en", "Zembo", std::nullopt, std::nullopt, 1);
  store.add_snippet("en", "my sig", "Best", 1);
  store.set_lexicon_consent("acct-a", true);
  store.lexicon_claim("acct-a");
  store.set_setting("language", "en");
  const std::string device_id = store.ensure_device_id();

  const PurgeReport report = store.purge_account("acct-a", false);
  // The six notes are three dictations, "quick-a", the note with the odd id and the unowned
  // "rec-less-a". The one history row is h_mine, and the lexicon count is 0 because the flag is
  // false.
  EXPECT_EQ(report, (PurgeReport{.notes = 6, .history = 1, .lexicon = 0, .owner_cleared = true}));

  for (const std::string& id :
       {"dictation-dev-1-" + std::to_string(h_mine),
        "dictation-dev-9-" + std::to_string(h_elsewhere),
        "dictation-" + std::to_string(h_elsewhere), std::string("quick-a"),
        "dictation-dev-1-" + std::to_string(h_plain), std::string("rec-less-a")}) {
    EXPECT_FALSE(note_exists(id)) << id;
  }
  for (const char* id : {"for-b", "device-note", "owned-b"}) EXPECT_TRUE(note_exists(id)) << id;
  EXPECT_TRUE(note_exists("dictation-dev-1-" + std::to_string(h_theirs)));
  EXPECT_FALSE(history_exists(h_mine));
  EXPECT_TRUE(history_exists(h_elsewhere));
  EXPECT_TRUE(history_exists(h_theirs));
  EXPECT_TRUE(history_exists(h_plain));

  auto& db = store.connection();
  for (const char* table :
       {"knowledge_entities", "knowledge_fields", "knowledge_views", "knowledge_view_selection",
        "knowledge_scope_moves", "vault_accounts"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(db, table, "account = 'acct-a'"), 0);
    EXPECT_EQ(count(db, table, "account = 'acct-b'"), 1);
  }
  EXPECT_EQ(count(db, "knowledge_entities", "account IS NULL"), 1);
  EXPECT_EQ(count(db, "knowledge_views", "account IS NULL"), 1);
  // The two left are those of "device-note" and "owned-b".
  EXPECT_EQ(count(db, "knowledge_classifications"), 2);
  // The sync cursor, the settings and the device id belong to the installation and not to an
  // account, so they outlast the purge.
  EXPECT_EQ(store.sync_cursor(), 500);
  EXPECT_EQ(store.dictation_owner(), std::nullopt);
  EXPECT_EQ(store.get_setting("language"), "en");
  EXPECT_EQ(store.ensure_device_id(), device_id);
  // Without the lexicon flag: the dictionary, the snippets and the claim stay; the switch is off.
  EXPECT_TRUE(store.has_term("en", "Zembo"));
  EXPECT_TRUE(store.has_snippet("en", "my sig"));
  EXPECT_FALSE(store.lexicon_consent("acct-a"));
  EXPECT_FALSE(store.lexicon_claim("acct-a"));
}

TEST_F(PurgeAccount, WithoutAUsableDeviceIdNoHistoryGoes) {
  // An id that is missing and one that is empty must act alike: neither can show which history
  // rows were dictated on this device.
  for (const std::optional<std::string_view> device :
       {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    SCOPED_TRACE(device ? "empty" : "none");
    Store fresh = Store::open_in_memory();
    std::swap(store, fresh);
    set_device_id(device);
    const std::int64_t h = add_history(store, "text", "en", "plain", 1);
    // With an empty device id, "dictation--1" would be this device's form for row 1.
    dictation("", h, "acct-a");
    // The id is put together by hand because dictation() drops the second dash when the device is
    // empty.
    note::Note empty_device = testing::text_note("dictation--" + std::to_string(h));
    empty_device.origin = note::Origin::Dictation;
    store.save_note_with_local_only(empty_device, false, "acct-a");
    const PurgeReport report = store.purge_account("acct-a", false);
    // Both notes still go, since ownership alone decides that. Only the history row is spared.
    EXPECT_EQ(report.notes, 2u);
    EXPECT_EQ(report.history, 0u);
    EXPECT_TRUE(history_exists(h));
  }
}

TEST_F(PurgeAccount, ARecordingNoteGoesWithEverythingHangingOnIt) {
  note::Note rec = testing::recording_note("rec-a1", "agenda");
  // A transcript segment and a link are added so that the note's own side tables have rows for the
  // purge to remove.
  rec.transcript = {testing::segment(0, 10, "hello")};
  rec.links = {note::Link{note::Link::Project{"p"}}};
  testing::save_unowned(store, rec, "acct-a");
  const knowledge::Scope scope = account_scope("acct-a");
  testing::put_classification(store, "acct-a", testing::classified("rec-a1", 5));
  // The order matters: the resume starts the progress that the checkpoint and the diarization then
  // build on.
  store.recording_local_resume(scope, "rec-a1", 0, 1);
  store.recording_local_checkpoint(scope, "rec-a1", kAudioSha, 1, 0, 0,
                                   testing::window("rec-a1", 0, 32000, 32000, {"hi"}), 2);
  note::local_recording::DiarizationResult turns;
  turns.recording_id = "rec-a1";
  turns.audio_sha256 = kAudioSha;
  turns.source_version = "src-1";
  turns.algorithm_version = "dia/1";
  turns.model_version = "seg/1";
  turns.total_samples = 32000;
  turns.turns = {{0, 1000, "spk-1"}};
  // The recording id, audio hash and source version passed here agree with those inside `turns`.
  store.recording_local_diarization_apply(scope, "rec-a1", kAudioSha, 1, 1, "src-1", turns, 3);
  // The row is written directly with an empty JSON object, as the test depends on its presence and
  // not on its content.
  store.connection().execute(
      "INSERT INTO recording_local_summary_provenance (note_id, payload, updated_at) "
      "VALUES ('rec-a1', '{}', 4)");

  const char* const hanging[] = {"note_audio",
                                 "note_transcript",
                                 "note_links",
                                 "knowledge_classifications",
                                 "recording_local_progress",
                                 "recording_local_windows",
                                 "recording_local_segments",
                                 "recording_local_summary_provenance",
                                 "recording_local_diarization",
                                 "recording_local_diarization_turns"};
  // Each table must hold a row first, or finding none after the purge would prove nothing. Whole
  // tables can be counted because "rec-a1" is the only note in the store.
  for (const char* table : hanging) {
    ASSERT_GT(count(store.connection(), table), 0) << table;
  }
  EXPECT_EQ(store.purge_account("acct-a", false).notes, 1u);  // cascaded rows are not counted
  for (const char* table : hanging) EXPECT_EQ(count(store.connection(), table), 0) << table;
}

TEST_F(PurgeAccount, OnlyATextRecordingAccountTiesAnUnownedNote) {
  // Only the first meta ties its note to acct-a. The others have a trailing space, an array
  // instead of text, another key, the name outside `extra`, and text that is not JSON. The last
  // must be passed over and not make the purge fail, although SQLite's JSON functions raise an
  // error on malformed input.
  const char* const metas[] = {
      R"({"extra":{"recording_account":"acct-a"}})",
      R"({"extra":{"recording_account":"acct-a "}})",
      R"({"extra":{"recording_account":["acct-a"]}})",
      R"({"extra":{"other":"acct-a"}})",
      R"({"app":"acct-a"})",
      "not json at all",
  };
  int n = 0;
  for (const char* meta : metas) {
    const std::string id = "n" + std::to_string(n++);
    testing::save_unowned(store, testing::text_note(id));
    // The parameters are numbered, so the id is bound first although it comes last in the
    // statement.
    store.connection().execute("UPDATE notes SET meta = ?2 WHERE id = ?1", id, meta);
  }
  EXPECT_EQ(store.purge_account("acct-a", false).notes, 1u);
  EXPECT_FALSE(note_exists("n0"));
  // Six notes were saved as n0 to n5 and only n0 matched, which leaves five.
  EXPECT_EQ(count(store.connection(), "notes"), 5);
}

TEST_F(PurgeAccount, TheLexiconFlagEmptiesDictionaryAndSnippetsAndEndsEveryClaim) {
  struct Case {
    const char* label;
    const char* holder;  // the account holding the claim before the purge
  };
  const Case cases[] = {{"purged account holds it", "acct-a"}, {"another holds it", "acct-b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store fresh = Store::open_in_memory();
    std::swap(store, fresh);
    store.add_term("en", "Zembo", std::nullopt, std::nullopt, 1);
    store.add_term("ko", "젬보", std::nullopt, std::nullopt, 1);
    // A removed term keeps its row, and the purge must delete that row too. It is part of the
    // lexicon count of 4: two live terms, this one and one snippet.
    store.remove_term(store.add_term("en", "gone", std::nullopt, std::nullopt, 1), 2);
    store.add_snippet("*", "my sig", "Best", 1);
    store.set_lexicon_consent("acct-a", true);
    store.set_lexicon_consent("acct-b", true);
    // Both accounts have agreed to the lexicon by now, so the two cases differ only in who holds
    // the claim.
    store.lexicon_claim(c.holder);

    const PurgeReport report = store.purge_account("acct-a", true);
    EXPECT_EQ(report, (PurgeReport{.lexicon = 4}));
    EXPECT_EQ(count(store.connection(), "personal_dictionary"), 0);
    EXPECT_EQ(count(store.connection(), "snippets"), 0);
    EXPECT_EQ(count(store.connection(), "lexicon_accounts", "account = 'acct-a'"), 0);
    // No account may keep a claim on a lexicon that is now empty, so acct-b loses its claim as
    // well. Its consent is a separate switch and stays on.
    EXPECT_EQ(count(store.connection(), "lexicon_accounts", "claimed = 1"), 0);
    EXPECT_TRUE(store.lexicon_consent("acct-b"));
  }
}

TEST_F(PurgeAccount, TheDictationOwnerGoesOnlyWhenItIsThisAccount) {
  store.set_dictation_owner("acct-b");
  // Purging acct-a must not clear an owner that names acct-b; the second purge, for the owner
  // itself, does.
  EXPECT_FALSE(store.purge_account("acct-a", false).owner_cleared);
  EXPECT_EQ(store.dictation_owner(), "acct-b");
  EXPECT_TRUE(store.purge_account("acct-b", false).owner_cleared);
  EXPECT_EQ(store.dictation_owner(), std::nullopt);
}

TEST_F(PurgeAccount, AFailurePartWayLeavesTheDatabaseAsItWas) {
  set_device_id("dev-1");
  const std::int64_t h = add_history(store, "mine", "en", "plain", 1);
  dictation("dev-1", h, "acct-a");
  testing::save_unowned(store, testing::recording_note("rec-a1"), "acct-a");
  store.knowledge_entity_upsert(account_scope("acct-a"), {"", EntityKind::Person, "P"}, 0);
  store.set_vault_consent("acct-a", true);
  store.set_lexicon_consent("acct-a", true);
  store.lexicon_claim("acct-a");
  store.set_dictation_owner("acct-a");
  store.add_term("en", "Zembo", std::nullopt, std::nullopt, 1);
  store.add_snippet("en", "my sig", "Best", 1);
  // History, notes and knowledge are gone by the time the lexicon rows are deleted.
  store.connection().execute_batch(
      "CREATE TEMP TRIGGER refuse_snippet_delete BEFORE DELETE ON snippets "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  // The counts include the history, note and knowledge rows that the purge deletes before it
  // reaches the snippets, so equal counts afterwards mean that those deletions were rolled back.
  const auto before = table_counts(store);

  EXPECT_EQ(error_of([&] { store.purge_account("acct-a", true); }).message(), "injected failure");
  EXPECT_EQ(table_counts(store), before);
  // The owner and the two switches could be cleared by an UPDATE that changes no row count, so
  // they are checked by value.
  EXPECT_EQ(store.dictation_owner(), "acct-a");
  EXPECT_TRUE(store.vault_consent("acct-a"));
  EXPECT_TRUE(store.lexicon_consent("acct-a"));
  EXPECT_TRUE(store.connection().is_autocommit());

  store.connection().execute_batch("DROP TRIGGER refuse_snippet_delete");
  // With the trigger gone the same call succeeds and reports everything: the dictation and the
  // recording note, one history row, one term plus one snippet, and the owner. Had the failed call
  // removed any of these, the numbers would be lower.
  EXPECT_EQ(store.purge_account("acct-a", true),
            (PurgeReport{.notes = 2, .history = 1, .lexicon = 2, .owner_cleared = true}));
}

}  // namespace
}  // namespace quendrile::storage
