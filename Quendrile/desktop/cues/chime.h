// Plays the feedback cues while sound feedback is on: the sounds are loaded once from the
// application's sound folder; a cue whose file is missing or unreadable stays silent.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "Quendrile/desktop/cues/feedback_cue.h"
#include "platform/sound/sound_player.h"

namespace quendrile::desktop {

class Chime {
 public:
  Chime(platform::SoundPlayer& player, std::filesystem::path soundFolder);

  // Absent until the interface pushes the setting; sounds play only while it is true.
  std::optional<bool> setting;
  // The interface's `enabled` argument: a missing or non-Boolean value switches sounds off.
  void setSoundFeedback(std::optional<bool> enabled) { setting = enabled.value_or(false); }

  void play(FeedbackCue cue);

  // The loaded sounds, built on first use.
  const std::map<FeedbackCue, std::shared_ptr<const platform::SoundClip>>& bank();

 private:
  platform::SoundPlayer& player_;
  std::filesystem::path folder_;
  std::optional<std::map<FeedbackCue, std::shared_ptr<const platform::SoundClip>>> bank_;
};

// The folder of the generated sounds of this build.
std::filesystem::path builtSoundFolder();

}  // namespace quendrile::desktop
