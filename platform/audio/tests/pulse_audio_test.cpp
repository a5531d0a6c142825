// Against a private PulseAudio daemon: a tone played into a null sink is recorded through
// the real backend from a source that carries the sink's monitor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/audio_converter.h"
#include "platform/audio/linux/pulse_audio_input.h"
#include "platform/audio/linux/pulse_input_devices.h"
#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/audio/wav_file.h"

namespace quendrile::platform {
namespace {

using testing::privateDaemonFolder;
using testing::PrivatePulseDaemon;
using testing::PrivatePulseDaemonTest;

class PulseAudioTest : public PrivatePulseDaemonTest<PulseAudioTest> {
 public:
  static constexpr const char* daemonName = "audio";
};

TEST_F(PulseAudioTest, ListsSourcesButNotMonitors) {
  PulseInputDevices devices(daemon->server());
  auto list = devices.available();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (InputDevices::Device{"test_mic", "Test Microphone"}));
  EXPECT_TRUE(devices.deviceID("test_mic").has_value());
  EXPECT_EQ(devices.deviceID("test_sink.monitor"), std::nullopt);
  EXPECT_EQ(devices.deviceID("system"), std::nullopt);
}

TEST_F(PulseAudioTest, UnreachableServerGivesNoDevicesAndFailsToStart) {
  const std::string nowhere =
      "unix:" + (privateDaemonFolder(PulseAudioTest::daemonName) / "nowhere").string();
  EXPECT_TRUE(PulseInputDevices(nowhere).available().empty());
  PulseAudioInput input(nowhere);
  EXPECT_FALSE(input.setCurrentDevice(0));
  EXPECT_THROW(input.inputFormat(), AudioInputError);
  EXPECT_THROW(input.start(), AudioInputError);
}

TEST_F(PulseAudioTest, UnknownDeviceIsRefused) {
  PulseAudioInput input(daemon->server());
  EXPECT_FALSE(input.setCurrentDevice(4242));
}

TEST_F(PulseAudioTest, RecordsTonePlayedIntoTheSink) {
  PulseInputDevices devices(daemon->server());
  auto micId = devices.deviceID(PrivatePulseDaemon::micName);
  ASSERT_TRUE(micId.has_value());

  PulseAudioInput input(daemon->server());
  ASSERT_TRUE(input.setCurrentDevice(*micId));
  auto format = input.inputFormat();
  ASSERT_TRUE(format.has_value());
  auto converter = makeAudioConverter(*format, {16000, 1, SampleType::float32});
  ASSERT_NE(converter, nullptr);

  std::mutex mutex;
  std::vector<float> captured;
  std::atomic<std::thread::id> tapThread{};
  std::vector<float> scratch(65536);
  input.installTap([&](const AudioBufferView& view) {
    tapThread = std::this_thread::get_id();
    ASSERT_EQ(view.format, *format);
    long n = converter->convert(view, scratch.data(), scratch.size());
    std::lock_guard lock(mutex);
    if (n > 0) captured.insert(captured.end(), scratch.begin(), scratch.begin() + n);
  });
  input.start();

  auto wav = daemon->folder() / "tone.wav";
  writeWav(wav, WavAudio{{48000, 2, SampleType::int16},
                         toInt16Bytes(sineWave(48000, 2, 1.5, 440.0, 0.5f))});
  auto player = daemon->play(wav);
  ASSERT_EQ(player->wait(std::chrono::seconds(20)), 0) << "paplay failed";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  input.stop();
  input.removeTap();

  std::lock_guard lock(mutex);
  EXPECT_NE(tapThread.load(), std::this_thread::get_id());
  // Find the tone in what was recorded (silence before and after it).
  std::size_t first = captured.size(), last = 0;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    if (std::fabs(captured[i]) > 0.1f) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last) << "no tone in " << captured.size() << " samples";
  double seconds = static_cast<double>(last - first) / 16000.0;
  EXPECT_NEAR(seconds, 1.5, 0.1);
  float peak = 0;
  std::size_t crossings = 0;
  for (std::size_t i = first + 1; i <= last; ++i) {
    peak = std::max(peak, std::fabs(captured[i]));
    if ((captured[i - 1] < 0) != (captured[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(peak, 0.5f, 0.05f);
  EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 10.0);

  // Stopped: nothing more arrives.
  std::size_t size = captured.size();
  mutex.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mutex.lock();
  EXPECT_EQ(captured.size(), size);
}

}  // namespace
}  // namespace quendrile::platform
