/*
 * Opens SQLite stores from many starting points (no file, an older, unversioned or newer file, a
 * locked or broken one) and checks the schema version, tables, settings and file modes that
 * result. Where build_file_at or raw_connection prepares a file, that connection is closed before
 * Store::open migrates it. names_of, columns_of and settings_of then read the outcome straight
 * from SQLite, to be compared with kTables, kSeeds or column lists. A script that adds a table
 * therefore means changing the expected version 19, kTables and the count of 26 together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::build_file_at;
using testing::count;
using ::testing::ElementsAre;
using testing::error_of;
using testing::has_table;
using ::testing::HasSubstr;
using testing::raw_connection;
using ::testing::StartsWith;
using testing::TempFolder;

// Compared as a whole with sqlite_master, so an extra table in the file fails the tests just as a
// missing one does.
const std::set<std::string> kTables = {
    "settings",
    "personal_dictionary",
    "device_identity",
    "history",
    "models",
    "notes",
    "note_audio",
    "note_transcript",
    "note_links",
    "sync_cursor",
    "snippets",
    "vault_accounts",
    "dictation_owner",
    "knowledge_classifications",
    "knowledge_entities",
    "knowledge_fields",
    "knowledge_views",
    "knowledge_view_selection",
    "knowledge_scope_moves",
    "recording_local_progress",
    "recording_local_windows",
    "recording_local_segments",
    "recording_local_summary_provenance",
    "recording_local_diarization",
    "recording_local_diarization_turns",
    "lexicon_accounts",
};

// Takes "table" or "index" as type. Names starting with sqlite_ belong to SQLite itself, such as
// the automatic indexes behind UNIQUE and PRIMARY KEY, and are left out. The query has no ORDER
// BY; returning a set makes the comparison independent of row order.
std::set<std::string> names_of(sqlite::Connection& db, const char* type) {
  auto names = db.query_list(
      "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%'",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, type);
  return {names.begin(), names.end()};
}

std::vector<std::string> columns_of(sqlite::Connection& db, const std::string& table) {
  return db.query_list(
      "SELECT name FROM pragma_table_info(?1) ORDER BY cid",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, table);
}

// Ordering by rowid gives the order in which the rows were inserted, so a comparison with its
// result checks the sequence of the seeds as well as their values.
std::vector<std::pair<std::string, std::string>> settings_of(sqlite::Connection& db) {
  return db.query_list("SELECT key, value FROM settings ORDER BY rowid",
                       [](const sqlite::Statement& row) {
                         return std::pair(row.get<std::string>(0), row.get<std::string>(1));
                       });
}

using Settings = std::vector<std::pair<std::string, std::string>>;
// The order matters here: settings_of returns a vector, and moving an entry breaks the comparisons
// even when the stored pairs are the same.
const Settings kSeeds = {
    {"cloud_dictation", "true"}, {"history_retention", "30d"}, {"first_run_pending", "true"}};

TEST(NewFile, EndsAtTheLatestSchemaWithTablesSingletonsAndSeeds) {
  TempFolder folder;
  // Neither data nor nested exists in the fresh folder, so open has to create both before SQLite
  // can create the file.
  Store store = Store::open(folder.path("data/nested/quendrile.db"));
  sqlite::Connection& db = store.connection();

  EXPECT_EQ(store.schema_version(), 19);
  EXPECT_EQ(names_of(db, "table"), kTables);
  EXPECT_EQ(kTables.size(), 26u);
  EXPECT_EQ(names_of(db, "index"),
            (std::set<std::string>{
                "idx_dict_lang", "idx_history_created", "idx_notes_updated", "idx_notes_origin",
                "idx_notes_pending", "idx_audio_pending", "idx_links_kind", "idx_snippets_lang",
                "idx_notes_sync_owner", "knowledge_class_scope_date", "knowledge_entity_scope",
                "knowledge_field_scope", "knowledge_view_scope", "idx_lexicon_accounts_one_claim",
                // created on open, outside the numbered migrations
                "idx_notes_list", "idx_notes_owner_list", "idx_notes_pending_order",
                "idx_notes_owner_pending_order", "idx_notes_conflict_order",
                "idx_audio_pending_order", "idx_dict_term"}));
  // Every table is strict.
  EXPECT_EQ(db.query_value<std::int64_t>(
                "SELECT COUNT(*) FROM pragma_table_list WHERE schema = 'main' AND strict = 1 "
                "AND name NOT LIKE 'sqlite_%'"),
            26);

  // Singleton tables are checked by two counts: one for the row with its expected starting values,
  // one for the table as a whole. Both being 1 means that this row is there and no other.
  // device_id is still NULL, since opening a store without old notes does not assign one.
  EXPECT_EQ(db.query_value<std::int64_t>(
                "SELECT COUNT(*) FROM device_identity WHERE id = 1 AND device_id IS NULL"),
            1);
  EXPECT_EQ(count(db, "device_identity"), 1);
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT COUNT(*) FROM sync_cursor WHERE id = 0 AND "
                                         "pulled_until = 0 AND last_run_at IS NULL"),
            1);
  EXPECT_EQ(count(db, "sync_cursor"), 1);
  EXPECT_EQ(count(db, "dictation_owner", "id = 0 AND account IS NULL"), 1);
  EXPECT_EQ(count(db, "dictation_owner"), 1);
  EXPECT_EQ(settings_of(db), kSeeds);
}

// Columns that later scripts add stand at the end: personal_dictionary gets updated_at and
// deleted_at after replaces, and history gets raw after created_at. A script that rebuilt a table
// in another order would fail here even if no column was lost.
TEST(NewFile, ColumnOrderOfWidenedTables) {
  Store store = Store::open_in_memory();
  sqlite::Connection& db = store.connection();
  EXPECT_THAT(columns_of(db, "personal_dictionary"),
              ElementsAre("id", "lang", "term", "reading", "created_at", "replaces", "updated_at",
                          "deleted_at"));
  EXPECT_THAT(columns_of(db, "history"),
              ElementsAre("id", "text", "lang", "mode", "created_at", "raw"));
  EXPECT_THAT(columns_of(db, "notes"),
              ElementsAre("id", "schema", "origin", "title", "text", "fields", "meta", "tags",
                          "created_at", "updated_at", "deleted_at", "sync_state", "server_rev",
                          "conflict_remote", "conflict_rev", "sync_owner"));
  EXPECT_THAT(columns_of(db, "snippets"),
              ElementsAre("id", "lang", "trigger", "body", "fired_count", "last_fired_at",
                          "created_at", "updated_at", "deleted_at"));
}

TEST(NewFile, FolderAndFileArePrivate) {
  TempFolder folder;
  const std::string path = folder.path("a/b/quendrile.db");
  {
    // The WAL file has to be examined while the store is open, because SQLite normally deletes it
    // when the last connection closes. The inner scope then closes the store before the main file
    // is looked at.
    Store store = Store::open(path);
    store.set_setting("x", "y");  // makes SQLite write the WAL file
    struct stat wal {};
    ASSERT_EQ(stat((path + "-wal").c_str(), &wal), 0);
    // st_mode also holds the file type; the mask leaves the nine permission bits. 0600 means that
    // only the owner may read and write.
    EXPECT_EQ(wal.st_mode & 0777, 0600u);
  }
  struct stat info {};
  ASSERT_EQ(stat(folder.path("a").c_str(), &info), 0);
  // Both created levels are checked, a and a/b, since a mode set on the innermost folder alone
  // would leave the outer one open to other users.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(folder.path("a/b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The temporary root existed before and keeps its own mode.
  ASSERT_EQ(stat(folder.root().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);  // mkdtemp's mode, untouched
}

// A new in-memory database has user_version 0, just as a new file has, so it goes through the same
// scripts and gets the same seeds.
TEST(NewFile, InMemoryStoreIsMigratedAndSeeded) {
  Store store = Store::open_in_memory();
  EXPECT_EQ(store.schema_version(), 19);
  EXPECT_EQ(settings_of(store.connection()), kSeeds);
}

TEST(Reopen, RunsNoScriptAndWritesNoSeed) {
  TempFolder folder;
  const std::string path = folder.path("q.db");
  {
    Store store = Store::open(path);
    store.set_setting("history_retention", "7d");
    // Deleting a seeded key is what exposes a second seeding: if the seeds were written again on
    // reopening, first_run_pending would come back. The changed history_retention shows in the
    // same way that stored values are not reset to 30d.
    store.connection().execute("DELETE FROM settings WHERE key = 'first_run_pending'");
  }
  Store store = Store::open(path);
  store.migrate();  // the bridge runs a second migration after opening
  EXPECT_EQ(store.schema_version(), 19);
  EXPECT_EQ(settings_of(store.connection()),
            (Settings{{"cloud_dictation", "true"}, {"history_retention", "7d"}}));
}

TEST(OlderFile, FromVersionTwelveGainsOnlyLaterScriptsAndNoSeeds) {
  TempFolder folder;
  const std::string path = folder.path("q.db");
  // Version 12 is the last one before personal_dictionary and snippets have updated_at and
  // deleted_at, so the rows inserted below lack both and the migration must fill them.
  build_file_at(path, 12);
  {
    sqlite::Connection db = raw_connection(path);
    db.execute_batch(
        "INSERT INTO personal_dictionary (lang, term, created_at) VALUES ('en', 'Quendrile', 100);"
        "INSERT INTO personal_dictionary (lang, term, created_at) VALUES ('ko', 'Zembo', 150);"
        "INSERT INTO snippets (lang, \"trigger\", body, created_at) VALUES ('*', 'sig', 'B', 200);"
        "INSERT INTO history (text, lang, mode, created_at) VALUES ('old', 'en', 'verbatim', 5);");
  }
  Store store = Store::open(path);
  sqlite::Connection& db = store.connection();
  EXPECT_EQ(store.schema_version(), 19);
  EXPECT_EQ(names_of(db, "table"), kTables);
  // Seeds depend on the stored version being 0, not on the settings table being empty. Here the
  // table is empty and the version 12, so it stays empty.
  EXPECT_TRUE(settings_of(db).empty());
  // The two dictionary rows have different creation times, 100 and 150. Both match only if
  // updated_at was copied row by row; one shared default or the current time would fail.
  EXPECT_EQ(count(db, "personal_dictionary", "updated_at = created_at AND deleted_at IS NULL"), 2);
  EXPECT_EQ(count(db, "snippets", "updated_at = 200 AND deleted_at IS NULL"), 1);
  EXPECT_EQ(count(db, "history", "raw IS NULL AND text = 'old'"), 1);
  EXPECT_EQ(count(db, "dictation_owner", "id = 0 AND account IS NULL"), 1);
}

// Each stored version runs only the scripts above it (scripts without "IF NOT EXISTS" would fail
// if run twice); a version of 0 or below runs them all, and only exactly 0 gets the seeds.
TEST(OlderFile, EveryStartingVersionEndsAtTheLatest) {
  for (std::int64_t version : {-1, 0, 1, 2, 3, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    const std::string path = folder.path("q.db");
    if (version > 0) {
      build_file_at(path, version);
    } else {
      raw_connection(path).execute_batch("PRAGMA user_version = " + std::to_string(version));
    }
    Store store = Store::open(path);
    EXPECT_EQ(store.schema_version(), 19);
    EXPECT_EQ(names_of(store.connection(), "table"), kTables);
    // -1 and 0 run the same scripts but differ here: 0 gives the three seeds, -1 gives an empty
    // settings table.
    EXPECT_EQ(settings_of(store.connection()), version == 0 ? kSeeds : Settings{});
  }
}

// A file from before versioning: tables of the first script, version still 0. The seeds fill in
// only the keys it lacks.
TEST(OlderFile, UnversionedFileKeepsItsSettingsAndGetsMissingSeeds) {
  TempFolder folder;
  const std::string path = folder.path("q.db");
  {
    sqlite::Connection db = raw_connection(path);
    // Running the script by hand creates its tables without raising user_version. Opening the file
    // then runs script 1 a second time over its own tables, so that script must put up with tables
    // that already exist.
    db.execute_batch(migration_script(1));
    db.execute_batch("INSERT INTO settings (key, value) VALUES ('cloud_dictation', 'false')");
  }
  Store store = Store::open(path);
  EXPECT_EQ(store.schema_version(), 19);
  // cloud_dictation keeps "false" and stands first because it was inserted before the open; the
  // two missing seeds follow in their usual order.
  EXPECT_EQ(settings_of(store.connection()), (Settings{{"cloud_dictation", "false"},
                                                       {"history_retention", "30d"},
                                                       {"first_run_pending", "true"}}));
}

// A file written by a newer build has no script left to run, and its version must not be lowered
// to 19. Otherwise that newer build would later run its scripts again on tables that already have
// their changes.
TEST(OlderFile, VersionFromTheFutureIsKept) {
  TempFolder folder;
  const std::string path = folder.path("q.db");
  build_file_at(path, 19);
  {
    sqlite::Connection db = raw_connection(path);
    db.execute_batch(
        "PRAGMA user_version = 25;"
        "INSERT INTO notes (id, schema, origin, text, created_at, updated_at) "
        "VALUES ('dictation-5', 1, 'dictation', 'hi', 1, 1);");
  }
  Store store = Store::open(path);
  EXPECT_EQ(store.schema_version(), 25);
  EXPECT_TRUE(settings_of(store.connection()).empty());
  // The legacy fix-up still runs.
  EXPECT_EQ(count(store.connection(), "notes", "id = 'dictation-5'"), 0);
  // Joining text with NULL gives NULL in SQL, which would match no row. The count of 1 thus also
  // shows that device_id was filled in; with a device id of abc, dictation-5 becomes
  // dictation-abc-5.
  EXPECT_EQ(count(store.connection(), "notes",
                  "id = 'dictation-' || (SELECT device_id FROM device_identity) || '-5'"),
            1);
}

// A table that a later script creates without "IF NOT EXISTS" already exists: the whole
// migration fails with SQLite's message and the file keeps its version and content.
TEST(OlderFile, FailingScriptLeavesTheFileAsItWas) {
  // version is where the file starts, existing_table the name that one of the scripts above that
  // version will collide with.
  struct Case {
    std::int64_t version;
    const char* existing_table;
  };
  // The starting points differ in how much could be done before the collision. From 12, the script
  // that widens personal_dictionary and the one that creates dictation_owner are also pending, so
  // the checks below can catch a partly kept migration.
  for (const Case& c : {Case{14, "knowledge_entities"}, Case{12, "knowledge_views"},
                        Case{16, "recording_local_diarization"}}) {
    SCOPED_TRACE(c.version);
    TempFolder folder;
    const std::string path = folder.path("q.db");
    build_file_at(path, c.version);
    {
      sqlite::Connection db = raw_connection(path);
      db.execute_batch(std::string("CREATE TABLE ") + c.existing_table + " (x INTEGER)");
      db.execute_batch(
          "INSERT INTO personal_dictionary (lang, term, created_at) VALUES ('en', 'A', 7)");
    }
    StoreError error = error_of([&] { Store::open(path); });
    EXPECT_EQ(error.kind(), StoreError::Kind::Database);
    EXPECT_EQ(error.message(), std::string("table ") + c.existing_table + " already exists");

    // A new connection reads what is on disk, not what the failed open may have seen inside its
    // own transaction.
    sqlite::Connection db = raw_connection(path);
    EXPECT_EQ(db.query_value<std::int64_t>("PRAGMA user_version"), c.version);
    EXPECT_FALSE(has_table(db, "lexicon_accounts"));
    // These two checks bind only below the version named in them: a file that started at 12 or 14
    // must have neither table, while one that started at 16 passes either way.
    EXPECT_FALSE(has_table(db, "recording_local_progress") && c.version < 16);
    EXPECT_FALSE(has_table(db, "knowledge_classifications") && c.version < 15);
    EXPECT_EQ(has_table(db, "dictation_owner"), c.version >= 14);
    auto dictionary_columns = columns_of(db, "personal_dictionary");
    // Version 13 adds updated_at and deleted_at, taking the table from six columns to eight. The
    // file that started at 12 must still show six, so a column added before the failure has to be
    // rolled back too.
    EXPECT_EQ(dictionary_columns.size(), c.version >= 13 ? 8u : 6u);
    EXPECT_FALSE(has_table(db, "history") &&
                 columns_of(db, "history").size() != 5u);  // no raw column
    // The files were built with empty settings, and a failed migration must not leave seeds
    // behind. The one dictionary row inserted above must have survived.
    EXPECT_EQ(count(db, "settings"), 0);
    EXPECT_EQ(count(db, "personal_dictionary"), 1);
  }
}

TEST(Migrate, RepeatedRunsChangeNothing) {
  Store store = Store::open_in_memory();
  // A value different from the seed makes a repeated seeding visible: it would turn back into
  // "true", or add a row to the three counted below.
  store.set_setting("first_run_pending", "false");
  store.migrate();
  store.migrate();
  EXPECT_EQ(store.schema_version(), 19);
  EXPECT_EQ(store.get_setting("first_run_pending"), "false");
  EXPECT_EQ(count(store.connection(), "settings"), 3);
  EXPECT_EQ(count(store.connection(), "device_identity", "device_id IS NULL"), 1);
}

TEST(Migrate, BusyWriteLockFailsWithoutBeginning) {
  TempFolder folder;
  const std::string path = folder.path("q.db");
  Store store = Store::open(path);
  // With no waiting time SQLite reports the lock at once, so the test does not sit through the
  // store's own timeout.
  store.connection().execute_batch("PRAGMA busy_timeout = 0");
  sqlite::Connection other = raw_connection(path);
  // BEGIN IMMEDIATE takes the write lock without writing anything. SQLite allows one writer at a
  // time, so the store cannot begin its migration until the ROLLBACK below.
  other.execute_batch("BEGIN IMMEDIATE");
  StoreError error = error_of([&] { store.migrate(); });
  EXPECT_EQ(error.primary_code(), SQLITE_BUSY);
  EXPECT_EQ(error.message(), "database is locked");
  // Autocommit is on only outside a transaction. If the failed attempt had left one open, the
  // retry at the end could not begin its own.
  EXPECT_TRUE(store.connection().is_autocommit());
  other.execute_batch("ROLLBACK");
  EXPECT_NO_THROW(store.migrate());
}

TEST(Open, UncreatableParentFolderFailsBeforeAnyFile) {
  TempFolder folder;
  { std::ofstream(folder.path("plain-file")) << "x"; }
  // plain-file is a regular file, so creating sub beneath it fails with the system's "Not a
  // directory". The message must name the folder that could not be made, not the database.
  const std::string parent = folder.path("plain-file/sub");
  StoreError error = error_of([&] { Store::open(parent + "/q.db"); });
  EXPECT_EQ(error.kind(), StoreError::Kind::Database);
  EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
  EXPECT_EQ(error.message(), "cannot create " + parent + ": Not a directory");
}

TEST(Open, BareFileNameCreatesNoFolder) {
  TempFolder folder;
  const auto previous = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back afterwards; other tests
  // in this binary would otherwise run inside a deleted folder.
  std::filesystem::current_path(folder.root());
  {
    // A bare name has an empty parent path. Open must take this as nothing to create, not as a
    // folder that could not be created.
    Store store = Store::open("bare.db");
    EXPECT_EQ(store.schema_version(), 19);
  }
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::exists(folder.path("bare.db")));
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.root())) {
    EXPECT_FALSE(entry.is_directory()) << entry.path();
    ++entries;
  }
  // At least one entry rather than exactly one, since SQLite may keep side files next to bare.db.
  EXPECT_GE(entries, 1u);
}

TEST(Open, UriNameCreatesNoFolderNamedAfterTheScheme) {
  TempFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.root());
  {
    // Read as a plain path, this name would begin with a folder called "file:" below the working
    // directory. The test moves into the temporary folder so that such a folder would turn up
    // where the last check looks for it.
    Store store = Store::open("file:" + folder.path("uri.db") + "?cache=private");
    EXPECT_EQ(store.schema_version(), 19);
  }
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::exists(folder.path("uri.db")));
  EXPECT_FALSE(std::filesystem::exists(folder.path("file:")));
}

// 4096 letters lack the header that a SQLite file starts with. An empty file would not do for this
// test, because SQLite accepts it as a new database.
TEST(Open, UnreadableFileFailsWithSqliteText) {
  TempFolder folder;
  const std::string path = folder.path("garbage.db");
  { std::ofstream(path) << std::string(4096, 'g'); }
  StoreError error = error_of([&] { Store::open(path); });
  EXPECT_EQ(error.kind(), StoreError::Kind::Database);
  EXPECT_EQ(error.primary_code(), SQLITE_NOTADB);
  EXPECT_EQ(error.message(), "file is not a database");
}

}  // namespace
}  // namespace quendrile::storage
