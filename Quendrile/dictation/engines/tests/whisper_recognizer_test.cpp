// The recogniser against real whisper.cpp with generated models: the scripted models answer
// a fixed text in a fixed language for any audio.
#include "Quendrile/dictation/engines/whisper_recognizer.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "Quendrile/dictation/engines/audio_capture.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/fake/fake_audio_input.h"
#include "platform/audio/fake/fake_input_devices.h"

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;
using Kind = WhisperRecognizer::RecognizerError::Kind;
using RecognizerError = WhisperRecognizer::RecognizerError;

// whisper.cpp's log is silenced, and the tests keep to three processors: the recogniser then
// runs one thread. Its worker threads wait for each other by spinning, and on a machine shared
// with other builds a second thread that loses its processor stalls every graph node.
class QuietWhisper : public ::testing::Environment {
 public:
  void SetUp() override {
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) <= 3) return;
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 3; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        CPU_SET(cpu, &three);
        ++kept;
      }
    }
    sched_setaffinity(0, sizeof three, &three);
  }
};
const auto* const quiet = ::testing::AddGlobalTestEnvironment(new QuietWhisper);

float rmsOf(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / samples.size()));
}

template <class F>
RecognizerError errorOf(F&& f) {
  try {
    f();
  } catch (const RecognizerError& e) {
    return e;
  }
  ADD_FAILURE() << "no RecognizerError";
  return RecognizerError::transcriptionFailed(0);
}

class WhisperRecognizerTest : public ::testing::Test {
 protected:
  // Languages a test's recognisers share.
  std::shared_ptr<DetectedLanguages> languages = std::make_shared<DetectedLanguages>();
  static const std::vector<float>& hello() {
    static const std::vector<float> samples = fixtures::speech("Hello world, this is a test.");
    return samples;
  }
};

TEST_F(WhisperRecognizerTest, MissingModel) {
  const std::string path = (fixtures::folder() / "no-such-model.bin").string();
  RecognizerError e = errorOf([&] { WhisperRecognizer recognizer(path); });
  EXPECT_EQ(e.kind(), Kind::modelMissing);
  EXPECT_EQ(e.path(), path);
  EXPECT_EQ(std::string(e.what()), "Speech model not found at " + path);
}

TEST_F(WhisperRecognizerTest, UnreadableModels) {
  const fs::path dir = fixtures::folder() / "unreadable";
  fs::create_directories(dir);
  std::ifstream in(fixtures::englishModel(), std::ios::binary);
  const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto withHeader = [&](std::initializer_list<std::pair<int, std::int32_t>> fields) {
    std::string copy = model;
    for (auto [index, value] : fields) std::memcpy(copy.data() + 4 + 4 * index, &value, 4);
    return copy;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty.bin", ""},
      {"text.bin", "not a model"},
      {"cut-in-header.bin", model.substr(0, 20)},
      {"cut-in-vocabulary.bin", model.substr(0, 100000)},  // whisper.cpp alone accepts it
      {"cut-in-tensors.bin", model.substr(0, model.size() / 2)},
      {"cut-at-end.bin", model.substr(0, model.size() - 1)},
      {"widths-differ.bin", withHeader({{6, 128}})},             // whisper.cpp alone aborts on it
      {"huge-promise.bin", withHeader({{2, 8192}, {6, 8192}})},  // gigabytes promised in 9 MB
      {"negative-width.bin", withHeader({{2, -64}, {6, -64}})},
      {"bad-magic.bin", "ggjt" + model.substr(4)},
  };
  for (const auto& c : cases) {
    const std::string path = (dir / c.name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    RecognizerError e = errorOf([&] { WhisperRecognizer recognizer(path); });
    EXPECT_EQ(e.kind(), Kind::modelUnreadable) << c.name;
    EXPECT_EQ(std::string(e.what()), "Speech model could not be loaded from " + path) << c.name;
  }
  // A folder where the file should be.
  RecognizerError folder = errorOf([&] { WhisperRecognizer recognizer(dir.string()); });
  EXPECT_EQ(std::string(folder.what()), "Speech model could not be loaded from " + dir.string());
  // The intact copy loads.
  const std::string intact = (dir / "intact.bin").string();
  std::ofstream(intact, std::ios::binary | std::ios::trunc) << model;
  EXPECT_NO_THROW(WhisperRecognizer{intact});
}

TEST_F(WhisperRecognizerTest, ErrorDescriptions) {
  EXPECT_STREQ(RecognizerError::transcriptionFailed(-7).what(),
               "Recognition failed (whisper code -7)");
  EXPECT_STREQ(RecognizerError::transcriptionFailed(3).what(),
               "Recognition failed (whisper code 3)");
  EXPECT_STREQ(RecognizerError::recordingCancelled().what(), "Recording recognition cancelled");
}

TEST_F(WhisperRecognizerTest, ScriptedModelsAnswerTheirTexts) {
  struct Case {
    fs::path model;
    const char* language;
    const char* text;
  };
  const Case cases[] = {{fixtures::englishModel(), "en", "hello world"},
                        {fixtures::quantizedEnglishModel(), "en", "hello world"},
                        {fixtures::koreanModel(), "ko", "안녕하세요 meeting notes"}};
  for (const auto& c : cases) {
    WhisperRecognizer recognizer(c.model.string());
    EXPECT_EQ(recognizer.transcribe(hello(), c.language, rmsOf(hello())), c.text);
    EXPECT_EQ(recognizer.resolvedLanguage(), c.language);
  }
}

TEST_F(WhisperRecognizerTest, FixedLanguageIsResolvedWhateverWasSpoken) {
  WhisperRecognizer recognizer(fixtures::englishModel().string());
  recognizer.transcribe(hello(), "ko", rmsOf(hello()));
  EXPECT_EQ(recognizer.resolvedLanguage(), "ko");
  EXPECT_EQ(recognizer.languages().settledLanguage(), std::nullopt);
}

TEST_F(WhisperRecognizerTest, AutoDetectsAndSettlesTheLanguage) {
  WhisperRecognizer recognizer(fixtures::koreanModel().string());
  EXPECT_EQ(recognizer.transcribe(hello(), "auto", rmsOf(hello())), "안녕하세요 meeting notes");
  EXPECT_EQ(recognizer.resolvedLanguage(), "ko");
  EXPECT_EQ(recognizer.languages().settledLanguage(), "ko");
}

// The recognisers of one owner share what dictations settled; another owner's do not see it.
TEST_F(WhisperRecognizerTest, DetectedLanguagesBelongToTheirOwner) {
  {
    WhisperRecognizer first(fixtures::koreanModel().string(), {}, languages);
    first.transcribe(hello(), "auto", rmsOf(hello()));
  }
  WhisperRecognizer next(fixtures::englishModel().string(), {}, languages);
  EXPECT_EQ(next.languages().settledLanguage(), "ko");
  EXPECT_EQ(next.resolvedLanguage(), "ko");
  WhisperRecognizer other(fixtures::englishModel().string());
  EXPECT_EQ(other.languages().settledLanguage(), std::nullopt);
  EXPECT_EQ(other.resolvedLanguage(), std::nullopt);
}

TEST_F(WhisperRecognizerTest, DetectionSettlesOnlyWhenConfident) {
  DetectedLanguages detected;
  // de at 0.9 settles; fr at 0.6 decodes in de and leaves the last language alone.
  EXPECT_EQ(detected.settle("de", 0.9f, "en"), "de");
  EXPECT_EQ(detected.settledLanguage(), "de");
  EXPECT_EQ(detected.lastDetected(), "de");
  EXPECT_EQ(detected.settle("fr", 0.6f, "en"), "de");
  EXPECT_EQ(detected.lastDetected(), "de");
  EXPECT_EQ(detected.settle(std::nullopt, 0.99f, "en"), "en");
  EXPECT_EQ(detected.settle("fr", 0.85f, "en"), "fr");  // the bound counts
  EXPECT_EQ(detected.lastDetected(), "fr");

  detected.reset();
  EXPECT_EQ(detected.settle("fr", 0.6f, "en"), "en");
  EXPECT_EQ(detected.lastDetected(), std::nullopt);
  EXPECT_EQ(detected.settledLanguage(), std::nullopt);
}

TEST_F(WhisperRecognizerTest, SilenceIsNotRecognised) {
  WhisperRecognizer recognizer(fixtures::englishModel().string());
  for (float rms : {0.0039f, 0.0f, std::nanf("")}) {
    EXPECT_EQ(recognizer.transcribe(hello(), "fr", rms), "") << rms;
  }
  EXPECT_EQ(recognizer.resolvedLanguage(), std::nullopt);  // the gate comes first
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.004f), "hello world");
}

TEST_F(WhisperRecognizerTest, StaleDictationIsNotRecognised) {
  WhisperRecognizer recognizer(fixtures::englishModel().string());
  int asked = 0;
  auto test = [&](bool current) {
    return CurrencyTest{[&asked, current] {
      ++asked;
      return current;
    }};
  };
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.1f, test(false)), "");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.1f, test(true)), "hello world");
  EXPECT_EQ(asked, 2);
}

TEST_F(WhisperRecognizerTest, VocabularyBecomesThePrompt) {
  // This model answers its text only behind the prompt "one, two". One recogniser serves two
  // owners, each recognition with its owner's vocabulary.
  WhisperRecognizer recognizer(fixtures::promptedModel().string());
  const std::vector<std::string> first{"one", "two"};
  const std::vector<std::string> second{"three"};
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.1f, CurrencyTest{}, first), "quick brown fox");
  EXPECT_NE(recognizer.transcribe(hello(), "en", 0.1f, CurrencyTest{}, second), "quick brown fox");
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.1f, CancellationTest{}, first),
            "quick brown fox");
  EXPECT_NE(recognizer.transcribe(hello(), "en", 0.1f), "quick brown fox");
}

TEST_F(WhisperRecognizerTest, CancellationTestStopsADictation) {
  WhisperRecognizer recognizer(fixtures::englishModel().string());
  // Cancelled before it starts.
  RecognizerError before = errorOf(
      [&] { recognizer.transcribe(hello(), "en", 0.1f, CancellationTest{[] { return true; }}); });
  EXPECT_EQ(before.kind(), Kind::recordingCancelled);

  // Cancelled while whisper.cpp runs: ten minutes of audio stop after a few calls of the test.
  std::vector<float> longAudio(16000 * 600);
  for (std::size_t i = 0; i < longAudio.size(); ++i) longAudio[i] = hello()[i % hello().size()];
  std::atomic<int> polls{0};
  auto started = std::chrono::steady_clock::now();
  RecognizerError during = errorOf([&] {
    recognizer.transcribe(longAudio, "en", 0.1f, CancellationTest{[&] { return ++polls > 3; }});
  });
  EXPECT_EQ(during.kind(), Kind::recordingCancelled);
  EXPECT_GT(polls.load(), 3);
  // A full run of the test without cancellation would go on; the cancelled one answered.
  (void)started;
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.1f, CancellationTest{[] { return false; }}),
            "hello world");
}

TEST_F(WhisperRecognizerTest, WindowReportsCentisecondsAndLanguage) {
  struct Case {
    fs::path model;
    const char* language;
    const char* answered;
    const char* text;
  };
  const Case cases[] = {{fixtures::englishModel(), "en", "en", " hello world"},
                        {fixtures::englishModel(), "auto", "en", " hello world"},
                        {fixtures::koreanModel(), "auto", "ko", " 안녕하세요 meeting notes"},
                        {fixtures::koreanModel(), "en", "en", " 안녕하세요 meeting notes"}};
  // Ten seconds: the scripted segment ends at 3.0 s, so the window is read in steps of 3 s.
  std::vector<float> window(16000 * 10);
  for (std::size_t i = 0; i < window.size(); ++i) window[i] = hello()[i % hello().size()];
  for (const auto& c : cases) {
    WhisperRecognizer recognizer(c.model.string(), {}, languages);
    RecordingCancellation cancellation;
    RecordingWindowResult result =
        recognizer.transcribeRecordingWindow(window, c.language, cancellation);
    EXPECT_EQ(result.language, c.answered);
    ASSERT_FALSE(result.segments.empty());
    EXPECT_EQ(result.segments[0], (TimedSegment{0, 300, c.text}));
    for (std::size_t i = 1; i < result.segments.size(); ++i) {
      EXPECT_EQ(result.segments[i].start, result.segments[i - 1].end) << i;
      EXPECT_GT(result.segments[i].end, result.segments[i].start) << i;
    }
    EXPECT_LE(result.segments.back().end, 1000);
  }
  // The window call leaves the dictation languages alone.
  EXPECT_EQ(languages->lastDetected(), std::nullopt);
}

TEST_F(WhisperRecognizerTest, CancellingAWindowAbortsIt) {
  WhisperRecognizer recognizer(fixtures::englishModel().string());
  RecordingCancellation cancelled;
  cancelled.cancel();
  EXPECT_EQ(errorOf([&] { recognizer.transcribeRecordingWindow(hello(), "en", cancelled); }).kind(),
            Kind::recordingCancelled);

  // A twenty-minute window is read in 3-second steps: far longer than the cancellation.
  std::vector<float> longAudio(16000 * 1200);
  for (std::size_t i = 0; i < longAudio.size(); ++i) longAudio[i] = hello()[i % hello().size()];
  RecordingCancellation cancellation;
  std::atomic<bool> finished{false};
  auto window = std::async(std::launch::async, [&] {
    try {
      recognizer.transcribeRecordingWindow(longAudio, "en", cancellation);
    } catch (const RecognizerError& e) {
      finished = true;
      return e.kind();
    }
    finished = true;
    return Kind::transcriptionFailed;  // not cancelled
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // A silent dictation answers at once, without waiting for the running window.
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.0039f), "");
  EXPECT_FALSE(finished.load());

  cancellation.cancel();
  EXPECT_EQ(window.get(), Kind::recordingCancelled);
  // The recogniser stays usable.
  RecordingCancellation fresh;
  EXPECT_FALSE(recognizer.transcribeRecordingWindow(hello(), "en", fresh).segments.empty());
}

TEST_F(WhisperRecognizerTest, ReleaseFreesOnce) {
  WhisperRecognizer recognizer(fixtures::englishModel().string());
  recognizer.release();
  recognizer.release();
  EXPECT_EQ(errorOf([&] { recognizer.transcribe(hello(), "en", 0.1f); }).kind(),
            Kind::recordingCancelled);
  RecordingCancellation cancellation;
  EXPECT_EQ(
      errorOf([&] { recognizer.transcribeRecordingWindow(hello(), "en", cancellation); }).kind(),
      Kind::recordingCancelled);
  EXPECT_EQ(recognizer.transcribe(hello(), "en", 0.001f), "");
}

TEST_F(WhisperRecognizerTest, DictationFromACapturedWavFile) {
  // espeak-ng's 22,050 Hz recording played through the capture's test input, converted by the
  // capture and recognised with the capture's own loudness.
  const platform::WavAudio wav =
      platform::readWav(fixtures::spokenWav("Hello world, this is a test."));
  auto input = std::make_shared<platform::FakeAudioInput>();
  input->format = wav.format;
  AudioCapture capture(input, std::make_shared<platform::FakeInputDevices>());
  capture.start();
  input->deliver(wav, 512);
  const float rms = capture.sessionRms();
  const std::vector<float> samples = capture.stop();
  const double expected = wav.frames() * 16000.0 / wav.format.sampleRate;
  EXPECT_NEAR(static_cast<double>(samples.size()), expected, 64.0);
  EXPECT_NEAR(rms, rmsOf(hello()), rmsOf(hello()) * 0.05);  // as sox converts it
  EXPECT_GT(rms, WhisperRecognizer::silenceRms);

  WhisperRecognizer recognizer(fixtures::englishModel().string());
  EXPECT_EQ(recognizer.transcribe(samples, "en", rms), "hello world");
}

// The debug lines of one recogniser. The line `holdAt` (when given) is held on the thread that
// wrote it until a line starting with `until` arrives, so a test can act while the warm-up is
// known to be running.
class DebugLines {
 public:
  DebugLines(std::string holdAt = {}, std::string until = {})
      : holdAt_(std::move(holdAt)), until_(std::move(until)) {}

  platform::LogSink sink() {
    return [this](std::string_view line) {
      std::unique_lock lock(mutex_);
      lines_.emplace_back(line);
      changed_.notify_all();
      if (!holdAt_.empty() && line == holdAt_) {
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return hasLocked(until_); });
      }
    };
  }

  // Waits (up to a minute) for a line starting with `prefix`.
  bool waitFor(const std::string& prefix) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return hasLocked(prefix); });
  }

  // The lines after the one that names the speech backend, which every recogniser writes first.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> after = lines_;
    if (!after.empty() && after.front().starts_with(runsOn)) after.erase(after.begin());
    return after;
  }
  static constexpr const char* runsOn = "[quendrile] whisper runs on ";

 private:
  bool hasLocked(const std::string& prefix) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  }

  std::string holdAt_, until_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

constexpr const char* warmUpStarted = "[quendrile] whisper warm-up started";
constexpr const char* warmUpTook = "[quendrile] whisper warm-up took ";
constexpr const char* warmUpSuperseded = "[quendrile] whisper warm-up superseded by ";
constexpr const char* warmUpStopped = "[quendrile] whisper warm-up stopped after ";

TEST_F(WhisperRecognizerTest, WarmUpRunsOnceAfterLoadingAndLogsItsTime) {
  DebugLines debug;
  WhisperRecognizer recognizer(fixtures::englishModel().string(),
                               WhisperRecognizerOptions{.warmUp = true, .debugLog = debug.sink()});
  ASSERT_TRUE(debug.waitFor(warmUpTook));
  EXPECT_EQ(recognizer.transcribe(hello(), "en", rmsOf(hello())), "hello world");
  recognizer.release();
  const std::vector<std::string> lines = debug.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], warmUpStarted);
  EXPECT_TRUE(lines[1].starts_with(warmUpTook) && lines[1].ends_with(" ms")) << lines[1];
  // The warm-up leaves the detected languages alone.
  EXPECT_EQ(recognizer.languages().settledLanguage(), std::nullopt);
}

TEST_F(WhisperRecognizerTest, WithoutWarmUpNothingRunsAfterLoading) {
  DebugLines debug;
  {
    WhisperRecognizer recognizer(
        fixtures::englishModel().string(),
        WhisperRecognizerOptions{.warmUp = false, .debugLog = debug.sink()});
    EXPECT_EQ(recognizer.transcribe(hello(), "en", rmsOf(hello())), "hello world");
  }
  EXPECT_TRUE(debug.lines().empty());
}

// whisper.cpp's own lines (model sizes, buffers) go to the debug log: nothing on standard error
// at the default level, whole lines marked "[whisper] " with QUENDRILE_DEBUG set.
TEST_F(WhisperRecognizerTest, WhisperOwnLogGoesToTheDebugLogOnly) {
  const char* before = std::getenv("QUENDRILE_DEBUG");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  for (const bool debugging : {false, true}) {
    SCOPED_TRACE(debugging ? "QUENDRILE_DEBUG=1" : "default level");
    if (debugging) {
      ::setenv("QUENDRILE_DEBUG", "1", 1);
    } else {
      ::unsetenv("QUENDRILE_DEBUG");
    }
    ::testing::internal::CaptureStderr();
    {
      WhisperRecognizer recognizer(fixtures::englishModel().string(),
                                   WhisperRecognizerOptions{.warmUp = false, .debugLog = {}});
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    if (!debugging) {
      EXPECT_EQ(output, "");
      continue;
    }
    EXPECT_NE(output.find("loading model"), std::string::npos) << output;
    std::istringstream lines(output);
    // whisper.cpp's lines, and the recogniser's own (which CPU backend it runs on).
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.find("[whisper] ") != std::string::npos ||
                  line.find("[quendrile] ") != std::string::npos)
          << line;
    }
  }
  if (saved) {
    ::setenv("QUENDRILE_DEBUG", saved->c_str(), 1);
  } else {
    ::unsetenv("QUENDRILE_DEBUG");
  }
}

TEST_F(WhisperRecognizerTest, WorkArrivingDuringTheWarmUpStopsIt) {
  // The warm-up is held right after it started until it has been superseded; the caller then
  // waits only for whisper.cpp to stop at its first check.
  struct Case {
    const char* by;
    std::function<void(WhisperRecognizer&)> arrive;
  };
  const Case cases[] = {
      {"a dictation",
       [](WhisperRecognizer& r) {
         EXPECT_EQ(r.transcribe(hello(), "en", rmsOf(hello())), "hello world");
       }},
      {"a recording window",
       [](WhisperRecognizer& r) {
         RecordingCancellation cancellation;
         EXPECT_FALSE(r.transcribeRecordingWindow(hello(), "en", cancellation).segments.empty());
       }},
      {"release",
       [](WhisperRecognizer& r) {
         r.release();
         EXPECT_EQ(errorOf([&] { r.transcribe(hello(), "en", 0.1f); }).kind(),
                   Kind::recordingCancelled);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by);
    DebugLines debug(warmUpStarted, warmUpSuperseded);
    WhisperRecognizer recognizer(
        fixtures::englishModel().string(),
        WhisperRecognizerOptions{.warmUp = true, .debugLog = debug.sink()});
    ASSERT_TRUE(debug.waitFor(warmUpStarted));
    c.arrive(recognizer);
    recognizer.release();
    const std::vector<std::string> lines = debug.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], warmUpStarted);
    EXPECT_EQ(lines[1], std::string(warmUpSuperseded) + c.by);
    EXPECT_TRUE(lines[2].starts_with(warmUpStopped)) << lines[2];
  }
}

TEST(WhisperThreads, LeavesTwoProcessorsAndAtMostEight) {
  const std::pair<long, int> cases[] = {{1, 1}, {2, 1},  {3, 1},  {4, 2},
                                        {8, 6}, {10, 8}, {64, 8}, {0, 1}};
  for (auto [processors, threads] : cases) {
    EXPECT_EQ(WhisperRecognizer::threadCountFor(processors), threads) << processors;
  }
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(WhisperRecognizer::threadCount(), WhisperRecognizer::threadCountFor(CPU_COUNT(&set)));
}

}  // namespace
}  // namespace quendrile::dictation
