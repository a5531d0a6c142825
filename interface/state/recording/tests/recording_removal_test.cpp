// Playback answers that come late, reveal, and deletion against the real store and folder:
// everything of a recording goes, a folder that resolves elsewhere stops it before anything
// is removed, and a refused note delete keeps the folder.
#include <filesystem>
#include <string>

#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::core::testing {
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
  run(controller->remove(recording));
  EXPECT_EQ(controller->problem(), std::nullopt);
  EXPECT_FALSE(controller->busy());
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

class RecordingRemovalRefusalTest : public RecordingRemovalTest {
 protected:
  RecordingRemovalRefusalTest() : RecordingRemovalTest(true) {}
};

TEST_F(RecordingRemovalRefusalTest, ARefusedNoteDeleteKeepsTheFolderAndTheEntry) {
  const auto recording = finished();
  native::testing::freshFakeCore().setScript(
      [](const native::testing::FakeCall& call) -> std::optional<native::testing::FakeReply> {
        if (call.request.find("\"note_delete\"") == std::string::npos) return std::nullopt;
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
}  // namespace quendrile::core::testing
