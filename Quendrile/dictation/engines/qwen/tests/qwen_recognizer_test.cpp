/*
 * Checks the stages a capture passes on its way to a text, first one by one and then together in
 * the recogniser. A loudness gate and a voice activity check come first and answer "" for a quiet
 * or speechless capture; after them the model is validated and the scripted helper asked. The
 * recogniser tests put a fake classifier in place of the real one and count classifier starts,
 * validations and launches, which shows how far a capture got. Language names from the helper are
 * mapped to codes on the way back.
 */
#include "Quendrile/dictation/engines/qwen/qwen_recognizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <random>

#include "Quendrile/dictation/engines/qwen/tests/qwen_engine_support.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::dictation {
namespace {

using testing::ScriptedModelFolder;

// A sine of `amplitude` (root mean square amplitude / sqrt 2) over `count` samples.
std::vector<float> tone(std::size_t count, float amplitude = 0.1f) {
  // At the default amplitude the root mean square is about 0.0707, which is why most calls pass
  // 0.07 as the session loudness.
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 220.0 * double(i) / 16'000));
  }
  return samples;
}

// Frames of 320 samples: 'x' loud (0.1), '.' silent.
std::vector<float> frames(const std::string& pattern) {
  // The sine starts again in each loud frame, so all of them are equally loud. 320 samples are 20
  // ms at 16 kHz.
  std::vector<float> samples;
  for (char frame : pattern) {
    const auto part = frame == 'x' ? tone(320) : std::vector<float>(320, 0.0f);
    samples.insert(samples.end(), part.begin(), part.end());
  }
  return samples;
}

// The session loudness is passed separately from the samples, so a case can set the two against
// each other. Acceptance needs a finite loudness of at least 0.004, nine voiced frames and five of
// them in a row.
TEST(QwenSpeechGate, AcceptsOnlyLongEnoughLoudEnoughVoicedCaptures) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  auto withSample = [](std::vector<float> samples, std::size_t at, float value) {
    samples[at] = value;
    return samples;
  };
  struct Case {
    const char* name;
    std::vector<float> samples;
    float rms;
    bool accepted;
  };
  // 2,880 samples are exactly nine frames; one sample less leaves eight whole ones. "xxxx.xxxx.x"
  // has nine voiced frames but no run longer than four. A tone of amplitude 0.02 has a root mean
  // square of about 0.0141, below 0.07 / 4 = 0.0175, so none of its frames is voiced. One bad
  // sample in a whole frame refuses the capture, however many other frames are voiced.
  const std::vector<Case> cases = {
      {"2,880 loud samples", tone(2880), 0.07f, true},
      {"2,879 loud samples", tone(2879), 0.07f, false},
      {"session loudness below 0.004", tone(16'000), 0.0039f, false},
      {"session loudness 0.004", tone(16'000, 0.0113f), 0.004f, true},
      {"session loudness not a number", tone(16'000), nan, false},
      {"session loudness infinite", tone(16'000), inf, false},
      {"9 voiced frames without a run of 5", frames("xxxx.xxxx.x.........."), 0.05f, false},
      {"5 consecutive and 4 elsewhere", frames("xxxxx..xx..xx........"), 0.05f, true},
      {"8 voiced frames in one run", frames("xxxxxxxx............."), 0.05f, false},
      {"a not-a-number sample in a frame", withSample(tone(16'000), 5'000, nan), 0.07f, false},
      {"an infinite sample in a frame", withSample(tone(16'000), 0, inf), 0.07f, false},
      // 16,000 samples are 50 whole frames; a bad sample past them is never read.
      {"a bad sample in the incomplete last frame", withSample(tone(16'100), 16'050, nan), 0.07f,
       true},
      {"frames below a quarter of the session loudness", tone(16'000, 0.02f), 0.07f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QwenSpeechGate::accepts(c.samples, c.rms), c.accepted) << c.name;
  }
}

// Records the blocks it is fed; finds speech from the block `speechFrom` on.
class FakeClassifier final : public SpeechClassifier {
 public:
  struct Block {
    std::size_t size;
    // Offset of the block's first sample in the capture; padding does not shift it.
    std::size_t position;
    std::size_t nonZero;  // samples that are not zero padding
    friend bool operator==(const Block&, const Block&) = default;
  };
  // Collected over all analyses of this classifier and not cleared by `start`.
  std::vector<Block> blocks;
  // Index of the first block that holds speech: 0 for the first block, empty for no speech at all.
  std::optional<std::size_t> speechFrom;
  bool unavailable = false;
  bool failOnAnalyze = false;
  // Counts attempts, also those that throw because the classifier is unavailable.
  int starts = 0;

  std::unique_ptr<SpeechAnalysis> start() override {
    ++starts;
    if (unavailable) throw ClassifierUnavailable();
    return std::make_unique<Analysis>(*this);
  }

 private:
  // Writes into its classifier through a reference, so the classifier must outlive it. `found_`
  // belongs to one analysis and stays true once set.
  class Analysis final : public SpeechAnalysis {
   public:
    explicit Analysis(FakeClassifier& owner) : owner_(owner) {}
    void analyze(std::span<const float> block, std::size_t position) override {
      if (owner_.failOnAnalyze) throw ClassifierUnavailable();
      std::size_t nonZero = 0;
      for (float s : block) nonZero += s != 0.0f;
      owner_.blocks.push_back({block.size(), position, nonZero});
      // The block is already stored here, so the size is its index plus one. With `speechFrom` 1
      // the first block gives 1 > 1, false, and the second 2 > 1, true.
      if (owner_.speechFrom && owner_.blocks.size() > *owner_.speechFrom) found_ = true;
    }
    void complete() override {}
    bool speechFound() const override { return found_; }

   private:
    FakeClassifier& owner_;
    bool found_ = false;
  };
};

// The value is 0.5; what matters is that it is not zero, so the fake can tell samples from
// padding.
std::vector<float> ones(std::size_t count) { return std::vector<float>(count, 0.5f); }

// Blocks are one second long, 16,000 samples. A tail under half a second is padded with zeros to
// 8,000: 36,000 samples give two full blocks and a tail of 4,000 in a block of 8,000. A tail of
// 12,000 goes in as it is. Feeding stops at the first block with speech, so 48,000 samples may
// need a single block.
TEST(QwenVoiceActivity, FeedsPaddedBlocksUntilSpeechIsFound) {
  using Block = FakeClassifier::Block;
  struct Case {
    const char* name;
    std::size_t samples;
    std::optional<std::size_t> speechFrom;
    std::vector<Block> blocks;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"short capture padded to half a second", 2'880, std::nullopt, {{8'000, 0, 2'880}}, false},
      {"7,999 samples padded", 7'999, 0, {{8'000, 0, 7'999}}, true},
      {"one second in one block", 16'000, std::nullopt, {{16'000, 0, 16'000}}, false},
      {"a short tail padded",
       36'000,
       std::nullopt,
       {{16'000, 0, 16'000}, {16'000, 16'000, 16'000}, {8'000, 32'000, 4'000}},
       false},
      {"a tail between half a second and a second unpadded",
       28'000,
       std::nullopt,
       {{16'000, 0, 16'000}, {12'000, 16'000, 12'000}},
       false},
      {"stops after the block where speech is found", 48'000, 0, {{16'000, 0, 16'000}}, true},
      {"speech in the second block",
       48'000,
       1,
       {{16'000, 0, 16'000}, {16'000, 16'000, 16'000}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClassifier classifier;
    classifier.speechFrom = c.speechFrom;
    EXPECT_EQ(QwenVoiceActivity::accepts(ones(c.samples), classifier), c.accepted);
    EXPECT_EQ(classifier.blocks, c.blocks);
  }
  FakeClassifier classifier;
  EXPECT_FALSE(QwenVoiceActivity::accepts({}, classifier));
  EXPECT_EQ(classifier.starts, 0) << "no samples: no analysis";
}

// One classifier serves all three captures, so speech found in the sentence must not carry over to
// the later ones.
TEST(WebRtcSpeechClassifier, HearsASpokenSentenceAndNotNearSilence) {
  WebRtcSpeechClassifier classifier;
  const std::vector<float> sentence =
      fixtures::speech("The quick brown fox jumps over the lazy dog.");
  // Makes sure the speech fixture gave more than a second of audio before its content is judged.
  ASSERT_GT(sentence.size(), 16'000u);
  EXPECT_TRUE(QwenVoiceActivity::accepts(sentence, classifier));

  // The fixed seed gives the same noise on each run.
  std::mt19937 random(7);
  std::normal_distribution<float> hiss(0.0f, 0.0005f);
  std::vector<float> nearSilence(48'000);
  for (float& s : nearSilence) s = hiss(random);
  EXPECT_FALSE(QwenVoiceActivity::accepts(nearSilence, classifier));
  EXPECT_FALSE(QwenVoiceActivity::accepts(std::vector<float>(48'000, 0.0f), classifier));
}

// A known name wins over the requested language, in any letter case: "Spanish" with "en" requested
// gives "es". An unknown or empty name falls back to the request, and to no language when that was
// "auto".
TEST(QwenRecognizerLanguage, NamesInWordsMapToCodes) {
  struct Case {
    const char* helper;
    const char* requested;
    std::optional<std::string> detected;
  };
  for (const Case& c :
       {Case{"English", "auto", "en"}, Case{"ENGLISH", "ko", "en"}, Case{"korean", "auto", "ko"},
        Case{"Japanese", "auto", "ja"}, Case{"Chinese", "auto", "zh"}, Case{"Spanish", "en", "es"},
        Case{"Klingon", "de", "de"}, Case{"Klingon", "auto", std::nullopt}, Case{"", "fr", "fr"},
        Case{"", "auto", std::nullopt}}) {
    EXPECT_EQ(QwenRecognizer::mapLanguage(c.helper, c.requested), c.detected)
        << c.helper << " / " << c.requested;
  }
}

// The recogniser holds the transport, which works with a raw pointer to `queue_`, so the queue is
// declared first and destroyed last. The counters are atomic because some attempts run on other
// threads.
class QwenRecognizerTest : public ::testing::Test {
 protected:
  QwenRecognizerTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    QwenPipeTransport::Options transport;
    transport.executable = QUENDRILE_QWEN_HELPER_SCRIPTED;
    transport.modelFolder = folder_.path().string();
    transport.deadlines = &queue_;
    transport.afterLaunchBeforePublish = [this] { ++launches_; };
    classifier_ = std::make_shared<FakeClassifier>();
    // Speech is found in the first block unless a test changes this, so a capture that passes the
    // gate reaches the model.
    classifier_->speechFrom = 0;
    QwenRecognizer::Options options;
    options.transport = QwenPipeTransport::make(std::move(transport));
    options.validateModel = [this] {
      ++validations_;
      return modelValid_.load();
    };
    options.classifier = classifier_;
    recognizer_ = std::make_unique<QwenRecognizer>(std::move(options));
  }

  ~QwenRecognizerTest() override {
    // Lets go of the transport first, then gives a helper that ignored SIGTERM its second of
    // manual time, so that no process is left when the members go.
    recognizer_.reset();
    queue_.advanceBy(dispatch::seconds(1));
    EXPECT_TRUE(testing::waitFor([] { return testing::childProcesses().empty(); }));
  }

  dispatch::ManualQueue queue_{"qwen-deadlines"};
  ScriptedModelFolder folder_;
  std::shared_ptr<FakeClassifier> classifier_;
  std::atomic<int> launches_{0};
  std::atomic<int> validations_{0};
  std::atomic<bool> modelValid_{true};
  std::unique_ptr<QwenRecognizer> recognizer_;
};

using Transport = QwenPipeTransport;

// The first two captures fail the gate, one by length and one by loudness. The third passes it and
// is turned down by the classifier, which makes the single start.
TEST_F(QwenRecognizerTest, QuietOrSpeechlessCapturesNeverReachTheHelper) {
  EXPECT_EQ(recognizer_->transcribe(tone(2'879), "auto", 0.07f), "");
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "auto", 0.003f), "");
  classifier_->speechFrom.reset();
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "auto", 0.07f), "");
  EXPECT_EQ(classifier_->starts, 1) << "the gate refuses before the classifier is asked";
  classifier_->unavailable = true;
  // A classifier that cannot work, at its start or in the middle of a block, is an error and must
  // not look like a capture without speech.
  EXPECT_THROW(recognizer_->transcribe(tone(16'000), "auto", 0.07f), ClassifierUnavailable);
  classifier_->unavailable = false;
  classifier_->failOnAnalyze = true;
  EXPECT_THROW(recognizer_->transcribe(tone(16'000), "auto", 0.07f), ClassifierUnavailable);
  EXPECT_EQ(validations_, 0);
  EXPECT_EQ(launches_, 0);
  EXPECT_EQ(recognizer_->resolvedLanguage(), std::nullopt);
}

// Only a passed validation is remembered. The first call fails it, the second checks again and
// passes, the third skips it: two validations for three calls.
TEST_F(QwenRecognizerTest, AFailedValidationIsCheckedAgainNextTime) {
  folder_.write(R"({"answers":[{"text":"hello","language":"English"}]})");
  modelValid_ = false;
  try {
    recognizer_->transcribe(tone(16'000), "auto", 0.07f);
    ADD_FAILURE() << "transcribed with an invalid model";
  } catch (const QwenRecognizer::Failure& failure) {
    EXPECT_EQ(failure.kind(), QwenRecognizer::FailureKind::modelInvalid);
  }
  EXPECT_EQ(launches_, 0);
  modelValid_ = true;  // reinstalled
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "auto", 0.07f), "hello");
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "auto", 0.07f), "hello");
  EXPECT_EQ(validations_, 2) << "a passed validation holds for the recogniser's life";
  EXPECT_EQ(launches_, 1);
}

TEST_F(QwenRecognizerTest, TheHelpersLanguageBecomesTheResolvedLanguage) {
  folder_.write(
      R"({"answers":[{"text":"one","language":"ENGLISH"},{"text":"two","language":"Klingon"},{"text":"three","language":"Klingon"}]})");
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "auto", 0.07f), "one");
  EXPECT_EQ(recognizer_->resolvedLanguage(), "en");
  // The helper's second answer names a language without a code, so the requested "de" is taken.
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "de", 0.07f), "two");
  EXPECT_EQ(recognizer_->resolvedLanguage(), "de");
  // With "auto" there is nothing to fall back on, and the "de" of the previous call must not
  // remain.
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "auto", 0.07f), "three");
  EXPECT_EQ(recognizer_->resolvedLanguage(), std::nullopt);
  // An empty answer of the speech checks leaves the language as it was.
  EXPECT_EQ(recognizer_->transcribe(tone(100), "ko", 0.07f), "");
  EXPECT_EQ(recognizer_->resolvedLanguage(), std::nullopt);
}

// Here a stale attempt ends in a cancelled failure, not in the empty text the Recognizer base
// class answers. The inner catch checks the kind and throws again so that EXPECT_THROW still sees
// the exception.
TEST_F(QwenRecognizerTest, AnAttemptNoLongerCurrentIsCancelled) {
  EXPECT_THROW(
      {
        try {
          recognizer_->transcribe(tone(16'000), "auto", 0.07f, CurrencyTest{[] { return false; }});
        } catch (const Transport::Failure& failure) {
          EXPECT_EQ(failure.kind(), Transport::FailureKind::cancelled);
          throw;
        }
      },
      Transport::Failure);
  EXPECT_EQ(launches_, 0);
}

TEST_F(QwenRecognizerTest, CancellingEndsTheRunningAttemptAndTheOneWaitingForTheLock) {
  folder_.write(R"({"answers":[{"delayMs":60000}]})");
  // Gives the failure kind, or nothing when the attempt succeeds, so an attempt that was not
  // cancelled fails the comparison below.
  auto attempt = [this] {
    try {
      recognizer_->transcribe(tone(16'000), "auto", 0.07f);
      return std::optional<Transport::FailureKind>();
    } catch (const Transport::Failure& failure) {
      return std::optional(failure.kind());
    }
  };
  auto running = std::async(std::launch::async, attempt);
  // A launch and a pending deadline show that the first attempt is under way, so the second one
  // finds the recogniser taken.
  ASSERT_TRUE(testing::waitFor([&] { return launches_ == 1 && queue_.delayedCount() == 1; }));
  auto waiting = std::async(std::launch::async, attempt);
  // Nothing visible tells that the second attempt has begun to wait, hence the fixed pause. If it
  // began after the cancellation it would count as a new attempt and go on to the helper, as the
  // last one in this test does.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it reads its generation
  recognizer_->cancelCurrent();
  EXPECT_EQ(running.get(), Transport::FailureKind::cancelled);
  EXPECT_EQ(waiting.get(), Transport::FailureKind::cancelled);
  EXPECT_EQ(launches_, 1) << "the waiting attempt never asked the helper";
  EXPECT_EQ(recognizer_->resolvedLanguage(), std::nullopt);
  // A new attempt after the cancellation starts a new helper.
  folder_.write(R"({"answers":[{"text":"again"}]})");
  EXPECT_EQ(recognizer_->transcribe(tone(16'000), "auto", 0.07f), "again");
  EXPECT_EQ(launches_, 2);
}

}  // namespace
}  // namespace quendrile::dictation
