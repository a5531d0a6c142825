// The capture on the real PulseAudio backend, against a private daemon: a tone played into a
// null sink is captured from a source that carries the sink's monitor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "Quendrile/dictation/engines/audio_capture.h"
#include "platform/audio/linux/pulse_audio_input.h"
#include "platform/audio/linux/pulse_input_devices.h"
#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/audio/wav_file.h"

namespace quendrile::dictation {
namespace {

using platform::testing::privateDaemonFolder;
using platform::testing::PrivatePulseDaemon;
using platform::testing::PrivatePulseDaemonTest;

class AudioCapturePulseTest : public PrivatePulseDaemonTest<AudioCapturePulseTest> {
 public:
  static constexpr const char* daemonName = "capture";

 protected:
  void SetUp() override {
    PrivatePulseDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    input = std::make_shared<platform::PulseAudioInput>(daemon->server());
    devices = std::make_shared<platform::PulseInputDevices>(daemon->server());
    capture = std::make_unique<AudioCapture>(input, devices);
  }
  void TearDown() override { capture.reset(); }

  // Plays `seconds` of a 440 Hz tone at amplitude 0.5 into the sink and waits for the player.
  void playTone(double seconds) {
    auto wav = daemon->folder() / "tone.wav";
    platform::writeWav(wav, platform::WavAudio{{44100, 2, platform::SampleType::int16},
                                               platform::toInt16Bytes(platform::sineWave(
                                                   44100, 2, seconds, 440.0, 0.5f))});
    auto player = daemon->play(wav);
    ASSERT_EQ(player->wait(std::chrono::seconds(20)), 0) << "paplay failed";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  // The span of samples louder than 0.1, in seconds, with its frequency.
  static std::pair<double, double> toneIn(const std::vector<float>& samples) {
    std::size_t first = samples.size(), last = 0, crossings = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (std::fabs(samples[i]) > 0.1f) {
        first = std::min(first, i);
        last = i;
      }
    }
    if (first >= last) return {0, 0};
    for (std::size_t i = first + 1; i <= last; ++i) {
      if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    double seconds = static_cast<double>(last - first) / 16000.0;
    return {seconds, crossings / 2.0 / seconds};
  }

  std::shared_ptr<platform::PulseAudioInput> input;
  std::shared_ptr<platform::PulseInputDevices> devices;
  std::unique_ptr<AudioCapture> capture;
};

TEST_F(AudioCapturePulseTest, CapturesTheChosenMicrophone) {
  capture->setInputDeviceUID("unplugged-mic");
  capture->setInputDeviceFallbacks({PrivatePulseDaemon::micName});
  capture->start();
  EXPECT_EQ(capture->activeDeviceUID(), PrivatePulseDaemon::micName);
  playTone(1.5);
  EXPECT_NEAR(capture->level(), 0.0f, 0.01f);  // the sink is silent again
  auto samples = capture->stop();
  auto [seconds, frequency] = toneIn(samples);
  EXPECT_NEAR(seconds, 1.5, 0.1);
  EXPECT_NEAR(frequency, 440.0, 10.0);
  EXPECT_GT(samples.size(), 24'000u);
}

TEST_F(AudioCapturePulseTest, CapturesTheDefaultInput) {
  capture->start();
  EXPECT_EQ(capture->activeDeviceUID(), "system");
  playTone(1.0);
  float rms = capture->sessionRms();
  double duration = capture->duration();
  auto samples = capture->stop();
  // The microphone keeps delivering until the stop, so the duration read while capturing
  // counts what had arrived by then: never more than the stop hands over, and at most a few
  // buffers less.
  const double handedOver = static_cast<double>(samples.size()) / 16000.0;
  EXPECT_LE(duration, handedOver);
  EXPECT_GT(duration, handedOver - 0.25);
  auto [seconds, frequency] = toneIn(samples);
  EXPECT_NEAR(seconds, 1.0, 0.1);
  EXPECT_NEAR(frequency, 440.0, 10.0);
  // A tone of amplitude 0.5 has RMS 0.354; silence around it lowers the whole capture's.
  EXPECT_GT(rms, 0.05f);
  EXPECT_LT(rms, 0.36f);
}

TEST(AudioCapturePulseUnreachable, EngineFailsWithTheServersReason) {
  const std::string nowhere =
      "unix:" + (privateDaemonFolder(AudioCapturePulseTest::daemonName) / "nowhere").string();
  AudioCapture capture(std::make_shared<platform::PulseAudioInput>(nowhere),
                       std::make_shared<platform::PulseInputDevices>(nowhere));
  try {
    capture.start();
    FAIL() << "started without a server";
  } catch (const AudioCapture::CaptureError& e) {
    EXPECT_EQ(e.kind(), AudioCapture::CaptureError::Kind::engineFailed);
    EXPECT_NE(e.message().find("PulseAudio"), std::string::npos) << e.message();
  }
  EXPECT_FALSE(capture.isRunning());
}

}  // namespace
}  // namespace quendrile::dictation
