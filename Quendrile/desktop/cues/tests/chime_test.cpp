/*
 * Checks a Chime against a fake player that records what it is asked to play. The built sound
 * files must load into a bank of distinct, audible clips; playing must follow the feedback
 * setting; and a folder with one sound missing and one unreadable must silence just those two
 * cues. The bank serves as the reference for what the player received.
 */
#include "Quendrile/desktop/cues/chime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "platform/sound/fake/fake_sound_player.h"

namespace quendrile::desktop {
namespace {

// Written out by hand: a new cue belongs here too, since the bank's size is compared with this
// list.
const std::vector<FeedbackCue> kAllCues = {FeedbackCue::started, FeedbackCue::success,
                                           FeedbackCue::attention, FeedbackCue::failure,
                                           FeedbackCue::empty};

TEST(ChimeTest, BuiltSoundsAreShortAndAudible) {
  platform::FakeSoundPlayer player;
  Chime chime(player, builtSoundFolder());
  const auto& bank = chime.bank();
  ASSERT_EQ(bank.size(), kAllCues.size());
  for (FeedbackCue cue : kAllCues) {
    SCOPED_TRACE(std::string(soundName(cue)));
    const auto& clip = *bank.at(cue);
    EXPECT_EQ(clip.sampleRate, 44100u);
    EXPECT_EQ(clip.channels, 1u);
    // One channel, so samples are frames: the bounds allow more than 2205 and fewer than 26460
    // samples at 44100 per second.
    const double seconds = double(clip.samples.size()) / clip.sampleRate;
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 0.6);
    int peak = 0;
    for (auto s : clip.samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);  // never clipped
  }
  // Each cue sounds different.
  for (std::size_t a = 0; a < kAllCues.size(); ++a) {
    for (std::size_t b = a + 1; b < kAllCues.size(); ++b) {
      EXPECT_NE(bank.at(kAllCues[a])->samples, bank.at(kAllCues[b])->samples);
    }
  }
}

TEST(ChimeTest, PlaysOnlyWhileTheSettingIsOn) {
  platform::FakeSoundPlayer player;
  Chime chime(player, builtSoundFolder());
  chime.play(FeedbackCue::started);  // nothing pushed yet
  EXPECT_TRUE(player.played.empty());

  chime.setSoundFeedback(true);
  chime.play(FeedbackCue::started);
  chime.play(FeedbackCue::failure);
  ASSERT_EQ(player.played.size(), 2u);
  EXPECT_EQ(player.played[0], chime.bank().at(FeedbackCue::started));
  EXPECT_EQ(player.played[1], chime.bank().at(FeedbackCue::failure));

  chime.setSoundFeedback(std::nullopt);  // a missing or non-Boolean value
  EXPECT_EQ(chime.setting, false);
  chime.play(FeedbackCue::success);
  EXPECT_EQ(player.played.size(), 2u);
}

TEST(ChimeTest, MissingOrBrokenSoundSilencesOnlyItsCue) {
  // The process id keeps runs at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("quendrile-chime-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (FeedbackCue cue : kAllCues) {
    const std::string name = std::string(soundName(cue)) + ".wav";
    if (cue == FeedbackCue::empty) continue;  // missing
    if (cue == FeedbackCue::attention) {
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the chime is built.
      std::ofstream(folder / name) << "not a sound";
      continue;
    }
    std::filesystem::copy_file(builtSoundFolder() / name, folder / name);
  }
  platform::FakeSoundPlayer player;
  Chime chime(player, folder);
  chime.setting = true;
  chime.play(FeedbackCue::empty);
  chime.play(FeedbackCue::attention);
  EXPECT_TRUE(player.played.empty());
  chime.play(FeedbackCue::success);
  EXPECT_EQ(player.played.size(), 1u);
  // Five cues less the missing and the unreadable one leave three clips.
  EXPECT_EQ(chime.bank().size(), 3u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quendrile::desktop
