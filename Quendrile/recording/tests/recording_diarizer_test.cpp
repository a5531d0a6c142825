// The diarization launcher over real files with a scripted stand-in for the helper: its
// answers and refusals, the answer rules, the limits, cancellation and a recording replaced
// while the helper runs; after each attempt no samples file and no child is left.
#include "Quendrile/recording/recording_diarizer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "Quendrile/recording/recording_answers.h"
#include "helpers/diarization/model_pins.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
namespace media = platform::media;
using Failure = RecordingDiarizer::Failure;
using Result = RecordingDiarizer::Result;
using note::local_recording::DiarizationResult;
using namespace std::chrono_literals;

constexpr const char* kId = "rec-meeting-2";

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class RecordingDiarizerTest : public ::testing::Test {
 protected:
  RecordingDiarizerTest() {
    fs::create_directories(models());
    fs::create_directories(temporary());
    for (const auto& [name, size] :
         {std::pair{"segmentation.onnx", RecordingDiarizer::kSegmentationBytes},
          std::pair{"embedding.onnx", RecordingDiarizer::kEmbeddingBytes}}) {
      // Creating the file empty and then growing it gives the exact size without real model data.
      // These zero-filled files are enough for isAvailable() to accept the folder.
      writeText(models() / name, "");
      fs::resize_file(models() / name, static_cast<std::uintmax_t>(size));
    }
    behave("valid");
    limits_.temporaryFolder = temporary();
  }

  fs::path root() const { return folder_ / "recordings"; }
  fs::path models() const { return folder_ / "models"; }
  fs::path temporary() const { return folder_ / "tmp"; }
  fs::path file() const { return root() / kId / "recording.m4a"; }
  void behave(const std::string& behaviour) { writeText(models() / "behaviour", behaviour); }

  // `seconds` of a 16 kHz mono tone as the recording.
  void writeRecording(double seconds, int rate = 16000, int channels = 1) {
    // The file holds WAV data in spite of its .m4a name. A second call in the same test overwrites
    // the first recording at the same path.
    fs::create_directories(root() / kId);
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    media::testing::writeWav(file(), media::testing::tone(rate, channels, frames), rate, channels);
  }

  // Takes limits_ as the test has left it, so limits are set before this is called, directly or
  // through diarize(request()).
  RecordingDiarizer make(fs::path helper = QUENDRILE_DIARIZATION_STAND_IN) {
    return RecordingDiarizer(root(), std::move(helper), models(), limits_);
  }
  RecordingDiarizer::Request request(std::optional<std::string> version = std::nullopt) const {
    return {file().string(), kId, std::move(version)};
  }

  // Starts an attempt and runs the manual main queue until the completion arrives, since nothing
  // else drains that queue. After 60 s without one it returns a "no answer" failure, so the
  // caller's comparison fails instead of reading an empty optional.
  Result diarize(RecordingDiarizer& diarizer, RecordingDiarizer::Request r) {
    std::optional<Result> result;
    diarizer.start(std::move(r), [&](Result answer) { result = std::move(answer); });
    EXPECT_TRUE(main_.runUntil([&] { return result.has_value(); }, 60s));
    EXPECT_FALSE(diarizer.isBusy());
    return result.value_or(Failure{"no answer"});
  }
  Result diarize(RecordingDiarizer::Request r) {
    auto diarizer = make();
    return diarize(diarizer, std::move(r));
  }
  // Turns both outcomes into one string, so a test compares a single value and a mismatch prints
  // the actual failure code.
  static std::string code(const Result& result) {
    const auto* failure = std::get_if<Failure>(&result);
    return failure ? failure->code : "answered";
  }

  // Nothing of the attempt is left: no samples file, and the helper it ran is gone.
  void expectNothingLeft() {
    // The samples file is expected in the temporary folder, so an empty folder shows that it was
    // removed on this path too.
    EXPECT_TRUE(fs::is_empty(temporary()));
    std::ifstream pidFile(models() / "pid");
    pid_t pid = 0;
    // Without a pid file there is no process to check. Signal 0 sends nothing and only asks
    // whether the pid exists. An unreaped child still exists for kill(), so this also checks that
    // the helper was waited for.
    if (pidFile >> pid) {
      EXPECT_NE(::kill(pid, 0), 0) << "helper " << pid << " still exists";
      // Removing the file keeps a later attempt in the same test from being checked against this
      // attempt's pid.
      fs::remove(models() / "pid");
    }
  }

  media::testing::TemporaryFolder folder_;
  dispatch::ManualQueue main_;
  // Installs main_ as the main queue for the length of a test, so main_ has to be declared before
  // it and is destroyed after it.
  dispatch::ScopedMainQueue scope_{main_};
  RecordingDiarizer::Limits limits_;
};

TEST_F(RecordingDiarizerTest, AvailableOnlyWithTheHelperAndExactModels) {
  EXPECT_TRUE(make().isAvailable());
  EXPECT_FALSE(make(folder_ / "missing-helper").isAvailable());
  EXPECT_FALSE(make(models() / "behaviour").isAvailable());  // not executable
  // One byte more than the expected 26,530,550.
  fs::resize_file(models() / "embedding.onnx", 26'530'551);
  EXPECT_FALSE(make().isAvailable());
  // The link is made first and its target is then set to the right size, so being a link is the
  // one thing still wrong with the model.
  fs::rename(models() / "embedding.onnx", folder_ / "embedding.onnx");
  fs::create_symlink(folder_ / "embedding.onnx", models() / "embedding.onnx");
  fs::resize_file(folder_ / "embedding.onnx", 26'530'550);
  EXPECT_FALSE(make().isAvailable());  // a link, even to the right size

  // The link is still in place, so even a good recording is refused, with the unavailable code.
  writeRecording(1);
  EXPECT_EQ(code(diarize(request())), "diarization_unavailable");
}

TEST_F(RecordingDiarizerTest, AnswerIsTheResultRecord) {
  writeRecording(2.5);
  const Result result = diarize(request());
  ASSERT_EQ(code(result), "answered");
  const auto& record = std::get<DiarizationResult>(result);
  EXPECT_EQ(record.recording_id, kId);
  // 2.5 s at 16,000 samples a second is 40,000.
  EXPECT_EQ(record.total_samples, 40000u);
  EXPECT_EQ(record.algorithm_version, "sherpa-onnx-1.13.8-pyannote3-wespeaker-resnet34-1s45m-v1");
  EXPECT_EQ(record.model_version, helpers::diarization::kModelVersion);
  // The prefix "sha256:" has 7 characters and the digest 64 hex digits, which gives the 71 below.
  // The audio digest is stored without a prefix and so has 64.
  EXPECT_EQ(record.source_version.rfind("sha256:", 0), 0u);
  EXPECT_EQ(record.source_version.size(), 71u);
  EXPECT_EQ(record.audio_sha256.size(), 64u);
  ASSERT_EQ(record.turns.size(), 1u);
  EXPECT_EQ(record.turns[0], (note::local_recording::DiarizationTurn{0, 1000, "spk-1"}));
  expectNothingLeft();

  // The record has to survive the trip to a channel value and back unchanged. The count of 8
  // catches a member added to or dropped from the map.
  const channel::Value value = answerValue(record);
  EXPECT_EQ(value.asMap().size(), 8u);
  EXPECT_EQ(diarizationFromValue(value), record);

  // The file made by name where nameless files are refused is gone as well.
  limits_.namedSamplesFile = true;
  // The recording has not been touched since the first answer, so asking for that answer's version
  // succeeds. A version that does not match the file ends in source_changed.
  EXPECT_EQ(code(diarize(request(record.source_version))), "answered");
  expectNothingLeft();
  EXPECT_EQ(code(diarize(request("sha256:" + std::string(64, '0')))), "source_changed");
}

TEST_F(RecordingDiarizerTest, HelperFailuresAndOutputSizes) {
  writeRecording(1);
  // A complete answer for the 1 s recording: 16,000 samples and no turns. The size cases pad it
  // with trailing spaces, which JSON permits, so the text stays valid and the length alone
  // decides. 1,048,576 bytes pass and 1,048,577 do not.
  const std::string head =
      "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":16000,\"turns\":[]}";
  struct Case {
    const char* name;
    std::string behaviour;
    std::string answer;
    const char* code;
  };
  for (const Case& c : {
           Case{"exit 1", "exit 1", "", "diarization_failed"},
           Case{"exit 2", "exit 2", "", "diarization_failed"},
           Case{"killed by a signal", "exit 137", "", "diarization_failed"},
           Case{"empty output", "answer", "", "diarization_failed"},
           Case{"exactly 1 MiB", "answer", head + std::string(1'048'576 - head.size(), ' '),
                "answered"},
           Case{"one byte more", "answer", head + std::string(1'048'577 - head.size(), ' '),
                "diarization_failed"},
           Case{"broken rules", "answer", "{\"schema\":2}", "diarization_protocol"},
       }) {
    SCOPED_TRACE(c.name);
    behave(c.behaviour);
    writeText(models() / "answer", c.answer);
    EXPECT_EQ(code(diarize(request())), c.code);
    expectNothingLeft();
  }
}

// Calls the validator directly, without a helper process. 160,000 samples are 10,000 ms, so a turn
// may end at 10,000 but not at 10,001. Turns may overlap and share a start, as the two at 5 ms do,
// but a start may not go back.
TEST_F(RecordingDiarizerTest, AnswerRules) {
  const std::int64_t n = 160000;  // totalMs 10,000
  auto answer = [](const std::string& turns, const std::string& head =
                                                 "\"schema\":1,\"sampleRate\":16000,"
                                                 "\"totalSamples\":160000") {
    return "{" + head + ",\"turns\":[" + turns + "]}";
  };
  auto turn = [](int start, int end, const std::string& speaker) {
    return "{\"startMs\":" + std::to_string(start) + ",\"endMs\":" + std::to_string(end) +
           ",\"speaker\":\"" + speaker + "\"}";
  };
  struct Case {
    const char* name;
    std::string text;
    std::size_t turns;  // SIZE_MAX: refused
  };
  // Refusal needs a value of its own because zero turns is a valid, accepted answer.
  const std::size_t refused = SIZE_MAX;
  // Number forms are judged by member: a total written 160000.0 is accepted, while a start written
  // 0.0 is refused. The first speaker heard has to be spk-1, so an answer that opens with spk-2 is
  // refused even though the label is well formed.
  const std::vector<Case> cases = {
      {"empty", answer(""), 0},
      {"in order",
       answer(turn(0, 10, "spk-1") + "," + turn(5, 10000, "spk-2") + "," + turn(5, 20, "spk-1")),
       3},
      {"float total", answer("", "\"schema\":1,\"sampleRate\":16000,\"totalSamples\":160000.0"), 0},
      {"spk-2 first", answer(turn(0, 10, "spk-2")), refused},
      {"spk-0", answer(turn(0, 10, "spk-0")), refused},
      {"spk-33", answer(turn(0, 10, "spk-1") + "," + turn(1, 10, "spk-33")), refused},
      {"spk-01", answer(turn(0, 10, "spk-01")), refused},
      {"huge label", answer(turn(0, 10, "spk-99999999999999999999")), refused},
      {"end past the audio", answer(turn(0, 10001, "spk-1")), refused},
      {"fourth member",
       answer("{\"startMs\":0,\"endMs\":10,\"speaker\":\"spk-1\",\"confidence\":1}"), refused},
      {"float start", answer("{\"startMs\":0.0,\"endMs\":10,\"speaker\":\"spk-1\"}"), refused},
      {"start going back", answer(turn(5, 10, "spk-1") + "," + turn(4, 10, "spk-1")), refused},
      {"empty turn", answer(turn(5, 5, "spk-1")), refused},
      {"negative start", answer(turn(-1, 5, "spk-1")), refused},
      {"schema 2", answer("", "\"schema\":2,\"sampleRate\":16000,\"totalSamples\":160000"),
       refused},
      {"8 kHz", answer("", "\"schema\":1,\"sampleRate\":8000,\"totalSamples\":160000"), refused},
      {"other total", answer("", "\"schema\":1,\"sampleRate\":16000,\"totalSamples\":16000"),
       refused},
      {"fifth member",
       "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":160000,\"turns\":[],"
       "\"x\":1}",
       refused},
      {"turns not a list",
       "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":160000,"
       "\"turns\":{}}",
       refused},
      {"not JSON", "{\"schema\":1,", refused},
      {"trailing text", answer("") + "x", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RecordingDiarizer::validateHelperResult(c.text, n);
    if (c.turns == refused) {
      EXPECT_EQ(std::get_if<Failure>(&result) ? std::get<Failure>(result).code : "accepted",
                "diarization_protocol");
    } else {
      // The assertion leaves the test before std::get<0> could throw on a refusal.
      ASSERT_EQ(result.index(), 0u);
      EXPECT_EQ(std::get<0>(result).size(), c.turns);
    }
  }
  // The turns are 1 ms long and in order, and the last one ends at 8,193 ms, inside the 10,000 ms
  // of audio. Their number is therefore the only reason left to refuse them.
  std::string many;
  for (int i = 0; i < 8193; ++i) many += (i ? "," : "") + turn(i, i + 1, "spk-1");
  EXPECT_EQ(RecordingDiarizer::validateHelperResult(answer(many), n).index(), 1u);
}

TEST_F(RecordingDiarizerTest, LengthBoundsAndDeadlines) {
  fs::create_directories(root() / kId);
  // One frame at 48 kHz is no 16 kHz sample at all; 45 minutes and one sample is too long.
  media::testing::writeWav(file(), media::testing::tone(48000, 1, 1), 48000, 1);
  // One frame at 48 kHz is a third of a 16 kHz sample, which leaves no samples. That case shares
  // the code of a recording that is too long.
  EXPECT_EQ(code(diarize(request())), "diarization_too_long");
  // 8 kHz mono, 21,600,001 frames of silence: its WAV header's data size says so and the file
  // grows (sparse) to match.
  media::testing::writeWav(file(), media::testing::tone(8000, 1, 8), 8000, 1);
  {
    std::fstream wav(file(), std::ios::in | std::ios::out | std::ios::binary);
    // The chunk is searched for instead of assuming a fixed header length. After the four letters
    // "data" come four bytes of size and then the samples, hence the offsets of 4 and 8 below.
    std::string header(256, '\0');
    wav.read(header.data(), 256);
    const auto data = header.find("data");
    ASSERT_NE(data, std::string::npos);
    // 21,600,000 frames at 8 kHz are 2,700 s, exactly 45 minutes, so this is one frame over. At 4
    // bytes a frame the size is 86,400,004, which fits in the 32-bit field.
    const std::uint32_t bytes = 4 * 21'600'001u;
    // If the file is shorter than 256 bytes, the read above sets the end and fail bits, and
    // without clear() the seek and write would do nothing.
    wav.clear();
    wav.seekp(static_cast<std::streamoff>(data + 4));
    // Writes the integer's bytes as they lie in memory, which matches the little-endian WAV field
    // on a little-endian host.
    wav.write(reinterpret_cast<const char*>(&bytes), 4);
    // Closing flushes the patched header before the file is resized through its path.
    wav.close();
    fs::resize_file(file(), data + 8 + bytes);
  }
  EXPECT_EQ(code(diarize(request())), "diarization_too_long");
  expectNothingLeft();

  using std::chrono::milliseconds;
  // Ten seconds of audio get 90 s, not three times their length. 300 s and 600 s get exactly three
  // times, 900 s and 1,800 s, and the longest accepted recording gets no more than the 600 s one.
  EXPECT_EQ(RecordingDiarizer::standardDeadline(160000), milliseconds(90'000));
  EXPECT_EQ(RecordingDiarizer::standardDeadline(16000 * 300), milliseconds(900'000));
  EXPECT_EQ(RecordingDiarizer::standardDeadline(16000 * 600), milliseconds(1'800'000));
  EXPECT_EQ(RecordingDiarizer::standardDeadline(RecordingDiarizer::kMaxSamples),
            milliseconds(1'800'000));
}

TEST_F(RecordingDiarizerTest, DeadlineAndMemoryCeiling) {
  writeRecording(1);
  limits_.deadline = [](std::int64_t) { return 300ms; };
  behave("sleep");
  EXPECT_EQ(code(diarize(request())), "diarization_timeout");
  expectNothingLeft();

  // The 300 ms deadline has to go first, or it could end the attempt as a timeout before the
  // memory ceiling is noticed.
  limits_.deadline = RecordingDiarizer::standardDeadline;
  limits_.residentBytes = 64ll << 20;
  behave("memory 160");
  EXPECT_EQ(code(diarize(request())), "diarization_resource_limit");
  expectNothingLeft();

  // Ten unreadable polls in a row.
  int reads = 0;
  // An empty optional stands for a poll that could not read the helper's memory. The count has to
  // be exactly 10: fewer would give up too early, and more would mean polling went on after the
  // limit.
  limits_.residentSize = [&](pid_t) -> std::optional<std::int64_t> {
    ++reads;
    return std::nullopt;
  };
  limits_.pollInterval = 10ms;
  behave("sleep");
  EXPECT_EQ(code(diarize(request())), "diarization_resource_limit");
  EXPECT_EQ(reads, 10);
  expectNothingLeft();
}

// With SIGCHLD ignored the kernel reaps the helper itself, so the launcher can never reap it:
// the attempt still ends, with the reason the helper was stopped for.
TEST_F(RecordingDiarizerTest, AHelperThatCannotBeReapedStillEndsTheAttempt) {
  writeRecording(1);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // Has to be in place before the helper starts, so that its exit finds SIGCHLD ignored.
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  limits_.deadline = [](std::int64_t) { return 300ms; };
  behave("sleep");
  auto diarizer = make();
  std::optional<Result> result;
  diarizer.start(request(), [&](Result answer) { result = std::move(answer); });
  // The outcome is kept in a variable because a failing ASSERT would leave the test before the old
  // SIGCHLD action is restored, and later tests in this process would inherit the ignored signal.
  const bool ended = main_.runUntil([&] { return result.has_value(); }, 30s);
  ::sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_TRUE(ended) << "the attempt waits for a reap that cannot succeed";
  EXPECT_EQ(code(*result), "diarization_timeout");
  expectNothingLeft();
}

TEST_F(RecordingDiarizerTest, CancelTerminatesThenKills) {
  writeRecording(1);
  // The stubborn helper does not end on SIGTERM, so the cancel takes at least this grace period.
  // 300 ms keeps the test short.
  limits_.terminateGrace = 300ms;
  behave("stubborn");
  auto diarizer = make();
  std::optional<Result> result;
  diarizer.start(request(), [&](Result r) { result = std::move(r); });
  // A second start, even for the same recording, is refused at once.
  std::optional<Result> second;
  // The refusal arrives inside start() itself: the queue is not run before the check below.
  diarizer.start(request(), [&](Result r) { second = std::move(r); });
  ASSERT_TRUE(second);
  EXPECT_EQ(code(*second), "diarization_busy");
  // Once the helper runs, a cancel for another recording does nothing; ours ends it.
  for (int i = 0; i < 400 && !fs::exists(models() / "terminated"); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(models() / "terminated"));
  diarizer.cancel("rec-other");
  // Runs whatever is queued, so a completion wrongly caused by the other id would be seen by the
  // next check.
  main_.runUntilIdle();
  EXPECT_FALSE(result);
  diarizer.cancel(kId);
  ASSERT_TRUE(main_.runUntil([&] { return result.has_value(); }, 10s));
  EXPECT_EQ(code(*result), "diarization_cancelled");
  std::ifstream terminated(models() / "terminated");
  std::string word;
  terminated >> word;
  // SIGTERM first (from the cancel, then from the polling loop); it ignored them and was killed.
  EXPECT_EQ(word.rfind("term", 0), 0u) << word;
  expectNothingLeft();
}

TEST_F(RecordingDiarizerTest, CancelAfterTheHelperSucceeded) {
  writeRecording(1);
  auto diarizer = make();
  std::optional<Result> result;
  diarizer.start(request(), [&](Result r) { result = std::move(r); });
  // The attempt is over and its completion waits on the main thread.
  for (int i = 0; i < 2000 && main_.readyCount() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(main_.readyCount(), 1u);
  diarizer.cancelActive();
  main_.runUntilIdle();
  ASSERT_TRUE(result);
  EXPECT_EQ(code(*result), "diarization_cancelled");
  expectNothingLeft();
}

TEST_F(RecordingDiarizerTest, RecordingReplacedWhileTheHelperRuns) {
  writeRecording(1);
  // The replacement has the same bytes as the recording, so comparing contents alone could not
  // produce the source_changed expected below.
  fs::copy_file(file(), folder_ / "replacement.m4a");
  writeText(models() / "replacement", (folder_ / "replacement.m4a").string());
  writeText(models() / "target", file().string());
  behave("replace");
  EXPECT_EQ(code(diarize(request())), "source_changed");
  expectNothingLeft();
}

// A recording proven unchanged that cannot be opened again to be decoded fails the attempt; it
// is not reported as a changed file.
TEST_F(RecordingDiarizerTest, ARecordingThatCannotBeOpenedAgainFailsTheAttempt) {
  writeRecording(1);
  std::vector<fs::path> opened;
  // Stands in for the second open and fails as if the process had run out of descriptors. The list
  // has to hold the path exactly once, so a retry would fail the test as well.
  limits_.openRecording = [&opened](const fs::path& path) {
    opened.push_back(path);
    errno = EMFILE;
    return -1;
  };
  EXPECT_EQ(code(diarize(request())), "diarization_failed");
  EXPECT_EQ(opened, std::vector<fs::path>{file()});
  expectNothingLeft();
}

TEST_F(RecordingDiarizerTest, UnusableRecordings) {
  struct Case {
    const char* name;
    int rate;
    int channels;
  };
  // Each case breaks one property: the channel count at an accepted rate, then the rate with a
  // single channel. Both are reported as bad_path, the same code as the missing recording at the
  // end.
  for (const Case& c : {Case{"three channels", 16000, 3}, Case{"192 kHz", 192000, 1}}) {
    SCOPED_TRACE(c.name);
    writeRecording(0.5, c.rate, c.channels);
    EXPECT_EQ(code(diarize(request())), "bad_path");
  }
  // Shows that 48 kHz stereo is accepted, so the refusals above do not come from resampling or
  // mixing down as such.
  writeRecording(0.5, 48000, 2);
  EXPECT_EQ(code(diarize(request())), "answered");
  fs::remove_all(root() / kId);
  EXPECT_EQ(code(diarize(request())), "bad_path");
  expectNothingLeft();
}

}  // namespace
}  // namespace quendrile::recording
