// Deleting a meeting recording's note: every row of the recording goes in one transaction; a
// local-only note leaves nothing, another leaves a tombstone without its words so that the
// deletion still uploads.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::kAudioSha;
using testing::kDevice;

// The tables that hold rows of a note, each with its rows of "rec-1".
std::map<std::string, std::int64_t> rows_of(Store& store, const std::string& id) {
  std::map<std::string, std::int64_t> counts;
  const auto tables = store.connection().query_list(
      "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c "
      "WHERE m.type = 'table' AND c.name = 'note_id'",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); });
  for (const std::string& table : tables) {
    const std::int64_t n = store.connection().query_row(
        "SELECT count(*) FROM \"" + table + "\" WHERE note_id = ?1",
        [](const sqlite::Statement& row) { return row.get<std::int64_t>(0); }, id);
    if (n > 0) counts[table] = n;
  }
  return counts;
}

class RecordingRemoval : public ::testing::Test {
 protected:
  // A recording transcribed in one window with two segments and its speakers applied; a shared
  // one has been uploaded since (its row says so).
  void recorded(bool local_only) {
    store.save_note_with_local_only(testing::recording_note("rec-1", "the words"), true,
                                    std::nullopt);
    store.recording_local_resume(kDevice, "rec-1", 0, 1);
    store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 0, 0,
                                     testing::window("rec-1", 0, 32, 32, {"one", "two"}), 2);
    store.recording_local_diarization_apply(kDevice, "rec-1", kAudioSha, 1, 1, "src-1",
                                            testing::diarization_result(32, {{0, 2, "spk-1"}}), 9);
    if (!local_only) {
      store.connection().execute(
          "UPDATE notes SET sync_state = 'synced', server_rev = 3 WHERE id = 'rec-1'");
    }
  }

  Store store = Store::open_in_memory();
};

TEST_F(RecordingRemoval, ALocalOnlyRecordingLeavesNoRowAtAll) {
  recorded(true);
  const auto before = rows_of(store, "rec-1");
  for (const char* table : {"note_audio", "recording_local_progress", "recording_local_windows",
                            "recording_local_segments", "recording_local_diarization",
                            "recording_local_diarization_turns"}) {
    EXPECT_TRUE(before.contains(table)) << table;
  }
  EXPECT_TRUE(store.delete_recording_note("rec-1", 50));
  EXPECT_EQ(rows_of(store, "rec-1"), (std::map<std::string, std::int64_t>{}));
  EXPECT_FALSE(store.get_note("rec-1").has_value());
  EXPECT_FALSE(store.delete_recording_note("rec-1", 60));
}

TEST_F(RecordingRemoval, ASharedRecordingLeavesATombstoneWithoutItsWords) {
  recorded(false);
  EXPECT_TRUE(store.delete_recording_note("rec-1", 50));
  EXPECT_EQ(rows_of(store, "rec-1"), (std::map<std::string, std::int64_t>{}));
  const auto tombstone = store.get_note("rec-1");
  ASSERT_TRUE(tombstone.has_value());
  EXPECT_EQ(tombstone->note.deleted_at, 50);
  EXPECT_EQ(tombstone->note.text, "");
  EXPECT_EQ(tombstone->note.title, std::nullopt);
  EXPECT_TRUE(tombstone->note.audio.empty());
  EXPECT_TRUE(tombstone->note.transcript.empty());
  EXPECT_EQ(store.note_sync_state("rec-1").sync_state, "pending");
  EXPECT_EQ(tombstone->unreadable_members, 0);
}

TEST_F(RecordingRemoval, AnAlreadyDeletedNoteStillLosesItsRows) {
  recorded(false);
  ASSERT_TRUE(store.delete_note("rec-1", 40));
  EXPECT_FALSE(rows_of(store, "rec-1").empty());
  EXPECT_FALSE(store.delete_recording_note("rec-1", 50));
  EXPECT_EQ(rows_of(store, "rec-1"), (std::map<std::string, std::int64_t>{}));
  EXPECT_EQ(store.get_note("rec-1")->note.deleted_at, 40);
  EXPECT_EQ(store.get_note("rec-1")->note.text, "");
}

}  // namespace
}  // namespace quendrile::storage
