// Against a private PulseAudio daemon: every cue played by the chime reaches the null sink.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Quendrile/desktop/cues/chime.h"
#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/sound/linux/pulse_sound_player.h"
#include "platform/sound/testing/sink_monitor.h"

namespace quendrile::desktop {
namespace {

class ChimePulseTest : public platform::testing::PrivatePulseDaemonTest<ChimePulseTest> {
 public:
  static constexpr const char* daemonName = "chime";
};

TEST_F(ChimePulseTest, EveryCueReachesTheSink) {
  // The player is declared before the chime that plays through it, so it is destroyed after it.
  platform::PulseSoundPlayer player(daemon->server());
  Chime chime(player, builtSoundFolder());
  // A chime plays nothing until the setting is pushed, so without this line the sink would stay
  // silent and each check below would fail.
  chime.setSoundFeedback(true);
  for (FeedbackCue cue : {FeedbackCue::started, FeedbackCue::success, FeedbackCue::attention,
                          FeedbackCue::failure, FeedbackCue::empty}) {
    SCOPED_TRACE(std::string(soundName(cue)));
    const auto heard = platform::testing::listenToSink(*daemon, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      chime.play(cue);
    });
    // Checks loudness only: a value above 0.05 tells a cue from silence, not one cue from another.
    EXPECT_GT(heard.loudest, 0.05f);
  }
}

}  // namespace
}  // namespace quendrile::desktop
