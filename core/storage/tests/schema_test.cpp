/*
 * Checks the rules that the database schema enforces by itself, by running raw SQL on the
 * connection of a fresh in-memory store. One test runs statements that have to fail and compares
 * the error text, another runs their permitted neighbours, so that a constraint is neither missing
 * nor too strict. The cascade tests fill parent and child tables, delete the parent and count what
 * is left. Since the SQL goes past the store's methods, a passing case shows that the table
 * definition holds the rule.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::count;
using testing::error_of;
using ::testing::HasSubstr;

// Runs each statement against a store with a small set of seed rows and expects a database error
// of the right sort. The message part matters: it shows that the intended constraint stopped the
// write and not some other mistake in the statement.
TEST(Constraints, RefusedWrites) {
  struct Case {
    const char* sql;
    const char* message_part;
  };
  // An UPDATE can break a CHECK only if it touches a row, so the dictation_owner cases also rely
  // on a new store already holding one; likewise device_identity already has id 1. In SQLite's
  // printf, '%.257c' repeats the character 257 times, one more than the accepted length. The turn
  // from 5 to 5 shows that a turn may not be empty, and the second knowledge_scope_moves case that
  // a target id is taken across kinds: 'field' cannot reuse the 't' of 'entity'.
  const Case cases[] = {
      {"INSERT INTO history (text, lang, mode, created_at) VALUES ('a', 'en', 'm', 'soon')",
       "cannot store TEXT value in INTEGER column history.created_at"},
      {"INSERT INTO models VALUES ('m', '1', 'c', 'big', 1)", "cannot store TEXT value"},
      {"INSERT INTO device_identity VALUES (1, 'x')", "UNIQUE constraint failed"},
      {"INSERT INTO device_identity VALUES (2, 'x')", "CHECK constraint failed"},
      {"UPDATE dictation_owner SET account = ''", "CHECK constraint failed"},
      {"UPDATE dictation_owner SET account = printf('%.257c', 'a')", "CHECK constraint failed"},
      {"INSERT INTO notes (id, schema, origin, created_at, updated_at, sync_state) "
       "VALUES ('n2', 1, 'dictation', 1, 1, 'deleted')",
       "CHECK constraint failed"},
      {"INSERT INTO knowledge_entities (id, kind, name, revision) VALUES ('e', 'team', 'n', 1)",
       "CHECK constraint failed"},
      {"INSERT INTO knowledge_entities (id, kind, name, revision) VALUES ('e', 'person', 'n', 0)",
       "CHECK constraint failed"},
      {"INSERT INTO vault_accounts (account, enabled) VALUES ('a', 2)", "CHECK constraint failed"},
      {"INSERT INTO lexicon_accounts (account, claimed) VALUES ('a', 1), ('b', 1)",
       "UNIQUE constraint failed: lexicon_accounts.claimed"},
      {"INSERT INTO personal_dictionary (lang, term, created_at) VALUES ('en', 't', 1), "
       "('en', 't', 2)",
       "UNIQUE constraint failed: personal_dictionary.lang, personal_dictionary.term"},
      {"INSERT INTO note_audio (note_id, idx, key, sha256, bytes, t0_ms, duration_ms, codec) "
       "VALUES ('missing', 0, 'k', 's', 1, 0, 1, 'aac')",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO sync_cursor (id) VALUES (1)", "CHECK constraint failed"},
      {"INSERT INTO knowledge_fields (id, name, kind, revision) VALUES ('f', 'n', 'url', 1)",
       "CHECK constraint failed"},
      {"INSERT INTO knowledge_fields (id, name, kind, revision, archived) "
       "VALUES ('f', 'n', 'text', 1, 2)",
       "CHECK constraint failed"},
      {"INSERT INTO knowledge_views (id, name, filter, revision, deleted) "
       "VALUES ('v', 'n', '{}', 1, 2)",
       "CHECK constraint failed"},
      {"INSERT INTO knowledge_classifications (note_id, revision, payload) VALUES ('n', 0, '{}')",
       "CHECK constraint failed"},
      {"INSERT INTO knowledge_scope_moves VALUES ('view', 's2', 'acct', 't2')",
       "CHECK constraint failed"},
      {"INSERT INTO knowledge_scope_moves VALUES ('field', 's2', 'acct', 't')",
       "UNIQUE constraint failed: knowledge_scope_moves.target_id"},
      {"UPDATE recording_local_progress SET generation = 0", "CHECK constraint failed"},
      {"UPDATE recording_local_progress SET revision = -1", "CHECK constraint failed"},
      {"UPDATE recording_local_progress SET next_sample = -1", "CHECK constraint failed"},
      {"UPDATE recording_local_progress SET total_samples = -1", "CHECK constraint failed"},
      {"UPDATE recording_local_progress SET cancelled = 2", "CHECK constraint failed"},
      {"UPDATE recording_local_diarization SET total_samples = 0", "CHECK constraint failed"},
      {"UPDATE recording_local_diarization SET applied_revision = 0", "CHECK constraint failed"},
      {"INSERT INTO recording_local_diarization_turns VALUES ('n', 0, 5, 5, 'spk-1')",
       "CHECK constraint failed"},
      {"INSERT INTO recording_local_diarization_turns VALUES ('n', 0, -1, 5, 'spk-1')",
       "CHECK constraint failed"},
      {"INSERT INTO recording_local_segments VALUES ('n', 's2', 0, 0, 10, 'hi', 'en')",
       "UNIQUE constraint failed: recording_local_segments.note_id, recording_local_segments.seq"},
      {"INSERT INTO lexicon_accounts (account, enabled) VALUES ('a', 2)",
       "CHECK constraint failed"},
  };
  for (const Case& c : cases) {
    // The statement itself names the failing case, since the cases carry no name.
    SCOPED_TRACE(c.sql);
    // A new store per case keeps the seed inserts below from colliding with rows of the previous
    // round.
    Store store = Store::open_in_memory();
    // One row in each table that the updates above work on.
    store.connection().execute_batch(R"sql(
      INSERT INTO notes (id, schema, origin, created_at, updated_at) VALUES ('n', 1, 'meeting', 1, 1);
      INSERT INTO recording_local_progress (note_id, audio_sha256, generation, revision,
        original_content_sha256, updated_at) VALUES ('n', 'a', 1, 0, 'o', 1);
      INSERT INTO recording_local_segments VALUES ('n', 's1', 0, 0, 10, 'hi', 'en');
      INSERT INTO recording_local_diarization VALUES ('n', 'r', 'a', 's', 'al', 'm', 16000, 1, 1);
      INSERT INTO knowledge_scope_moves VALUES ('entity', 's', 'acct', 't');
    )sql");
    // Only this statement may fail. The seed batch runs outside error_of, so an error there is not
    // mistaken for the expected one.
    StoreError error = error_of([&] { store.connection().execute(c.sql); });
    EXPECT_EQ(error.kind(), StoreError::Kind::Database);
    // Compares a part only, because the expected entries range from a bare constraint type to the
    // full column list.
    EXPECT_THAT(error.message(), HasSubstr(c.message_part));
  }
}

// The permitted side of rules tested above; these statements share one store, so each works on
// tables the others leave alone.
TEST(Constraints, AcceptedWrites) {
  Store store = Store::open_in_memory();
  sqlite::Connection& db = store.connection();
  // 256 characters is the longest account accepted; 257 is refused above.
  EXPECT_NO_THROW(db.execute("UPDATE dictation_owner SET account = printf('%.256c', 'a')"));
  // Uniqueness of claimed binds only the claimed accounts: two rows with 0 may stand beside one
  // with 1, while two with 1 are refused.
  EXPECT_NO_THROW(
      db.execute("INSERT INTO lexicon_accounts (account, claimed) VALUES ('a', 0), ('b', 0), "
                 "('c', 1)"));
  // The key is language and term together, compared with case: 't' may exist in both 'en' and
  // 'ko', and 'T' is a different term from 't'.
  EXPECT_NO_THROW(
      db.execute("INSERT INTO personal_dictionary (lang, term, created_at) VALUES ('en', 't', 1), "
                 "('ko', 't', 1), ('en', 'T', 1)"));
}

// Deletes one of two notes with a single statement and checks that its dependent rows go with it,
// without the caller clearing any table.
TEST(Cascades, DeletingANoteRemovesEverythingHangingOffIt) {
  Store store = Store::open_in_memory();
  sqlite::Connection& db = store.connection();
  // Each table checked below gets a row for "rec-1", as an empty table would pass without proving
  // anything. "keep" gets a classification of its own to show that the delete does not reach other
  // notes.
  db.execute_batch(R"sql(
    INSERT INTO notes (id, schema, origin, created_at, updated_at) VALUES ('rec-1', 1, 'meeting', 1, 1);
    INSERT INTO notes (id, schema, origin, created_at, updated_at) VALUES ('keep', 1, 'meeting', 1, 1);
    INSERT INTO note_audio (note_id, idx, key, sha256, bytes, t0_ms, duration_ms, codec)
      VALUES ('rec-1', 0, 'k', 's', 1, 0, 1, 'aac');
    INSERT INTO note_transcript (note_id, idx, t0_ms, t1_ms, text, lang) VALUES ('rec-1', 0, 0, 1, 't', 'en');
    INSERT INTO note_links (note_id, idx, kind, payload) VALUES ('rec-1', 0, 'project', '{}');
    INSERT INTO knowledge_classifications (note_id, revision, payload) VALUES ('rec-1', 1, '{}');
    INSERT INTO knowledge_classifications (note_id, revision, payload) VALUES ('keep', 1, '{}');
    INSERT INTO recording_local_progress (note_id, audio_sha256, generation, revision,
      original_content_sha256, updated_at) VALUES ('rec-1', 'a', 1, 0, 'o', 1);
    INSERT INTO recording_local_windows VALUES ('rec-1', 0, 16000, 'r');
    INSERT INTO recording_local_segments VALUES ('rec-1', 's1', 0, 0, 10, 'hi', 'en');
    INSERT INTO recording_local_summary_provenance VALUES ('rec-1', '{}', 1);
    INSERT INTO recording_local_diarization VALUES ('rec-1', 'r', 'a', 's', 'al', 'm', 16000, 1, 1);
    INSERT INTO recording_local_diarization_turns VALUES ('rec-1', 0, 0, 10, 'spk-1');
  )sql");
  db.execute("DELETE FROM notes WHERE id = ?1", "rec-1");
  // A new table whose rows belong to a note needs an insert in the batch above and its name in
  // this list.
  for (const char* table :
       {"note_audio", "note_transcript", "note_links", "recording_local_progress",
        "recording_local_windows", "recording_local_segments", "recording_local_summary_provenance",
        "recording_local_diarization", "recording_local_diarization_turns"}) {
    // Prints the table name on failure, as the count alone would not tell which cascade is
    // missing.
    EXPECT_EQ(count(db, table), 0) << table;
  }
  // There were two classifications, one per note. One left means that the row of "rec-1" went and
  // the row of "keep" stayed; 0 would mean that the delete reached too far.
  EXPECT_EQ(count(db, "knowledge_classifications"), 1);
  EXPECT_EQ(count(db, "notes"), 1);
}

TEST(Cascades, DeletingAViewRemovesItsSelection) {
  Store store = Store::open_in_memory();
  sqlite::Connection& db = store.connection();
  // The batch inserts the view before the selection that refers to it, then deletes all views. The
  // selection row is never deleted directly, so only the cascade can empty its table.
  db.execute_batch(
      "INSERT INTO knowledge_views (id, name, filter, revision) VALUES ('view-1', 'v', '{}', 1);"
      "INSERT INTO knowledge_view_selection (scope_key, view_id) VALUES ('device', 'view-1');"
      "DELETE FROM knowledge_views;");
  EXPECT_EQ(count(db, "knowledge_view_selection"), 0);
}

}  // namespace
}  // namespace quendrile::storage
