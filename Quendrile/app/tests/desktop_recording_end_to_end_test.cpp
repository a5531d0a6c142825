// A meeting recording through the running application on a test desktop: two capture runs of
// a tone played into the private sound server, the tray showing the time meanwhile, the
// chunks joined, the windows transcribed with the scripted Whisper model until the last, the
// speakers separated by the stand-in helper, and the result played back to its end.
// clang-format off
#include <gtest/gtest.h>
#include <filesystem>
#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/app/tests/desktop_suite.h"
#include "core/note/recording/sha256.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/media/testing/media_fixtures.h"
#include "platform/testing/child_process.h"
// clang-format on

namespace quendrile::app {
namespace {

namespace fs = std::filesystem;
using channel::Value;
using testing::DesktopHarness;
using testing::spinFor;
using testing::spinUntil;
using namespace std::chrono_literals;

// The stand-in helper with models of the pinned sizes; it answers one turn.
void placeDiarization(DesktopHarness& harness, const fs::path& folder) {
  harness.useStandInDiarization(QUENDRILE_DIARIZATION_STAND_IN, folder);
}

constexpr char recordingFolder[] = "app-desktop-recording";
using DesktopRecording = testing::DesktopSuite<recordingFolder, false, placeDiarization>;

// Records one capture run while a tone plays into the microphone; answers the chunks.
Value::List recordRun(DesktopHarness& harness, const fs::path& run, double elapsed,
                      const fs::path& tone, const std::string& shownTime) {
  const auto started = harness.call(
      "startRecording", Value::map({{"dir", run.string()}, {"elapsedSeconds", elapsed}}));
  EXPECT_EQ(started, Value(true)) << ::testing::PrintToString(harness.shellLog());
  if (started != Value(true)) return {};
  auto player = harness.pulse().play(tone);
  EXPECT_TRUE(spinUntil([&] { return harness.trayToolTip().contains(QString::fromStdString(shownTime)); },
                        10s))
      << harness.trayToolTip().toStdString();
  EXPECT_TRUE(spinUntil([&] { return player->exited(); }, 30s));
  const auto stopped = harness.call("stopRecording");
  EXPECT_TRUE(stopped && stopped->isMap());
  if (!stopped || !stopped->isMap()) return {};
  EXPECT_FALSE(harness.trayToolTip().contains(QString::fromStdString(shownTime)));
  return stopped->find("chunks")->asList();
}

TEST_F(DesktopRecording, RecordJoinTranscribeSeparateAndPlay) {
  const fs::path recording = fs::weakly_canonical(harness->home()) / ".quendrile" / "recordings" /
                             "rec-desktop-e2e";
  fs::create_directories(recording / "segments");
  const fs::path tone = harness->home() / "tone.wav";
  const auto samples = platform::media::testing::tone(48000, 1, 48000 * 2, 440, 0.4f);
  platform::media::testing::writeWav(tone, samples, 48000, 1);

  Value::List chunks = recordRun(*harness, recording / "segments" / "000001", 0, tone, "00:01");
  ASSERT_FALSE(chunks.empty()) << trace();
  // The second run goes on counting from where the first stopped.
  const Value::List more = recordRun(*harness, recording / "segments" / "000002", 12.5, tone, "00:13");
  ASSERT_FALSE(more.empty()) << trace();
  chunks.insert(chunks.end(), more.begin(), more.end());

  const fs::path joined = recording / "recording.m4a";
  const auto merged =
      harness->call("mergeRecording", Value::map({{"paths", Value(chunks)}, {"output", joined.string()}}));
  ASSERT_TRUE(merged && merged->isMap()) << trace();
  ASSERT_EQ(merged->find("failure"), nullptr) << channel::describe(*merged);
  const std::string bytes = platform::media::testing::readBytes(joined);
  EXPECT_EQ(*merged->find("sha256"), Value(note::local_recording::sha256_hex(bytes)));
  EXPECT_EQ(*merged->find("bytes"), Value(static_cast<std::int64_t>(bytes.size())));
  EXPECT_GT(merged->find("seconds")->asDouble(), 3.0);

  // Windows until the last; the first names the recording's source version for the rest.
  std::optional<std::string> version;
  std::int64_t start = 0;
  bool done = false;
  for (int windows = 0; !done && windows < 20; ++windows) {
    Value::Map request{{"path", joined.string()},
                       {"recordingId", "rec-desktop-e2e"},
                       {"startSample", start},
                       {"language", "en"}};
    if (version) request["sourceVersion"] = *version;
    const auto answer = harness->reply("transcribeRecordingWindow", Value(request), 120s);
    ASSERT_TRUE(answer) << trace();
    ASSERT_TRUE(answer->isSuccess())
        << (answer->isError() ? answer->errorReply().code : "not implemented") << trace();
    const std::optional<Value> window = answer->value();
    ASSERT_TRUE(window->isMap()) << trace();
    EXPECT_EQ(*window->find("recordingId"), Value("rec-desktop-e2e"));
    EXPECT_EQ(*window->find("audioSha256"), *merged->find("sha256"));
    if (!version) version = window->find("sourceVersion")->asText();
    done = window->find("done")->asBool();
    const std::int64_t next = window->find("nextSample")->asInt();
    ASSERT_TRUE(done || next > start);
    start = next;
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(harness->call("recordingTranscriptionStatus"), Value::map({{"ready", true}}));

  EXPECT_EQ(harness->call("recordingDiarizationStatus"), Value::map({{"available", true}}));
  const auto speakers = harness->reply(
      "diarizeRecording", Value::map({{"path", joined.string()},
                                      {"recordingId", "rec-desktop-e2e"},
                                      {"sourceVersion", *version}}),
      120s);
  ASSERT_TRUE(speakers) << trace();
  ASSERT_TRUE(speakers->isSuccess())
      << (speakers->isError() ? speakers->errorReply().code : "not implemented") << trace();
  const auto& turns = speakers->value();
  ASSERT_TRUE(turns.isMap()) << channel::describe(turns);

  // Played to its end on the sound server.
  const auto played = harness->call(
      "playRecording",
      Value::map({{"id", "play-1"}, {"token", "t-1"}, {"path", joined.string()}}));
  ASSERT_EQ(played, Value(true)) << trace();
  const Value finished = Value::map({{"kind", "playbackEnded"},
                                     {"playbackId", "play-1"},
                                     {"playbackToken", "t-1"},
                                     {"reason", "finished"}});
  EXPECT_TRUE(spinUntil(
      [&] {
        const auto& events = harness->recordingEvents();
        return std::find(events.begin(), events.end(), finished) != events.end();
      },
      30s))
      << trace();
}

}  // namespace
}  // namespace quendrile::app
