// The list indexes created on open: a file without them gains them with its schema version
// unchanged, and SQLite answers the note, synchronisation, dictionary and history lists from
// indexes without sorting the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/note_support.h"
#include "core/storage/tests/statement_log.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::list_notes;
using testing::search_notes;
using testing::text_note;

// EXISTS yields one row in either case, so a missing index reads as false and not as an empty
// result.
bool has_index(sqlite::Connection& db, const char* name) {
  return db.query_value<bool>(
      "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1)", name);
}

// Looks for a plain substring in each line of a query plan, so the text needs to be distinctive
// enough not to occur inside another index name.
bool mentions(const std::vector<std::string>& plan, std::string_view text) {
  return std::any_of(plan.begin(), plan.end(),
                     [&](const std::string& line) { return line.find(text) != line.npos; });
}

TEST(ListIndexes, AFileWithoutThemGainsThemOnOpenAtTheSameVersion) {
  testing::TempFolder folder;
  const std::string path = folder.path("quendrile.db");
  // The file already has the current version, so no upgrade from an older version can be what adds
  // the indexes.
  testing::build_file_at(path, kSchemaVersion);
  {
    // The inner scope closes this connection before the store opens the same file.
    sqlite::Connection old = testing::raw_connection(path);
    // Confirms the starting point. If the built file had the index already, finding it later would
    // prove nothing.
    EXPECT_FALSE(has_index(old, "idx_notes_list"));
    // This row is written before the index exists, and the list below must still find it.
    old.execute(
        "INSERT INTO notes (id, schema, origin, text, fields, meta, tags, created_at, "
        "updated_at, sync_state) VALUES ('old', 1, 'quicknote', 'from before', '{}', '{}', "
        "'[]', 5, 5, 'pending')");
  }

  Store store = Store::open(path);
  EXPECT_EQ(store.schema_version(), kSchemaVersion);
  EXPECT_TRUE(has_index(store.connection(), "idx_notes_list"));
  EXPECT_TRUE(has_index(store.connection(), "idx_notes_owner_list"));
  store.save_note(text_note("new", "after", 6));
  std::vector<std::string> ids;
  for (const NoteSummary& s : list_notes(store, 10)) ids.push_back(s.id);
  // The note at 6 comes before the one at 5, and both are listed, so the new index also covers the
  // older row.
  EXPECT_EQ(ids, (std::vector<std::string>{"new", "old"}));

  // Opening again finds them in place.
  Store again = Store::open(path);
  // Creating the indexes has to accept that they exist, here while the first store still has the
  // file open.
  EXPECT_EQ(list_notes(again, 10).size(), 2u);
}

TEST(ListIndexes, NoteListsReadInIndexOrderWithoutSorting) {
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  for (int i = 0; i < 6; ++i) {
    // The integer division gives the times 100, 100, 101, 101, 102 and 102. Each is shared by two
    // notes, so the time alone does not settle the order.
    note::Note n = text_note("n" + std::to_string(i), "word " + std::to_string(i), 100 + i / 2);
    // n0, n2 and n4 belong to the account, and the other three have no owner.
    if (i % 2 == 0) {
      store.save_owned_note(n, "acct", false);
    } else {
      store.save_note(n);
    }
  }
  // Points at n3, one of the two notes at 101, so the page boundary falls on a shared time.
  const NoteCursor cursor{101, "n3"};
  NoteFilter after;
  after.before = cursor;
  NoteFilter owned;
  owned.account = "acct";
  // Copied before the cursor is set, which leaves the plain account filter for the first page.
  NoteFilter owned_after = owned;
  owned_after.before = cursor;

  struct Case {
    const char* label;
    std::function<std::vector<NoteSummary>(Store&)> list;
    const char* index;
  };
  // Searches are expected on the same index as plain lists: the notes are read in list order and
  // tested for the word on the way, so no sort is needed afterwards.
  const Case cases[] = {
      {"first page", [](Store& s) { return list_notes(s, 2); }, "idx_notes_list"},
      {"keyset page", [&](Store& s) { return s.list_notes_filtered(2, after); }, "idx_notes_list"},
      {"search", [](Store& s) { return search_notes(s, "word", 2); }, "idx_notes_list"},
      {"search page", [&](Store& s) { return s.search_notes_filtered("word", 2, after); },
       "idx_notes_list"},
      {"account", [&](Store& s) { return s.list_notes_filtered(2, owned); },
       "idx_notes_owner_list"},
      {"account page", [&](Store& s) { return s.list_notes_filtered(2, owned_after); },
       "idx_notes_owner_list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Attached before the list runs, so that the plan is made for the SQL the store really sends
    // and not for a copy kept in the test.
    testing::StatementLog log(store.connection());
    ASSERT_FALSE(c.list(store).empty());
    const std::string sql = log.last_starting_with("SELECT id, origin, title");
    // Stops the case if no statement begins this way, for example after the selected columns were
    // reordered, instead of explaining an empty text.
    ASSERT_FALSE(sql.empty());
    const std::vector<std::string> plan = testing::query_plan(store.connection(), sql);
    EXPECT_TRUE(mentions(plan, c.index)) << ::testing::PrintToString(plan);
    // SQLite puts these words in a plan when it has to sort rows itself. Naming the index is not
    // enough, since a query can use one to filter and still sort.
    EXPECT_FALSE(mentions(plan, "TEMP B-TREE")) << ::testing::PrintToString(plan);
  }
}

TEST(ListIndexes, SyncAndDictionaryListsReadInIndexOrder) {
  // No rows are added. The lists may come back empty, because only the statements and their plans
  // are examined.
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  struct Case {
    const char* label;
    std::function<void(Store&)> list;
    const char* statement;  // how the statement begins
    const char* index;
  };
  // The first two statements begin alike and part only after 'pending', so their prefixes run on
  // to ORDER BY and to AND sync_owner to tell them apart.
  const Case cases[] = {
      {"pending notes", [](Store& s) { s.pending_note_ids(10); },
       "SELECT id FROM notes WHERE sync_state = 'pending' ORDER BY", "idx_notes_pending_order"},
      {"pending notes of an account", [](Store& s) { s.pending_account_notes("acct", 10); },
       "SELECT id FROM notes WHERE sync_state = 'pending' AND sync_owner",
       "idx_notes_owner_pending_order"},
      {"conflicts", [](Store& s) { s.conflicted_note_ids(); },
       "SELECT id FROM notes WHERE sync_state = 'conflict'", "idx_notes_conflict_order"},
      {"audio waiting for upload", [](Store& s) { s.pending_audio(10); }, "SELECT a.note_id",
       "idx_audio_pending_order"},
      {"known spellings", [](Store& s) { s.term_spellings_including_removed(); },
       "SELECT term FROM personal_dictionary", "idx_dict_term"},
      {"history", [](Store& s) { s.list_history(10); }, "SELECT id, text, raw",
       "idx_history_created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::StatementLog log(store.connection());
    c.list(store);
    // Takes the last match, since a list call may run other statements too.
    const std::string sql = log.last_starting_with(c.statement);
    ASSERT_FALSE(sql.empty());
    const std::vector<std::string> plan = testing::query_plan(store.connection(), sql);
    EXPECT_TRUE(mentions(plan, c.index)) << ::testing::PrintToString(plan);
    EXPECT_FALSE(mentions(plan, "TEMP B-TREE")) << ::testing::PrintToString(plan);
  }
}

}  // namespace
}  // namespace quendrile::storage
