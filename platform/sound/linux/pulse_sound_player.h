// Sound cues through PulseAudio: each clip plays on a playback stream of its own with the
// media role "event", so the sound server treats it as a user-interface sound.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/sound/sound_player.h"

namespace quendrile::platform {

class PulseConnection;

class PulseSoundPlayer final : public SoundPlayer {
 public:
  // Connects lazily to `server` (empty: the user's server) on the first play; when the server
  // cannot be reached the sounds stay silent and the next play tries again.
  explicit PulseSoundPlayer(std::string server = {});
  // Stops the sounds still playing.
  ~PulseSoundPlayer() override;

  void play(std::shared_ptr<const SoundClip> clip) override;

  struct Playback;  // one clip on its stream

 private:
  // With the loop's lock held: stops every clip still playing.
  void stopAll();

  std::string server_;
  std::unique_ptr<PulseConnection> connection_;
  // The clips on their streams, touched under the loop's lock only.
  std::set<Playback*> playing_;
};

}  // namespace quendrile::platform
