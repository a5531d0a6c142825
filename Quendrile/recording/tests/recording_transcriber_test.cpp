// Window transcription over real files with the scripted Korean Whisper model, which answers
// "안녕하세요 meeting notes" in Korean for any audio: the refusals, the skipped recogniser, the
// source checks, the formats and the cancellation rules.
#include "Quendrile/recording/recording_transcriber.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>

#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/recording/recording_answers.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
namespace media = platform::media;
using dictation::WhisperRecognizer;
using Failure = RecordingTranscriber::Failure;
using Result = RecordingTranscriber::Result;
using Window = note::local_recording::Window;

constexpr const char* kId = "rec-meeting-1";

// Under ThreadSanitizer the recogniser computes on one thread. ggml starts its workers afresh for
// every graph and they meet at a spinning barrier after every node; on a busy machine one window
// then took more than five minutes on two threads, and four seconds on one. The recogniser
// counts the processors its own thread may run on, and that thread starts in its constructor,
// so the main thread holds one processor only while it makes the recogniser.
std::shared_ptr<WhisperRecognizer> makeKorean() {
#if defined(__SANITIZE_THREAD__)
  cpu_set_t all;
  cpu_set_t one;
  CPU_ZERO(&one);
  const int cpu = ::sched_getcpu();
  const bool pinned = cpu >= 0 && ::sched_getaffinity(0, sizeof all, &all) == 0;
  if (pinned) {
    CPU_SET(cpu, &one);
    ::sched_setaffinity(0, sizeof one, &one);
  }
  auto recognizer =
      std::make_shared<WhisperRecognizer>(dictation::fixtures::koreanModel().string());
  if (pinned) ::sched_setaffinity(0, sizeof all, &all);
  return recognizer;
#else
  return std::make_shared<WhisperRecognizer>(dictation::fixtures::koreanModel().string());
#endif
}

std::shared_ptr<WhisperRecognizer> korean() {
  static const auto recognizer = makeKorean();
  return recognizer;
}

class RecordingTranscriberTest : public ::testing::Test {
 protected:
  fs::path root() const { return folder_ / "recordings"; }
  fs::path file(const std::string& id = kId) const { return root() / id / "recording.m4a"; }

  void writeWav(std::span<const float> interleaved, int rate, int channels,
                const std::string& id = kId) {
    fs::create_directories(root() / id);
    media::testing::writeWav(file(id), interleaved, rate, channels);
  }
  // Two seconds of a 16 kHz mono tone: the model runs on it.
  void writeTone() { writeWav(media::testing::tone(16000, 1, 32000), 16000, 1); }
  // Two seconds of silence, `level` high: the model is skipped, the rest of the job runs.
  void writeQuiet(float level = 0.0f) { writeWav(std::vector<float>(32000, level), 16000, 1); }

  RecordingTranscriber::Request request(std::int64_t startSample = 0,
                                        std::optional<std::string> version = std::nullopt,
                                        std::string language = "auto",
                                        const std::string& id = kId) const {
    return {file(id).string(), id, startSample, std::move(version), std::move(language)};
  }

  // Runs one job to its completion, lending `recognizer` at once.
  Result transcribe(RecordingTranscriber::Request r,
                    std::shared_ptr<WhisperRecognizer> recognizer = korean()) {
    return transcribeWith(transcriber_, std::move(r), std::move(recognizer));
  }
  Result transcribeWith(RecordingTranscriber& transcriber, RecordingTranscriber::Request r,
                        std::shared_ptr<WhisperRecognizer> recognizer = korean()) {
    std::optional<Result> result;
    transcriber.start(
        std::move(r), [&](auto lend) { lend(recognizer); },
        [](const Result&, std::function<void()> done) { done(); },
        [&](Result answer) { result = std::move(answer); });
    EXPECT_TRUE(main_.runUntil([&] { return result.has_value(); }, std::chrono::minutes(5)));
    EXPECT_FALSE(transcriber.isBusy());
    return result.value_or(Failure{"no answer"});
  }

  static Window window(const Result& result) {
    if (const auto* failure = std::get_if<Failure>(&result)) {
      ADD_FAILURE() << "failed with " << failure->code;
      return {};
    }
    return std::get<Window>(result);
  }
  static std::string code(const Result& result) {
    const auto* failure = std::get_if<Failure>(&result);
    return failure ? failure->code : "answered";
  }

  media::testing::TemporaryFolder folder_;
  dispatch::ManualQueue main_;
  dispatch::ScopedMainQueue scope_{main_};
  RecordingTranscriber transcriber_{root()};
};

TEST_F(RecordingTranscriberTest, SpeechIsRecognisedInTheDetectedLanguage) {
  writeTone();
  const Window w = window(transcribe(request()));
  EXPECT_EQ(w.recording_id, kId);
  EXPECT_EQ(w.language, "ko");
  EXPECT_EQ(w.algorithm_version, "local-whisper-window-v1");
  EXPECT_EQ(w.model_version, "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(w.start_sample, 0u);
  EXPECT_EQ(w.next_sample, 32000u);
  EXPECT_EQ(w.total_samples, 32000u);
  EXPECT_TRUE(w.done);
  EXPECT_EQ(w.boundary, "end");
  EXPECT_FALSE(w.diarization);
  EXPECT_EQ(w.source_version.rfind("sha256:", 0), 0u);
  EXPECT_EQ(w.source_version.size(), 71u);
  EXPECT_EQ(w.audio_sha256.size(), 64u);
  ASSERT_EQ(w.segments.size(), 1u);
  EXPECT_EQ(w.segments[0].text, "안녕하세요 meeting notes");
  EXPECT_EQ(w.segments[0].id.size(), 32u);
  EXPECT_FALSE(w.segments[0].speaker);

  // The answer crosses the channel as a map of 15 entries and reads back unchanged.
  const channel::Value value = answerValue(w);
  ASSERT_TRUE(value.isMap());
  EXPECT_EQ(value.asMap().size(), 15u);
  EXPECT_EQ(value.asMap().at("schema"), channel::Value(1));
  EXPECT_EQ(value.asMap().at("sampleRate"), channel::Value(16000));
  EXPECT_EQ(value.asMap().at("diarization"), channel::Value(false));
  const auto& segment = value.asMap().at("segments").asList().at(0).asMap();
  EXPECT_EQ(segment.size(), 6u);
  EXPECT_TRUE(segment.at("speaker").isNull());
  EXPECT_TRUE(segment.at("channel").isNull());
  EXPECT_TRUE(segment.at("startMs").isInt());
  EXPECT_EQ(windowFromValue(value), w);

  // Asked in a language, the answer keeps it; the ids do not change between runs.
  const Window again = window(transcribe(request(0, std::nullopt, "en")));
  EXPECT_EQ(again.language, "en");
  ASSERT_EQ(again.segments.size(), 1u);
  EXPECT_EQ(again.segments[0].id, w.segments[0].id);
}

TEST_F(RecordingTranscriberTest, EndAndSilentWindowsSkipTheRecogniser) {
  writeTone();
  // At the end: nothing decoded; the request's "auto" comes back, so the model never ran.
  const Window end = window(transcribe(request(32000)));
  EXPECT_EQ(end.next_sample, 32000u);
  EXPECT_TRUE(end.done);
  EXPECT_EQ(end.boundary, "end");
  EXPECT_EQ(end.language, "auto");
  EXPECT_TRUE(end.segments.empty());
  EXPECT_EQ(code(transcribe(request(32001))), "source_changed");

  writeWav(std::vector<float>(16000 * 40, 0.0f), 16000, 1);
  const Window silent = window(transcribe(request()));
  EXPECT_EQ(silent.boundary, "silence");
  EXPECT_EQ(silent.language, "auto");
  EXPECT_TRUE(silent.segments.empty());
  EXPECT_GT(silent.next_sample, 0u);
  EXPECT_FALSE(silent.done);
}

TEST_F(RecordingTranscriberTest, FormatsAnsweredAndRefused) {
  struct Case {
    const char* name;
    int rate;
    int channels;
    const char* code;
  };
  for (const Case& c :
       {Case{"8 kHz mono", 8000, 1, "answered"}, Case{"48 kHz stereo", 48000, 2, "answered"},
        Case{"three channels", 48000, 3, "bad_path"}, Case{"192 kHz", 192000, 2, "bad_path"}}) {
    SCOPED_TRACE(c.name);
    writeWav(std::vector<float>(static_cast<std::size_t>(c.rate * c.channels), 0.001f), c.rate,
             c.channels);
    const Result result = transcribe(request());
    EXPECT_EQ(code(result), c.code);
    if (code(result) == "answered") {
      EXPECT_EQ(std::get<Window>(result).total_samples, 16000u);
    }
  }
  EXPECT_EQ(code(transcribe(request(0, std::nullopt, "auto", "rec-missing"))), "bad_path");
}

// A file the validator proved but that cannot be opened again to be read is a reader failure,
// not a change of the file.
TEST_F(RecordingTranscriberTest, AFileThatCannotBeOpenedAgainFailsTheTranscription) {
  writeQuiet();
  std::vector<fs::path> opened;
  RecordingTranscriber unopenable(root(), nullptr, [&opened](const fs::path& path) {
    opened.push_back(path);
    errno = EMFILE;
    return -1;
  });
  EXPECT_EQ(code(transcribeWith(unopenable, request())), "transcription_failed");
  EXPECT_EQ(opened, std::vector<fs::path>{file()});
  // The same file through the ordinary opening is answered.
  EXPECT_EQ(code(transcribe(request())), "answered");
}

TEST_F(RecordingTranscriberTest, SourceVersionsFollowTheFile) {
  writeQuiet();
  const Window first = window(transcribe(request()));

  // Same bytes, new file: the old version no longer matches; without one the new one answers.
  const fs::path copy = folder_ / "copy.m4a";
  fs::copy_file(file(), copy);
  fs::rename(copy, file());
  EXPECT_EQ(code(transcribe(request(0, first.source_version))), "source_changed");
  const Window replaced = window(transcribe(request()));
  EXPECT_NE(replaced.source_version, first.source_version);
  EXPECT_EQ(replaced.audio_sha256, first.audio_sha256);
  EXPECT_EQ(window(transcribe(request(0, replaced.source_version))).source_version,
            replaced.source_version);

  // New content: an earlier version is refused.
  writeQuiet(0.001f);
  EXPECT_EQ(code(transcribe(request(0, replaced.source_version))), "source_changed");
}

TEST_F(RecordingTranscriberTest, BusyModelMissingAndCancellation) {
  writeQuiet();
  // A second start while the first waits for its model: refused at once, the first unharmed.
  RecordingTranscriber::RecognizerCallback lend;
  std::optional<Result> first;
  transcriber_.start(
      request(), [&](auto callback) { lend = std::move(callback); },
      [](const Result&, std::function<void()> done) { done(); },
      [&](Result r) { first = std::move(r); });
  EXPECT_TRUE(transcriber_.isBusy());
  EXPECT_EQ(transcriber_.active()->first, kId);
  bool secondPrepared = false;
  bool secondFinalized = false;
  std::optional<Result> second;
  transcriber_.start(
      request(), [&](auto) { secondPrepared = true; },
      [&](const Result&, std::function<void()>) { secondFinalized = true; },
      [&](Result r) { second = std::move(r); });
  ASSERT_TRUE(second);
  EXPECT_EQ(code(*second), "recording_busy");
  EXPECT_FALSE(secondPrepared);
  EXPECT_FALSE(secondFinalized);
  lend(korean());
  ASSERT_TRUE(main_.runUntil([&] { return first.has_value(); }, std::chrono::minutes(5)));
  EXPECT_EQ(code(*first), "answered");

  // No model lent.
  EXPECT_EQ(code(transcribe(request(), nullptr)), "model_missing");

  // Cancelled while waiting for the model: another id changes nothing, the active id cancels.
  std::optional<Result> waiting;
  transcriber_.start(
      request(), [&](auto callback) { lend = std::move(callback); },
      [](const Result&, std::function<void()> done) { done(); },
      [&](Result r) { waiting = std::move(r); });
  transcriber_.cancel("rec-other");
  EXPECT_FALSE(transcriber_.active()->second->isCancelled());
  transcriber_.cancel(kId);
  lend(korean());
  main_.runUntilIdle();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(code(*waiting), "transcription_cancelled");
  EXPECT_FALSE(transcriber_.isBusy());
}

TEST_F(RecordingTranscriberTest, CancelAfterACompleteAnswerStillCancels) {
  writeQuiet();
  std::function<void()> settle;
  std::optional<Result> finalized;
  std::optional<Result> completed;
  transcriber_.start(
      request(), [&](auto lend) { lend(korean()); },
      [&](const Result& r, std::function<void()> done) {
        finalized = r;
        settle = std::move(done);
      },
      [&](Result r) { completed = std::move(r); });
  ASSERT_TRUE(main_.runUntil([&] { return finalized.has_value(); }, std::chrono::minutes(5)));
  EXPECT_EQ(code(*finalized), "answered");
  EXPECT_TRUE(transcriber_.isBusy());  // held in finishing until the continuation runs
  transcriber_.cancel(kId);
  settle();
  ASSERT_TRUE(completed);
  EXPECT_EQ(code(*completed), "transcription_cancelled");
  EXPECT_FALSE(transcriber_.isBusy());
  settle();  // a second invocation does nothing
}

}  // namespace
}  // namespace quendrile::recording
