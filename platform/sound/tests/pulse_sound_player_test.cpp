// Against a private PulseAudio daemon: a clip played as an event sound reaches the null sink,
// heard on the source that carries the sink's monitor.
#include "platform/sound/linux/pulse_sound_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/audio/linux/pulse_audio_input.h"
#include "platform/audio/linux/pulse_input_devices.h"
#include "platform/audio/testing/private_pulse_daemon_test.h"

namespace quendrile::platform {
namespace {

using testing::PrivatePulseDaemon;
using testing::PrivatePulseDaemonTest;

class PulseSoundPlayerTest : public PrivatePulseDaemonTest<PulseSoundPlayerTest> {
 public:
  static constexpr const char* daemonName = "sound";
};

std::shared_ptr<SoundClip> tone(double seconds) {
  auto clip = std::make_shared<SoundClip>();
  clip->sampleRate = 44100;
  clip->channels = 1;
  const auto frames = static_cast<std::size_t>(seconds * clip->sampleRate);
  for (std::size_t i = 0; i < frames; ++i) {
    clip->samples.push_back(
        static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 660 * double(i) / 44100)));
  }
  return clip;
}

// Records the sink's monitor while `during` runs; answers the loudest sample heard.
float loudestWhile(const PrivatePulseDaemon& daemon, const std::function<void()>& during) {
  PulseInputDevices devices(daemon.server());
  auto mic = devices.deviceID(PrivatePulseDaemon::micName);
  EXPECT_TRUE(mic.has_value());
  PulseAudioInput input(daemon.server());
  EXPECT_TRUE(input.setCurrentDevice(*mic));
  std::atomic<float> loudest{0};
  std::atomic<int> buffers{0};
  input.installTap([&](const AudioBufferView& view) {
    const auto format = view.format;
    float peak = 0;
    if (view.data == nullptr) return;
    if (format.sampleType == SampleType::float32) {
      const auto* s = reinterpret_cast<const float*>(view.data);
      for (std::size_t i = 0; i < view.frames * format.channels; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    } else if (format.sampleType == SampleType::int16) {
      const auto* s = reinterpret_cast<const std::int16_t*>(view.data);
      for (std::size_t i = 0; i < view.frames * format.channels; ++i)
        peak = std::max(peak, std::fabs(s[i] / 32768.0f));
    }
    if (peak > loudest.load()) loudest = peak;
    ++buffers;
  });
  input.start();
  during();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (loudest.load() < 0.05f && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  input.stop();
  EXPECT_GT(buffers.load(), 0);
  return loudest.load();
}

TEST_F(PulseSoundPlayerTest, ClipReachesTheSink) {
  PulseSoundPlayer player(daemon->server());
  const float loudest = loudestWhile(*daemon, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    player.play(tone(0.5));
  });
  EXPECT_GT(loudest, 0.1f);
}

TEST_F(PulseSoundPlayerTest, NothingPlayedIsSilence) {
  const float loudest =
      loudestWhile(*daemon, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  EXPECT_LT(loudest, 0.01f);
}

TEST_F(PulseSoundPlayerTest, UnreachableServerStaysSilent) {
  PulseSoundPlayer player("unix:/nonexistent/quendrile/socket");
  EXPECT_NO_THROW(player.play(tone(0.05)));
  EXPECT_NO_THROW(player.play(nullptr));
}

}  // namespace
}  // namespace quendrile::platform
