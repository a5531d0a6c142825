// The recogniser's bounds against real whisper.cpp: the window a dictation is encoded with and
// its guard, the deadline and step bound that end a recognition as unfinished, and
// cancelCurrent(), with scripted models that loop.
#include "Quendrile/dictation/engines/recognition_limits.h"

#include <gtest/gtest.h>
#include <whisper.h>

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "Quendrile/dictation/engines/speech_backend.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"

namespace quendrile::dictation {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = WhisperRecognizer::RecognizerError::Kind;
using RecognizerError = WhisperRecognizer::RecognizerError;

std::vector<float> speechFor(double seconds) {
  static const std::vector<float> speech = fixtures::speech("Hello world, this is a test.");
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = speech[i % speech.size()];
  return samples;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

// The lines a recogniser writes to its debug log.
class DebugLines {
 public:
  platform::LogSink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  bool has(std::string_view part) {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

WhisperRecognizerOptions quiet(RecognitionLimits limits = {}, platform::LogSink log = {}) {
  WhisperRecognizerOptions options;
  options.warmUp = false;
  options.debugLog = log ? std::move(log) : [](std::string_view) {};
  options.limits = limits;
  return options;
}

TEST(DictationWindow, CoversTheAudioWithMarginInWholeSteps) {
  // Seconds of audio → encoder positions (0: the full 30-s window). 512 positions are 10.24 s.
  const std::pair<double, int> cases[] = {{0.5, 512}, {5, 512},     {9.9, 768}, {10, 768},
                                          {20, 1280}, {23.6, 1280}, {23.7, 0},  {28, 0},
                                          {30, 0},    {45, 0},      {0, 512}};
  for (auto [seconds, context] : cases) {
    EXPECT_EQ(dictationAudioContext(static_cast<std::size_t>(std::lround(seconds * 16000))),
              context)
        << seconds << " s";
  }
  for (int context : dictationAudioContexts()) {
    EXPECT_EQ(context % audioContextStep, 0) << context;
    EXPECT_LT(context, fullAudioContext) << context;
  }
}

TEST(DictationLimits, GrowWithTheAudio) {
  RecognitionLimits limits;
  limits.deadlineSeconds = {30, 2};
  limits.decoderSteps = {100, 10};
  EXPECT_EQ(limits.deadlineFor(0), std::chrono::seconds(30));
  EXPECT_EQ(limits.deadlineFor(16000 * 15), std::chrono::seconds(60));
  EXPECT_EQ(limits.decoderStepsFor(0), 100);
  EXPECT_EQ(limits.decoderStepsFor(8000), 105);  // half a second
}

TEST(RepeatsItself, FiveTimesBackToBackOfAtMostEightTokens) {
  const auto times = [](std::vector<int> unit, int n, std::vector<int> tail = {}) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), unit.begin(), unit.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<int> tokens;
    bool repeats;
  };
  const Case cases[] = {
      {"nothing", {}, false},
      {"a sentence", {5, 6, 7, 8, 9, 10, 5, 6, 11}, false},
      {"one word four times", times({3}, 4), false},
      {"one word five times", times({3}, 5), true},
      {"a phrase four times and a half", times({1, 2, 3}, 4, {1, 2}), false},
      {"a phrase five times after a sentence",
       [&] {
         std::vector<int> t{9, 8, 7};
         auto loop = times({1, 2, 3}, 5);
         t.insert(t.end(), loop.begin(), loop.end());
         return t;
       }(),
       true},
      {"eight tokens five times", times({1, 2, 3, 4, 5, 6, 7, 8}, 5), true},
      {"nine tokens five times", times({1, 2, 3, 4, 5, 6, 7, 8, 9}, 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(repeatsItself(c.tokens), c.repeats) << c.name;
}

// The CPU backend is the module built for this processor, loaded from beside the ggml library.
TEST(SpeechBackend, LoadsTheVariantForThisProcessor) {
  const auto& cpu = speech_backend::load();
  ASSERT_TRUE(cpu.has_value());
  const std::filesystem::path module(cpu->module);
  EXPECT_EQ(module.parent_path(), std::filesystem::path(speech_backend::moduleFolder()));
  EXPECT_TRUE(module.filename().string().starts_with("libggml-cpu")) << cpu->module;
  // The variant uses the widest vector instructions this processor has.
  const auto has = [&](std::string_view feature) {
    return std::find(cpu->features.begin(), cpu->features.end(), feature) != cpu->features.end();
  };
  __builtin_cpu_init();
  EXPECT_EQ(has("AVX2"), __builtin_cpu_supports("avx2") != 0) << cpu->module;
  EXPECT_EQ(has("AVX512"), __builtin_cpu_supports("avx512f") != 0) << cpu->module;
  // A recogniser names it in its debug log.
  DebugLines debug;
  WhisperRecognizer recognizer(fixtures::englishModel().string(), quiet({}, debug.sink()));
  EXPECT_TRUE(debug.has("[quendrile] whisper runs on " + cpu->module + " ("));
}

// With the window sized to two seconds of audio the model says " one" until something stops it;
// the recogniser then runs the full window, where it says "hello world". Both of whisper's
// own ways of noticing a loop lead there: the step bound, and (with a bound it never reaches)
// whisper refusing the text at every temperature.
TEST(DictationWindow, ALoopInTheSizedWindowRunsAgainWithTheFullWindow) {
  struct Case {
    const char* name;
    double stepsPerSecond;
  };
  const Case cases[] = {{"step bound", 32}, {"every temperature refused", 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLines debug;
    RecognitionLimits limits;
    limits.decoderSteps.perAudioSecond = c.stepsPerSecond;
    // Six temperatures of 220 steps, most of them with five decoders: minutes on a busy machine.
    limits.deadlineSeconds = {3600, 0};
    WhisperRecognizer recognizer(fixtures::shortWindowLoopModel().string(),
                                 quiet(limits, debug.sink()));
    EXPECT_EQ(recognizer.transcribe(speechFor(2), "en", 0.1f), "hello world");
    EXPECT_TRUE(debug.has("-position window looped; again with the full window"));
  }

  // Whole windows from the start: no loop, no second run.
  DebugLines debug;
  WhisperRecognizerOptions full = quiet({}, debug.sink());
  full.sizedWindow = false;
  WhisperRecognizer recognizer(fixtures::shortWindowLoopModel().string(), full);
  EXPECT_EQ(recognizer.transcribe(speechFor(2), "en", 0.1f), "hello world");
  EXPECT_FALSE(debug.has("looped"));
}

TEST(DictationWindow, RecordingWindowsKeepTheFullWindow) {
  WhisperRecognizer recognizer(fixtures::shortWindowLoopModel().string(), quiet());
  RecordingCancellation cancellation;
  const RecordingWindowResult result =
      recognizer.transcribeRecordingWindow(speechFor(2), "en", cancellation);
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_EQ(result.segments[0].text, " hello world");
}

TEST(RecognitionLimits, ALoopEndsAtItsStepBoundAsUnfinished) {
  WhisperRecognizer recognizer(fixtures::loopingModel().string(), quiet());
  const RecognizerError error = errorOf([&] { recognizer.transcribe(speechFor(2), "en", 0.1f); });
  EXPECT_EQ(error.kind(), Kind::unfinished);
  EXPECT_EQ(error.reason(), "unfinished");
  // 96 steps and 32 for each of the two seconds.
  EXPECT_STREQ(error.what(), "Recognition did not finish: it decoded past its bound of 160 steps");

  RecordingCancellation cancellation;
  const RecognizerError window =
      errorOf([&] { recognizer.transcribeRecordingWindow(speechFor(2), "en", cancellation); });
  EXPECT_EQ(window.kind(), Kind::unfinished);
  EXPECT_STREQ(window.what(), "Recognition did not finish: it decoded past its bound of 160 steps");
}

TEST(RecognitionLimits, ALoopEndsAtItsDeadlineAsUnfinished) {
  // Two minutes of audio are four windows of looping at every temperature: far longer than the
  // deadline.
  RecognitionLimits limits;
  limits.deadlineSeconds = {0.5, 0.005};
  limits.decoderSteps = {1e9, 0};
  WhisperRecognizer recognizer(fixtures::loopingModel().string(), quiet(limits));
  const std::vector<float> audio = speechFor(120);
  const double deadline = 0.5 + 0.005 * 120;
  const auto dictate = [&] { recognizer.transcribe(audio, "en", 0.1f); };
  RecordingCancellation cancellation;
  const auto window = [&] { recognizer.transcribeRecordingWindow(audio, "en", cancellation); };
  for (const auto& run : {std::function<void()>(dictate), std::function<void()>(window)}) {
    const auto started = Clock::now();
    const RecognizerError error = errorOf(run);
    const double took = secondsSince(started);
    EXPECT_EQ(error.kind(), Kind::unfinished);
    EXPECT_STREQ(error.what(), "Recognition did not finish: it ran past its deadline of 1.1 s");
    EXPECT_GE(took, deadline);
    EXPECT_LT(took, deadline + 2.0);
    std::printf("[ figures  ] a loop stopped %.3f s after its %.1f-s deadline\n", took - deadline,
                deadline);
  }
}

// cancelCurrent() stops the dictation running now inside a graph computation: one encoder pass
// of this model takes seconds, the stop a small part of one.
TEST(CancelCurrent, StopsARunningDictationWithinAGraphNode) {
  WhisperRecognizerOptions options = quiet();
  options.sizedWindow = false;
  WhisperRecognizer recognizer(fixtures::slowEncoderModel().string(), options);
  const std::vector<float> audio = speechFor(2);

  auto started = Clock::now();
  EXPECT_EQ(recognizer.transcribe(audio, "en", 0.1f), "hello world");
  const double whole = secondsSince(started);

  auto dictation = std::async(std::launch::async, [&] {
    return recognizer.transcribe(audio, "en", 0.1f, CurrencyTest{}, {});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  started = Clock::now();
  recognizer.cancelCurrent();
  const std::string answer = dictation.get();
  const double stop = secondsSince(started);
  EXPECT_EQ(answer, "");
  // Against the whole run measured just before, so a loaded machine slows both sides; the
  // half-second goal itself is measured unloaded (its figure is printed below).
  EXPECT_LT(stop, whole / 4);
  std::printf("[ figures  ] cancelled after %.3f s, against %.3f s for the whole recognition\n",
              stop, whole);

  // Only what was running or waiting: the next dictation runs.
  EXPECT_EQ(recognizer.transcribe(audio, "en", 0.1f), "hello world");
}

TEST(CancelCurrent, LeavesRecordingWindowsAlone) {
  // One encoder pass of this model takes seconds: the window is running when the cancel comes.
  WhisperRecognizer recognizer(fixtures::slowEncoderModel().string(), quiet());
  RecordingCancellation cancellation;
  auto window = std::async(std::launch::async, [&] {
    return recognizer.transcribeRecordingWindow(speechFor(2), "en", cancellation);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recognizer.cancelCurrent();
  const RecordingWindowResult result = window.get();
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_EQ(result.segments[0].text, " hello world");
}

}  // namespace
}  // namespace quendrile::dictation
