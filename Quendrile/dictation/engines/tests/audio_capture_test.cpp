/*
 * Drives AudioCapture against a fake input, fake device list and hand-advanced queue, so that
 * neither sound hardware nor real time decides a result. Most checks deliver a ramp whose values
 * encode their positions, then read it back through samples() or stop() and compare counts and
 * order. The rest cover device choice, start failures, loudness, format conversion, the periodic
 * refill of spare buffers, and release while running.
 */
#include "Quendrile/dictation/engines/audio_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "platform/audio/fake/fake_audio_input.h"
#include "platform/audio/fake/fake_input_devices.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::dictation {
namespace {

using platform::AudioFormat;
using platform::FakeAudioInput;
using platform::FakeInputDevices;
using platform::InputSource;
using platform::SampleType;
using Kind = AudioCapture::CaptureError::Kind;

// Samples whose value tells their position, to check order and gaps.
std::vector<float> ramp(std::size_t count, std::size_t from = 0) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>((from + i) % 100'000) / 100'000.0f;
  }
  return samples;
}

// Exact float comparison works because ramp computes the same expression and 16 kHz mono float
// passes through unchanged. An empty vector counts as a ramp, so callers check the size as well.
bool isRamp(const std::vector<float>& samples, std::size_t from = 0) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != static_cast<float>((from + i) % 100'000) / 100'000.0f) return false;
  }
  return true;
}

// ADD_FAILURE records the failure without leaving the test, so a value must still be returned;
// noInput is merely that value. Exceptions of other types pass through.
template <class F>
AudioCapture::CaptureError captureErrorOf(F&& f) {
  try {
    f();
  } catch (const AudioCapture::CaptureError& e) {
    return e;
  }
  ADD_FAILURE() << "no CaptureError";
  return AudioCapture::CaptureError::noInput();
}

// Each test gets its own fakes and an idle capture. The constructor body adjusts the fakes after
// the capture was built, which works because both hold the same objects through shared pointers.
class AudioCaptureTest : public ::testing::Test {
 protected:
  AudioCaptureTest() {
    // 16 kHz mono float arrives unchanged, so sample counts are exact.
    input->format = AudioFormat{16000, 1, SampleType::float32};
    devices->sources = std::vector<InputSource>{{5, "usb-mic", "USB Microphone", 1},
                                                {6, "headset", "Headset", 1},
                                                {7, "speakers", "Speakers", 0}};
    // These are the ids the fake input agrees to switch to; 7, the output-only speakers, is left
    // out.
    input->usableDevices = {5, 6};
  }

  // Delivers `seconds` of ramp in 20 ms buffers, continuing from what was delivered.
  void speak(double seconds) {
    // Rounding keeps a product just below a whole number from losing a sample: 0.7 s gives 11,200
    // samples, or 35 buffers of 320.
    auto count = static_cast<std::size_t>(std::llround(seconds * 16000));
    auto samples = ramp(count, delivered);
    input->deliver(samples, 320);
    delivered += count;
  }

  std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
  std::shared_ptr<FakeInputDevices> devices = std::make_shared<FakeInputDevices>();
  std::shared_ptr<dispatch::ManualQueue> keeperQueue =
      std::make_shared<dispatch::ManualQueue>("keeper");
  // Must stay declared after the fakes and the queue, since members are initialised in declaration
  // order and this one takes all three.
  AudioCapture capture{input, devices, platform::makeAudioConverter, keeperQueue};
  std::size_t delivered = 0;
};

// The permission check has to come before any device work: although a listed microphone is
// preferred, no device is tried, no tap is installed and the active device stays "system".
TEST_F(AudioCaptureTest, NotAuthorizedTouchesNothing) {
  input->authorized = false;
  capture.setInputDeviceUID("usb-mic");
  auto error = captureErrorOf([&] { capture.start(); });
  EXPECT_EQ(error.kind(), Kind::notAuthorized);
  EXPECT_STREQ(error.what(), "notAuthorized");
  EXPECT_EQ(capture.activeDeviceUID(), "system");
  EXPECT_TRUE(input->deviceAttempts.empty());
  EXPECT_EQ(input->startCalls, 0);
  EXPECT_FALSE(input->hasTap());
  EXPECT_FALSE(capture.storageStats().capturing);
  EXPECT_FALSE(capture.isRunning());
}

TEST_F(AudioCaptureTest, TwentyFiveSecondsFillTwoBuffers) {
  capture.start();
  EXPECT_TRUE(input->running());
  speak(25);
  auto stats = capture.storageStats();
  // A storage buffer holds 160,000 samples, or 10 s. The 400,000 samples of 25 s therefore fill
  // two and leave 80,000 in the third.
  EXPECT_EQ(stats.filledBuffers, 2u);
  EXPECT_EQ(stats.currentSamples, 80'000u);
  EXPECT_DOUBLE_EQ(capture.duration(), 25.0);
  auto all = capture.stop();
  ASSERT_EQ(all.size(), 400'000u);
  EXPECT_TRUE(isRamp(all));
  EXPECT_FALSE(input->running());
  EXPECT_FALSE(input->hasTap());
  EXPECT_DOUBLE_EQ(capture.duration(), 0.0);
}

TEST_F(AudioCaptureTest, SamplesAfterPositions) {
  capture.start();
  // 12 s are 192,000 samples: one full buffer of 160,000 and 32,000 in the next. Every case below
  // has that total as its `next`, even when the position asked for lies past the end.
  speak(12);
  struct Case {
    std::int64_t after;
    std::size_t count;
    std::int64_t next;
  };
  const Case cases[] = {
      {0, 192'000, 192'000},       // crosses the first buffer boundary
      {192'000, 0, 192'000},       // at the end
      {250'000, 0, 192'000},       // past the end
      {-5, 192'000, 192'000},      // negative reads from 0
      {150'000, 42'000, 192'000},  // across the boundary
      {160'000, 32'000, 192'000},  // exactly at the boundary
      {159'999, 32'001, 192'000},
  };
  for (const auto& c : cases) {
    auto answer = capture.samples(c.after);
    EXPECT_EQ(answer.samples.size(), c.count) << c.after;
    EXPECT_EQ(answer.next, c.next) << c.after;
    // A negative position is read from 0, so the expected ramp starts there too.
    EXPECT_TRUE(
        isRamp(answer.samples, static_cast<std::size_t>(std::max<std::int64_t>(c.after, 0))))
        << c.after;
  }
}

TEST_F(AudioCaptureTest, StreamPumpReadsEverythingOnce) {
  capture.start();
  std::vector<float> streamed;
  std::int64_t next = 0;
  // 30 steps of 11,200 samples make 336,000. The buffer boundaries at 160,000 and 320,000 both
  // fall inside a step, so some reads have to join two buffers without a gap or repeat.
  for (int step = 0; step < 30; ++step) {
    speak(0.7);
    auto answer = capture.samples(next);
    streamed.insert(streamed.end(), answer.samples.begin(), answer.samples.end());
    next = answer.next;
  }
  EXPECT_EQ(streamed.size(), delivered);
  EXPECT_TRUE(isRamp(streamed));
}

TEST_F(AudioCaptureTest, StopAndDiscardOutcomes) {
  EXPECT_TRUE(capture.stop().empty());  // idle: nothing, no failure

  capture.start();
  // Stopping a capture that received nothing is an error, unlike stopping an idle one, yet it must
  // still shut the input down so that the next start works.
  auto error = captureErrorOf([&] { capture.stop(); });
  EXPECT_EQ(error.kind(), Kind::noInput);
  EXPECT_STREQ(error.what(), "noInput");
  EXPECT_FALSE(input->running());
  EXPECT_FALSE(capture.storageStats().capturing);

  capture.start();
  speak(3);
  capture.discard();
  EXPECT_FALSE(input->running());
  EXPECT_FALSE(capture.isRunning());
  EXPECT_DOUBLE_EQ(capture.duration(), 0.0);
  EXPECT_TRUE(capture.samples(0).samples.empty());
  // The discard left the capture idle, so this gives an empty result and not noInput.
  EXPECT_TRUE(capture.stop().empty());
}

// Starting while running must change nothing. The unbroken ramp of 48,000 samples shows that the
// first 2 s survived and the last second was appended to them.
TEST_F(AudioCaptureTest, SecondStartKeepsTheSamples) {
  capture.start();
  speak(2);
  capture.start();
  EXPECT_EQ(input->startCalls, 1);
  speak(1);
  auto all = capture.stop();
  EXPECT_EQ(all.size(), 48'000u);
  EXPECT_TRUE(isRamp(all));
}

TEST_F(AudioCaptureTest, LevelAndLoudness) {
  EXPECT_EQ(capture.sessionRms(), 0.0f);
  capture.start();
  // With no samples yet the answer is 0, not the result of dividing zero by zero.
  EXPECT_EQ(capture.sessionRms(), 0.0f);
  std::vector<float> loud(1600, 0.5f);
  // The loudest sample is negative, so the level has to be a peak of absolute values.
  loud[100] = -0.9f;
  std::vector<float> quiet(1600, 0.1f);
  input->deliver(loud, 1600);
  EXPECT_FLOAT_EQ(capture.level(), 0.9f);
  input->deliver(quiet, 1600);
  EXPECT_FLOAT_EQ(capture.level(), 0.1f);  // the latest buffer only
  // The sum of squares over both buffers is 399.75 + 0.81 + 16 = 416.56; divided by 3,200 samples,
  // its root is about 0.361. Unlike the level, the session RMS covers everything since the start.
  double sum = 1599 * 0.25 + 0.81 + 1600 * 0.01;
  EXPECT_NEAR(capture.sessionRms(), std::sqrt(sum / 3200), 1e-6);
  capture.stop();
  EXPECT_EQ(capture.level(), 0.0f);
  EXPECT_EQ(capture.sessionRms(), 0.0f);

  capture.start();
  input->deliver(loud, 1600);
  capture.discard();
  EXPECT_EQ(capture.level(), 0.0f);
  EXPECT_EQ(capture.sessionRms(), 0.0f);
}

TEST_F(AudioCaptureTest, DevicePinning) {
  struct Case {
    const char* name;
    std::string preferred;
    std::vector<std::string> fallbacks;
    bool selectable;
    std::string active;
    std::vector<std::uint32_t> attempts;
  };
  // `attempts` lists the device ids tried, in order. Names missing from the device list and
  // devices without inputs are passed over before any attempt, so they leave no id there.
  const Case cases[] = {
      {"system is never set", "system", {"usb-mic"}, true, "system", {}},
      {"preferred", "headset", {"usb-mic"}, true, "headset", {6}},
      {"unknown preferred, first fallback", "gone", {"usb-mic", "headset"}, true, "usb-mic", {5}},
      {"system fallback skipped", "gone", {"system", "headset"}, true, "headset", {6}},
      {"output-only device skipped", "speakers", {"headset"}, true, "headset", {6}},
      {"nothing usable", "gone", {"also-gone"}, true, "system", {}},
      {"no device selection", "usb-mic", {}, false, "system", {}},
  };
  for (const auto& c : cases) {
    // A fresh input for each case keeps the attempts of one from showing up in the next.
    auto fake = std::make_shared<FakeAudioInput>();
    fake->format = input->format;
    fake->usableDevices = {5, 6};
    fake->deviceSelection = c.selectable;
    AudioCapture pinned(fake, devices, platform::makeAudioConverter, keeperQueue);
    pinned.setInputDeviceUID(c.preferred);
    pinned.setInputDeviceFallbacks(c.fallbacks);
    pinned.start();
    EXPECT_EQ(pinned.activeDeviceUID(), c.active) << c.name;
    EXPECT_EQ(fake->deviceAttempts, c.attempts) << c.name;
    EXPECT_EQ(fake->currentDevice.has_value(), c.active != "system") << c.name;
    pinned.discard();
  }
}

TEST_F(AudioCaptureTest, DeviceThatRefusesFallsBack) {
  input->usableDevices = {6};  // usb-mic is listed but cannot be set
  capture.setInputDeviceUID("usb-mic");
  capture.setInputDeviceFallbacks({"headset"});
  capture.start();
  EXPECT_EQ(capture.activeDeviceUID(), "headset");
  // A listed device that refuses does leave an attempt, and the search then goes on to the
  // fallbacks.
  EXPECT_EQ(input->deviceAttempts, (std::vector<std::uint32_t>{5, 6}));
  // Needed before the next start, which would otherwise be ignored as a second start of a running
  // capture.
  capture.discard();

  // Back to the default: the earlier pin does not stay.
  capture.setInputDeviceUID("system");
  capture.start();
  EXPECT_EQ(capture.activeDeviceUID(), "system");
  EXPECT_EQ(input->currentDevice, std::nullopt);
}

TEST_F(AudioCaptureTest, StartFailures) {
  {
    input->format.reset();
    auto error = captureErrorOf([&] { capture.start(); });
    EXPECT_EQ(error.kind(), Kind::converterUnavailable);
    EXPECT_STREQ(error.what(), "converterUnavailable");
    EXPECT_FALSE(input->hasTap());
  }
  {
    // Here the format is known but the factory yields no converter for it; the capture reports the
    // same kind of error as for a missing format.
    AudioCapture noConverter(
        input, devices, [](const AudioFormat&, const AudioFormat&) { return nullptr; },
        keeperQueue);
    input->format = AudioFormat{44100, 2, SampleType::float32};
    EXPECT_EQ(captureErrorOf([&] { noConverter.start(); }).kind(), Kind::converterUnavailable);
  }
  {
    // The format and converter are in order now, so the failure comes from starting the input
    // itself. Its text is kept as it is in message(), while what() wraps it in the kind's name;
    // the tap must be gone afterwards.
    input->startError = "Connection refused";
    auto error = captureErrorOf([&] { capture.start(); });
    EXPECT_EQ(error.kind(), Kind::engineFailed);
    EXPECT_EQ(error.message(), "Connection refused");
    EXPECT_STREQ(error.what(), "engineFailed(\"Connection refused\")");
    EXPECT_FALSE(input->hasTap());
    EXPECT_FALSE(capture.isRunning());
    EXPECT_TRUE(capture.stop().empty());  // never ran
  }
  input->startError.reset();
  // Back to the format that needs no conversion, so that one second is exactly 16,000 samples
  // again.
  input->format = AudioFormat{16000, 1, SampleType::float32};
  capture.start();  // a later start works
  speak(1);
  EXPECT_EQ(capture.stop().size(), 16'000u);
}

TEST_F(AudioCaptureTest, KeeperRefillsSpares) {
  capture.start();
  auto stats = capture.storageStats();
  EXPECT_EQ(stats.spareBuffers, 2u);
  EXPECT_GE(stats.filledSlots, AudioCapture::filledReserve);
  // Samples reach into a third buffer at 20 s, so the one in use at the start and both spares are
  // taken.
  speak(25);  // takes both spares
  EXPECT_EQ(capture.storageStats().spareBuffers, 0u);
  // The keeper runs once a second on this queue: half a second changes nothing, the second half
  // brings the refill.
  keeperQueue->advanceBy(dispatch::seconds(0.5));
  EXPECT_EQ(capture.storageStats().spareBuffers, 0u);
  keeperQueue->advanceBy(dispatch::seconds(0.5));
  EXPECT_EQ(capture.storageStats().spareBuffers, 2u);
  // The current buffer already holds 80,000 samples, so 480,000 more complete three and leave
  // 80,000 in a fourth. That takes three new buffers with only two spares at hand.
  speak(30);  // three more full buffers: one allocated on the spot, nothing lost
  auto all = capture.stop();
  EXPECT_EQ(all.size(), delivered);
  EXPECT_TRUE(isRamp(all));
  // Stopped: the keeper is gone and the storage stays closed.
  keeperQueue->advanceBy(dispatch::seconds(5));
  EXPECT_EQ(capture.storageStats().spareBuffers, 0u);
}

TEST_F(AudioCaptureTest, ConvertsTheDeviceFormat) {
  input->format = AudioFormat{48000, 2, SampleType::int16};
  capture.start();
  auto tone = platform::sineWave(48000, 2, 2.0, 440, 0.5f);
  input->deliver(platform::toInt16Bytes(tone), 1024);
  auto all = capture.stop();
  EXPECT_LE(all.size(), 32'000u);
  // 2 s at 16 kHz are 32,000 samples; the conversion may come out up to 64 samples, or 4 ms,
  // short.
  EXPECT_GE(all.size(), 32'000u - 64u);
  float peak = 0;
  for (float s : all) peak = std::max(peak, std::fabs(s));
  // The amplitude has to survive both the mix to mono and the resampling; adding two equal
  // channels without halving would give a peak near 1.
  EXPECT_NEAR(peak, 0.5f, 0.02f);
}

TEST_F(AudioCaptureTest, DeliveryOnItsOwnThread) {
  // A device thread delivers while the stream pump reads, as in a dictation.
  capture.start();
  auto samples = ramp(16000 * 30);
  // The fake takes raw bytes, so the float samples are passed as they lie in memory, matching the
  // float32 format set in the fixture.
  input->play(std::vector<std::uint8_t>(
                  reinterpret_cast<const std::uint8_t*>(samples.data()),
                  reinterpret_cast<const std::uint8_t*>(samples.data() + samples.size())),
              441);
  std::vector<float> streamed;
  std::int64_t next = 0;
  while (streamed.size() < samples.size()) {
    auto answer = capture.samples(next);
    streamed.insert(streamed.end(), answer.samples.begin(), answer.samples.end());
    next = answer.next;
    // Lets the keeper refill spares while the device thread is using them up; this queue's time
    // does not follow the audio.
    keeperQueue->advanceBy(dispatch::seconds(1));
    std::this_thread::yield();
  }
  // The playing thread has to be finished before the stop, whose count is compared with the whole
  // ramp.
  input->waitUntilPlayed();
  EXPECT_EQ(streamed.size(), samples.size());
  EXPECT_TRUE(isRamp(streamed));
  EXPECT_EQ(capture.stop().size(), samples.size());
}

TEST_F(AudioCaptureTest, ReleasedCaptureLeavesTheDeviceAlone) {
  {
    // Goes out of scope while still running, with no stop or discard, so its destructor alone must
    // stop the input and remove the tap. The fixture's queue outlives it and could still run a
    // tick left behind.
    AudioCapture shortLived(input, devices, platform::makeAudioConverter, keeperQueue);
    shortLived.start();
    EXPECT_TRUE(input->running());
  }
  EXPECT_FALSE(input->running());
  EXPECT_FALSE(input->hasTap());
  keeperQueue->advanceBy(dispatch::seconds(3));  // no keeper tick reaches the freed capture
}

}  // namespace
}  // namespace quendrile::dictation
