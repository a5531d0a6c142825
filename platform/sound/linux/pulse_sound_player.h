// Sound cues through PulseAudio: each clip plays on a playback stream of its own with the
// media role "event", so the sound server treats it as a user-interface sound.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/sound/sound_player.h"

namespace quendrile::platform {

class PulseConnection;

class PulseSoundPlayer final : public SoundPlayer {
 public:
  // Connects lazily to `server` (empty: the user's server) on the first play; when the server
  // cannot be reached the sounds stay silent and the next play tries again.
  explicit PulseSoundPlayer(std::string server = {});
  // Waits for sounds still playing (each is short).
  ~PulseSoundPlayer() override;

  void play(std::shared_ptr<const SoundClip> clip) override;

 private:
  std::string server_;
  std::unique_ptr<PulseConnection> connection_;
  std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace quendrile::platform
