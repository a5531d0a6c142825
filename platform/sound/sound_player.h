// Short sounds played to the default output: user-interface cues that start at once and
// play to their end on their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quendrile::platform {

// Interleaved 16-bit samples.
struct SoundClip {
  std::uint32_t sampleRate = 44100;
  std::uint32_t channels = 1;
  std::vector<std::int16_t> samples;
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts playing and returns at once; a sound that cannot play stays silent.
  virtual void play(std::shared_ptr<const SoundClip> clip) = 0;
};

}  // namespace quendrile::platform
