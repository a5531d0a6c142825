// Against a private PulseAudio daemon: a clip played as an event sound reaches the null sink,
// heard on the source that carries the sink's monitor.
#include "platform/sound/linux/pulse_sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/sound/testing/sink_monitor.h"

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

TEST_F(PulseSoundPlayerTest, ClipReachesTheSink) {
  PulseSoundPlayer player(daemon->server());
  const auto heard = testing::listenToSink(*daemon, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    player.play(tone(0.5));
  });
  EXPECT_GT(heard.buffers, 0);
  EXPECT_GT(heard.loudest, 0.1f);
}

TEST_F(PulseSoundPlayerTest, SilentClipIsHeardAsSilence) {
  PulseSoundPlayer player(daemon->server());
  auto silence = tone(2.0);
  std::fill(silence->samples.begin(), silence->samples.end(), 0);
  const auto heard = testing::listenToSink(
      *daemon, [&] { player.play(silence); }, 0.05f, 2.5);
  EXPECT_GT(heard.buffers, 0);
  EXPECT_LT(heard.loudest, 0.01f);
}

// An application that ends while a cue plays does not wait for it: the player's end stops the
// clip, and the sink goes quiet.
TEST_F(PulseSoundPlayerTest, EndingThePlayerStopsTheClipStillPlaying) {
  auto player = std::make_unique<PulseSoundPlayer>(daemon->server());
  const auto began = testing::listenToSink(*daemon, [&] { player->play(tone(10.0)); });
  ASSERT_GT(began.loudest, 0.1f) << "the clip never played";
  const auto ending = std::chrono::steady_clock::now();
  player.reset();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - ending;
  EXPECT_LT(took.count(), 2.0) << "the end waited for the clip";
  // What the sink had already taken plays out first; then silence from another player keeps
  // the sink running while it is listened to.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  PulseSoundPlayer other(daemon->server());
  auto silence = tone(3.0);
  std::fill(silence->samples.begin(), silence->samples.end(), 0);
  const auto after = testing::listenToSink(
      *daemon, [&] { other.play(silence); }, 0.05f, 2.5);
  EXPECT_GT(after.buffers, 0);
  EXPECT_LT(after.loudest, 0.01f) << "the clip played on after the player ended";
}

TEST_F(PulseSoundPlayerTest, UnreachableServerStaysSilent) {
  PulseSoundPlayer player("unix:/nonexistent/quendrile/socket");
  EXPECT_NO_THROW(player.play(tone(0.05)));
  EXPECT_NO_THROW(player.play(nullptr));
}

}  // namespace
}  // namespace quendrile::platform
