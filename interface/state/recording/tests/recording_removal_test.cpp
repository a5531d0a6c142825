// Playback answers that come late, reveal, and deletion against the real store and folder:
// everything of a recording goes (no row of any table names it afterwards), a folder that is
// already gone still lets the rest go, a folder that resolves elsewhere stops it before
// anything is removed, and a refused note delete keeps the folder.
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

namespace fs = std::filesystem;
using channel::Value;

class RecordingRemovalTest : public RecordingFixture {
 protected:
  using RecordingFixture::RecordingFixture;

  // A saved recording, transcribed, with its speakers identified.
  RecordingController::Recording finished() {
    const auto recording = saved();
    EXPECT_EQ(ended(recording), "processing_complete");
    run(controller->identifySpeakers(recording));
    EXPECT_EQ(controller->speakersFor(*recording).status, "complete");
    return recording;
  }

  // The note is stored and not deleted (the store keeps deleted notes as tombstones).
  bool noteExists(const std::string& id) {
    auto note = run(api->getNote(id));
    EXPECT_TRUE(note.ok()) << note.failure();
    if (!note.value || !note.value->has_value()) return false;
    const auto deletedAt = (**note.value).find("deleted_at");
    return deletedAt == (**note.value).end() || deletedAt->second.isNull();
  }

  bool listed(const std::string& id) const {
    const auto all = ids();
    return std::find(all.begin(), all.end(), id) != all.end();
  }

  // Per table of the database, the rows in which any column holds a text that contains `text`
  // (the recording's id names its note, its rows and its files). Read from the file, beside the
  // store's own connection.
  std::map<std::string, int> rowsNaming(const std::string& text) {
    std::map<std::string, int> found;
    sqlite3* db = nullptr;
    const std::string path = folder.filePath(QStringLiteral("quendrile.db")).toStdString();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
      sqlite3_close(db);
      return found;
    }
    const auto each = [db](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
      sqlite3_stmt* statement = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
      while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) row(statement);
      sqlite3_finalize(statement);
    };
    const auto column = [](sqlite3_stmt* statement, int index) {
      const unsigned char* value = sqlite3_column_text(statement, index);
      return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type = 'table'",
         [&](sqlite3_stmt* row) { tables.push_back(column(row, 0)); });
    EXPECT_GT(tables.size(), 10u);
    for (const std::string& table : tables) {
      each("SELECT * FROM \"" + table + "\"", [&](sqlite3_stmt* row) {
        for (int i = 0; i < sqlite3_column_count(row); ++i) {
          if (column(row, i).find(text) != std::string::npos) {
            ++found[table];
            break;
          }
        }
      });
    }
    sqlite3_close(db);
    return found;
  }
};

TEST_F(RecordingRemovalTest, ALateRefusalAfterAStopSetsNoProblemAndAnOlderEndIsIgnored) {
  const auto recording = saved();
  ended(recording);
  native.answer("playRecording", Value(false));
  native.hold("playRecording");
  auto playing = start(controller->play(recording));
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  EXPECT_EQ(controller->playingId(), recording->id);
  run(controller->stopPlayback());
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return playing->settled; }));
  EXPECT_EQ(controller->problem(), std::nullopt);
  EXPECT_EQ(controller->playingId(), std::nullopt);

  // Two plays: the first one's end belongs to no playback.
  native.answer("playRecording", Value(true));
  run(controller->play(recording));
  const std::string older = native.callsOf("playRecording").back().find("token")->asText();
  run(controller->play(recording));
  const std::string newer = native.callsOf("playRecording").back().find("token")->asText();
  EXPECT_NE(older, newer);
  recorder.playbackEnded(recording->id, older, "failed");
  settle();
  EXPECT_EQ(controller->playingId(), recording->id);
  EXPECT_EQ(controller->problem(), std::nullopt);
  recorder.playbackEnded(recording->id, newer, "finished");
  settle();
  EXPECT_EQ(controller->playingId(), std::nullopt);
  EXPECT_EQ(controller->problem(), std::nullopt);
}

TEST_F(RecordingRemovalTest, RevealAsksForTheJoinedFileOfAVisibleRecordingOnly) {
  const auto recording = saved();
  EXPECT_TRUE(run(controller->reveal(recording)).ok());
  EXPECT_EQ(native.callsOf("revealRecording").at(0),
            Value::map({{"path", controller->filePath(*recording)}}));

  // A refusal of the native side reaches the caller, which tells the user; the controller's
  // problem stays as it was.
  native.answer("revealRecording", [](const Value&) { return channel::Reply::error("bad_path"); });
  const auto refused = run(controller->reveal(recording));
  EXPECT_TRUE(refused.failedWith<native::PlatformError>("bad_path")) << refused.failure();
  EXPECT_EQ(controller->problem(), std::nullopt);
  // Without a native handler nothing is shown and nothing fails.
  native.unanswered("revealRecording");
  EXPECT_TRUE(run(controller->reveal(recording)).ok());

  recording->ownerAccount = "user-9";
  EXPECT_TRUE(run(controller->reveal(recording)).ok());
  EXPECT_EQ(controller->problem(), "processing_account");
  EXPECT_EQ(native.callsOf("revealRecording").size(), 3u);
}

TEST_F(RecordingRemovalTest, DeletionRemovesTheWorkTheNoteThePublicationsAndTheFolder) {
  const auto kept = finished();
  const auto recording = finished();
  std::vector<std::string> deleted;
  controller->recordingDeleted = [&](const LocalRecording& gone) -> QCoro::Task<> {
    deleted.push_back(gone.id);
    co_return;
  };
  run(controller->play(recording));
  // The note, its audio entry, and the transcription's and the speakers' rows.
  const auto before = rowsNaming(recording->id);
  for (const char* table : {"notes", "note_audio", "recording_local_progress",
                            "recording_local_windows", "recording_local_segments",
                            "recording_local_diarization", "recording_local_diarization_turns"}) {
    EXPECT_GT(before.count(table), 0u) << table;
  }
  run(controller->remove(recording));
  EXPECT_EQ(controller->problem(), std::nullopt);
  EXPECT_FALSE(controller->busy());
  EXPECT_EQ(rowsNaming(recording->id), (std::map<std::string, int>{}));
  EXPECT_GT(rowsNaming(kept->id).count("recording_local_segments"), 0u);
  EXPECT_EQ(deleted, std::vector<std::string>{recording->id});
  EXPECT_FALSE(listed(recording->id));
  EXPECT_TRUE(listed(kept->id));
  EXPECT_FALSE(fs::exists(folderOf(recording->id)));
  EXPECT_TRUE(fs::exists(folderOf(kept->id)));
  EXPECT_FALSE(noteExists(recording->id));
  EXPECT_TRUE(noteExists(kept->id));
  EXPECT_EQ(controller->streamFor(*recording), nullptr);
  EXPECT_FALSE(controller->speakerSnapshots().contains(recording->id));
  EXPECT_EQ(controller->playingId(), std::nullopt);
  EXPECT_EQ(controller->current(), nullptr);
  EXPECT_EQ(native.callsOf("cancelRecordingDiarization").size(), 1u);

  // Nothing is deleted while a capture runs.
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->remove(kept));
  EXPECT_TRUE(listed(kept->id));
  EXPECT_TRUE(noteExists(kept->id));
}

TEST_F(RecordingRemovalTest, AFolderThatIsALinkElsewhereStopsTheDeletionBeforeAnything) {
  const auto recording = finished();
  // The folder is moved out and a link to it takes its place.
  const std::string outside = folder.filePath(QStringLiteral("elsewhere")).toStdString();
  fs::rename(folderOf(recording->id), outside);
  fs::create_directory_symlink(outside, folderOf(recording->id));
  run(controller->remove(recording));
  EXPECT_EQ(controller->problem(), "storage");
  EXPECT_TRUE(noteExists(recording->id));
  EXPECT_TRUE(fs::is_symlink(folderOf(recording->id)));
  EXPECT_TRUE(fs::exists(outside + "/session.json"));
  EXPECT_TRUE(listed(recording->id));
  EXPECT_NE(controller->streamFor(*recording), nullptr);
}

TEST_F(RecordingRemovalTest, AFolderAlreadyGoneStillLetsTheNoteAndItsRowsGo) {
  const auto recording = finished();
  fs::remove_all(folderOf(recording->id));
  run(controller->remove(recording));
  EXPECT_EQ(controller->problem(), std::nullopt);
  EXPECT_FALSE(listed(recording->id));
  EXPECT_FALSE(noteExists(recording->id));
  EXPECT_EQ(rowsNaming(recording->id), (std::map<std::string, int>{}));

  // A dangling link in its place is still refused.
  const auto linked = finished();
  fs::remove_all(folderOf(linked->id));
  fs::create_directory_symlink(folder.filePath(QStringLiteral("nowhere")).toStdString(),
                               folderOf(linked->id));
  run(controller->remove(linked));
  EXPECT_EQ(controller->problem(), "storage");
  EXPECT_TRUE(listed(linked->id));
  EXPECT_TRUE(noteExists(linked->id));
}

class RecordingRemovalRefusalTest : public RecordingRemovalTest {
 protected:
  RecordingRemovalRefusalTest() : RecordingRemovalTest(true) {}
};

TEST_F(RecordingRemovalRefusalTest, ARefusedNoteDeleteKeepsTheFolderAndTheEntry) {
  const auto recording = finished();
  native::testing::freshFakeCore().setScript(
      [](const native::testing::FakeCall& call) -> std::optional<native::testing::FakeReply> {
        if (call.request.find("\"recording_delete\"") == std::string::npos) return std::nullopt;
        return native::testing::FakeReply{std::nullopt, "local database error: busy"};
      });
  run(controller->remove(recording));
  EXPECT_EQ(controller->problem(), "storage");
  EXPECT_TRUE(fs::exists(folderOf(recording->id) + "/session.json"));
  EXPECT_TRUE(listed(recording->id));
  // The steps before the note stay done.
  EXPECT_EQ(controller->streamFor(*recording), nullptr);
  native::testing::freshFakeCore();
  EXPECT_TRUE(noteExists(recording->id));
}

TEST_F(RecordingRemovalTest, DeletingTheLastReopenedRecordingClearsTheRecoveryNotice) {
  writeSession("rec-open", session("rec-open"));
  RecordingController& made = initialized();
  ASSERT_EQ(made.notice(), "recovered");
  ASSERT_EQ(made.current()->id, "rec-open");
  run(made.remove(made.current()));
  EXPECT_EQ(made.problem(), std::nullopt);
  EXPECT_EQ(made.notice(), std::nullopt);
  EXPECT_TRUE(made.interrupted().empty());
  EXPECT_EQ(made.current(), nullptr);
  EXPECT_FALSE(fs::exists(folderOf("rec-open")));
}

}  // namespace
}  // namespace quendrile::ui::state::testing
