/*
 * Checks two linked behaviours: a store holds one device id, and a migration renames legacy notes
 * from "dictation-N" to "dictation-<device id>-N". The id sits in a single row of device_identity,
 * where the first non-empty value wins, whether claimed by a caller or generated. The migration
 * tests insert notes and child rows with plain SQL, call migrate() on the already open store, then
 * read the tables back. A test that needs a predictable new name claims a device id before
 * migrating; otherwise the migration generates one when it has something to rename.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::count;
using testing::error_of;
using ::testing::MatchesRegex;

// Reads the column directly, because ensure_device_id() would create an id where none exists. The
// optional keeps NULL (no id yet) apart from an empty string, and the tests rely on that
// difference.
std::optional<std::string> stored_device_id(Store& store) {
  return store.connection().query_value<std::optional<std::string>>(
      "SELECT device_id FROM device_identity WHERE id = 1");
}

TEST(DeviceId, EnsureCreatesOnceAndKeepsIt) {
  Store store = Store::open_in_memory();
  const std::string first = store.ensure_device_id();
  EXPECT_THAT(first, MatchesRegex("dev-[0-9a-f]{24}"));
  // "dev-" is 4 characters and the hex part 24, which gives 28.
  EXPECT_EQ(first.size(), 28u);
  EXPECT_EQ(store.ensure_device_id(), first);
  EXPECT_EQ(stored_device_id(store), first);
  EXPECT_EQ(store.claim_device_id("cand-2"), first);
}

TEST(DeviceId, FirstClaimWins) {
  Store store = Store::open_in_memory();
  EXPECT_EQ(store.claim_device_id("cand-1"), "cand-1");
  EXPECT_EQ(store.claim_device_id("cand-2"), "cand-1");
  EXPECT_EQ(store.ensure_device_id(), "cand-1");
}

TEST(DeviceId, EmptyClaimCountsAsNoId) {
  Store store = Store::open_in_memory();
  // An empty claim is stored as "" and not as NULL, yet it does not hold the place: the next
  // ensure_device_id() replaces it with a generated id.
  EXPECT_EQ(store.claim_device_id(""), "");
  EXPECT_EQ(stored_device_id(store), "");
  const std::string generated = store.ensure_device_id();
  EXPECT_THAT(generated, MatchesRegex("dev-[0-9a-f]{24}"));
  EXPECT_EQ(stored_device_id(store), generated);
}

TEST(DeviceId, ClaimStoresCallerTextAsGiven) {
  Store store = Store::open_in_memory();
  // The quote would end an SQL string literal if the id were pasted into the statement. Getting
  // the same text back, with one row still in the table, shows it is handled as a plain value.
  const std::string hostile = "x' WHERE 1; --";
  EXPECT_EQ(store.claim_device_id(hostile), hostile);
  EXPECT_EQ(count(store.connection(), "device_identity"), 1);
}

TEST(DeviceId, MissingRowIsNoRows) {
  Store store = Store::open_in_memory();
  // A missing row is not the same as a row without an id. Neither call puts the row back; both
  // fail with the query's own error.
  store.connection().execute("DELETE FROM device_identity");
  EXPECT_EQ(error_of([&] { store.ensure_device_id(); }).message(), "Query returned no rows");
  EXPECT_EQ(error_of([&] { store.claim_device_id("c"); }).message(), "Query returned no rows");
}

// Notes with legacy dictation ids, made directly in the tables, renamed by a later migration.
class LegacyIds : public ::testing::Test {
 protected:
  // The defaults describe a note that may be renamed: pending, with no server revision and no
  // conflict revision. Tests override one of them to make a note that must stay.
  void add_note(const std::string& id, const char* sync_state = "pending",
                std::optional<std::int64_t> server_rev = std::nullopt,
                std::optional<std::int64_t> conflict_rev = std::nullopt) {
    db().execute(
        "INSERT INTO notes (id, schema, origin, text, created_at, updated_at, sync_state, "
        "server_rev, conflict_rev) VALUES (?1, 1, 'dictation', 'hello', 10, 10, ?2, ?3, ?4)",
        id, sync_state, server_rev, conflict_rev);
  }
  // Adds one row to each of four tables that refer to the note by note_id. Call add_note() with
  // the same id first, since foreign keys are enforced. The payload is separate because its JSON
  // can repeat the note id, which a rename must then change too.
  void add_children(const std::string& id, const std::string& payload) {
    db().execute(
        "INSERT INTO note_audio (note_id, idx, key, sha256, bytes, t0_ms, duration_ms, codec) "
        "VALUES (?1, 0, 'k', 'abc', 1, 0, 1, 'aac')",
        id);
    db().execute(
        "INSERT INTO note_transcript (note_id, idx, t0_ms, t1_ms, text, lang) "
        "VALUES (?1, 0, 0, 5, 'hello', 'en')",
        id);
    db().execute(
        "INSERT INTO note_links (note_id, idx, kind, payload) VALUES (?1, 0, 'project', '{}')", id);
    db().execute(
        "INSERT INTO knowledge_classifications (note_id, revision, payload) VALUES (?1, 1, ?2)", id,
        payload);
  }
  // The id is pasted into the SQL condition, so it must not contain a single quote.
  bool exists(const std::string& id) { return count(db(), "notes", "id = '" + id + "'") == 1; }
  sqlite::Connection& db() { return store_.connection(); }

  // Opening already creates the tables, so a test can insert old-style rows first and then call
  // migrate() itself.
  Store store_ = Store::open_in_memory();
};

TEST_F(LegacyIds, PendingNoteMovesWithItsRows) {
  add_note("dictation-42");
  add_children("dictation-42", R"({"note_id":"dictation-42","revision":1,"tags":["a"]})");
  store_.migrate();

  const auto device = stored_device_id(store_);
  // No id was claimed here, so the migration had to generate and store one before it could build
  // the new name.
  ASSERT_TRUE(device.has_value());
  EXPECT_THAT(*device, MatchesRegex("dev-[0-9a-f]{24}"));
  const std::string new_id = "dictation-" + *device + "-42";
  EXPECT_FALSE(exists("dictation-42"));
  EXPECT_TRUE(exists(new_id));
  for (const char* table :
       {"note_audio", "note_transcript", "note_links", "knowledge_classifications"}) {
    // The first count shows that the row now belongs to the new id, the second that no copy stayed
    // behind under the old one.
    EXPECT_EQ(count(db(), table, "note_id = '" + new_id + "'"), 1) << table;
    EXPECT_EQ(count(db(), table), 1) << table;
  }
  // The id inside the JSON changes along with the note_id column; the other fields keep their
  // values and order.
  EXPECT_EQ(db().query_value<std::string>("SELECT payload FROM knowledge_classifications"),
            R"({"note_id":")" + new_id + R"(","revision":1,"tags":["a"]})");
  // Foreign keys still hold: deleting the note removes its rows.
  db().execute("DELETE FROM notes");
  EXPECT_EQ(count(db(), "note_audio") + count(db(), "knowledge_classifications"), 0);
}

TEST_F(LegacyIds, UsesTheStoredDeviceId) {
  store_.claim_device_id("mac-1");
  add_note("dictation-007");
  store_.migrate();
  // The part after "dictation-" is read as a number, so "007" becomes 7 and the leading zeros are
  // lost.
  EXPECT_TRUE(exists("dictation-mac-1-7"));
  EXPECT_FALSE(exists("dictation-007"));
}

TEST_F(LegacyIds, OnlyPendingNeverUploadedLegacyIdsMove) {
  struct Case {
    std::string id;
    const char* sync_state;
    std::optional<std::int64_t> server_rev;
    std::optional<std::int64_t> conflict_rev;
    bool renamed;
  };
  // Each case that stays breaks just one condition: a revision is set, the state is not pending,
  // or the rest of the id is not a plain number. 9223372036854775807 is the largest signed 64-bit
  // value and is still renamed, while twenty nines do not fit in 64 bits.
  const Case cases[] = {
      {"dictation-1", "pending", std::nullopt, std::nullopt, true},
      {"dictation-2", "pending", 3, std::nullopt, false},
      {"dictation-3", "pending", std::nullopt, 4, false},
      {"dictation-4", "synced", std::nullopt, std::nullopt, false},
      {"dictation-5", "local_only", std::nullopt, std::nullopt, false},
      {"dictation-12ab", "pending", std::nullopt, std::nullopt, false},
      {"dictation-99999999999999999999", "pending", std::nullopt, std::nullopt, false},
      {"dictation-9223372036854775807", "pending", std::nullopt, std::nullopt, true},
      {"dictation-", "pending", std::nullopt, std::nullopt, false},
      {"dictation-dev-1-6", "pending", std::nullopt, std::nullopt, false},
  };
  store_.claim_device_id("d");
  for (const Case& c : cases) add_note(c.id, c.sync_state, c.server_rev, c.conflict_rev);
  store_.migrate();
  for (const Case& c : cases) {
    EXPECT_EQ(exists(c.id), !c.renamed) << c.id;
    if (c.renamed) {
      // Reusing the digits as text works because neither renamed case has leading zeros.
      auto number = c.id.substr(std::string("dictation-").size());
      EXPECT_TRUE(exists("dictation-d-" + number)) << c.id;
    }
  }
  // A rename must neither drop a note nor leave a second copy.
  EXPECT_EQ(count(db(), "notes"), static_cast<std::int64_t>(std::size(cases)));
}

TEST_F(LegacyIds, TwoLegacyIdsForOneNumberRenameOnlyOne) {
  store_.claim_device_id("d");
  add_note("dictation-7");
  add_note("dictation-007");
  store_.migrate();
  EXPECT_TRUE(exists("dictation-d-7"));
  // Both ids lead to "dictation-d-7", so the second rename finds its target taken and that note
  // keeps its old id. Which of the two moves is left open; the sum only requires that one remains.
  EXPECT_EQ(exists("dictation-7") + exists("dictation-007"), 1);
  EXPECT_EQ(count(db(), "notes"), 2);
}

TEST_F(LegacyIds, ExistingTargetIsLeftAlone) {
  store_.claim_device_id("d");
  add_note("dictation-d-8");
  db().execute("UPDATE notes SET text = 'newer' WHERE id = 'dictation-d-8'");
  // Its new name would be "dictation-d-8", which already exists. The legacy note therefore keeps
  // its id, and the existing note keeps its newer text.
  add_note("dictation-8");
  store_.migrate();
  EXPECT_TRUE(exists("dictation-8"));
  EXPECT_EQ(db().query_value<std::string>("SELECT text FROM notes WHERE id = 'dictation-d-8'"),
            "newer");
}

TEST_F(LegacyIds, NoLegacyIdsCreatesNoDeviceId) {
  add_note("quick-1");
  // Has the legacy prefix but no number, so nothing needs renaming and the id column stays NULL.
  add_note("dictation-x");
  store_.migrate();
  EXPECT_EQ(stored_device_id(store_), std::nullopt);
}

TEST_F(LegacyIds, UnreadableClassificationPayloadDoesNotBlockOpening) {
  store_.claim_device_id("d");
  add_note("dictation-9");
  // This payload cannot be parsed, so there is no inner id to rewrite. The row still follows its
  // note to the new id, with the text carried over unchanged.
  add_children("dictation-9", "not json");
  EXPECT_NO_THROW(store_.migrate());
  EXPECT_TRUE(exists("dictation-d-9"));
  EXPECT_EQ(db().query_value<std::string>(
                "SELECT payload FROM knowledge_classifications WHERE note_id = 'dictation-d-9'"),
            "not json");
}

TEST_F(LegacyIds, FailedFixUpLeavesEverythingUnchanged) {
  add_note("dictation-10");
  add_children("dictation-10", R"({"note_id":"dictation-10"})");
  // A trigger that refuses the classification move makes the fix-up fail halfway.
  db().execute_batch(
      "CREATE TRIGGER refuse BEFORE UPDATE ON knowledge_classifications "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  StoreError error = error_of([&] { store_.migrate(); });
  EXPECT_EQ(error.message(), "refused");
  // Autocommit being on again means the failed migration left no transaction open on the
  // connection.
  EXPECT_TRUE(db().is_autocommit());
  EXPECT_TRUE(exists("dictation-10"));
  EXPECT_EQ(count(db(), "note_audio", "note_id = 'dictation-10'"), 1);
  // No id was claimed beforehand, so NULL shows that a failed run does not leave a generated
  // device id behind either.
  EXPECT_EQ(stored_device_id(store_), std::nullopt);
}

}  // namespace
}  // namespace quendrile::storage
