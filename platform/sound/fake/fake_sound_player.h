// A sound player that only records what it was asked to play.
#pragma once

#include <memory>
#include <vector>

#include "platform/sound/sound_player.h"

namespace quendrile::platform {

class FakeSoundPlayer final : public SoundPlayer {
 public:
  void play(std::shared_ptr<const SoundClip> clip) override { played.push_back(std::move(clip)); }
  std::vector<std::shared_ptr<const SoundClip>> played;
};

}  // namespace quendrile::platform
