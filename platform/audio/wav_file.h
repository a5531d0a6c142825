// Minimal RIFF WAVE reading and writing for cue sounds and test audio: interleaved 16-bit PCM
// or 32-bit float samples, any rate and channel count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/audio/audio_format.h"

namespace quendrile::platform {

struct WavAudio {
  AudioFormat format;
  std::vector<std::uint8_t> bytes;  // interleaved samples in `format`
  std::uint32_t frames() const {
    return format.bytesPerFrame() == 0
               ? 0
               : static_cast<std::uint32_t>(bytes.size() / format.bytesPerFrame());
  }
};

class WavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws WavError for anything but PCM 16-bit or IEEE float 32-bit data.
WavAudio readWav(const std::filesystem::path& path);
void writeWav(const std::filesystem::path& path, const WavAudio& audio);

// Interleaved float samples of one sine tone on every channel.
std::vector<float> sineWave(double sampleRate, std::uint32_t channels, double seconds,
                            double frequency, float amplitude);
// Float samples as 16-bit PCM bytes (clipped to [-1, 1]).
std::vector<std::uint8_t> toInt16Bytes(std::span<const float> samples);
std::vector<std::uint8_t> toFloatBytes(std::span<const float> samples);

}  // namespace quendrile::platform
