// The bridge's recording-job ports over the real jobs: the token the bridge cancels is the
// running job's, failures arrive as codes, and the recordings folder follows the home
// folder's links.
#include "Quendrile/app/recording_jobs.h"

#include <gtest/gtest.h>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::app {
namespace {

namespace fs = std::filesystem;

TEST(RecordingJobs, TheBridgeCancelsTheRunningTranscription) {
  dispatch::ManualQueue main;
  dispatch::ScopedMainQueue scope(main);
  platform::media::testing::TemporaryFolder folder;
  // The port takes over a real transcriber on an empty folder. The recording is not there, which
  // does not matter: the job is cancelled before it gets a recogniser.
  RecordingTranscription port(std::make_unique<recording::RecordingTranscriber>(folder.path()));
  RecordingTranscriberPort::LendRecognizer lend;
  std::optional<RecordingJobResult> finalized;
  std::optional<RecordingJobResult> completed;
  port.start(
      {(folder / "rec-a" / "recording.m4a").string(), "rec-a", 0, std::nullopt, "en"},
      [&](auto callback) { lend = std::move(callback); },
      [&](const RecordingJobResult& result, std::function<void()> done) {
        finalized = result;
        done();
      },
      [&](RecordingJobResult result) { completed = std::move(result); });
  const auto active = port.active();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->recordingID, "rec-a");
  ASSERT_TRUE(active->cancellation);
  // Cancels through the token the port hands out. If that were a copy unconnected to the job, the
  // result below would not be a cancellation.
  active->cancellation->cancel();  // what the bridge does when a dictation begins
  // Lending nothing lets the job go on. It must report the cancel and not the missing recogniser.
  lend(nullptr);
  ASSERT_TRUE(completed);
  EXPECT_EQ(*completed, RecordingJobResult(RecordingJobFailure{"transcription_cancelled"}));
  // The finalizing step and the completion receive the same result, and the port is free again
  // afterwards.
  EXPECT_EQ(*finalized, *completed);
  EXPECT_FALSE(port.isBusy());
}

TEST(RecordingJobs, DiarizationWithoutTheHelperIsUnavailable) {
  dispatch::ManualQueue main;
  dispatch::ScopedMainQueue scope(main);
  platform::media::testing::TemporaryFolder folder;
  RecordingDiarization port(std::make_unique<recording::RecordingDiarizer>(
      folder.path(), folder / "no-helper", folder / "no-models"));
  EXPECT_FALSE(port.isAvailable());
  std::optional<RecordingJobResult> result;
  // Without a helper the answer comes during the call: no queue is run before the result is
  // checked, and no job stays behind.
  port.start({(folder / "rec-a" / "recording.m4a").string(), "rec-a", std::nullopt},
             [&](RecordingJobResult r) { result = std::move(r); });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, RecordingJobResult(RecordingJobFailure{"diarization_unavailable"}));
  EXPECT_FALSE(port.isBusy());
}

TEST(RecordingJobs, RecordingsFolderResolvesTheHomeFolder) {
  platform::media::testing::TemporaryFolder folder;
  fs::create_directory(folder / "real-home");
  fs::create_directory_symlink(folder / "real-home", folder / "home");
  // The expected path goes through the link's target. Neither of the two inner folders has been
  // created, so resolving must cope with a tail that does not exist.
  EXPECT_EQ(recordingsFolder(folder / "home"),
            fs::canonical(folder / "real-home") / ".quendrile" / "recordings");
}

}  // namespace
}  // namespace quendrile::app
