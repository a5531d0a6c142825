// Stateful conversion of a running stream of buffers into another rate and channel count.
// The converter keeps its resampling history across calls and is never told the stream ended.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/audio/audio_format.h"

namespace quendrile::platform {

class AudioConverter {
 public:
  virtual ~AudioConverter() = default;

  // Converts one input buffer into `out` (room for `capacity` frames of the output format).
  // Answers the number of frames written, or -1 when the conversion failed.
  virtual long convert(const AudioBufferView& input, float* out, std::size_t capacity) = 0;
};

// Builds the libswresample converter from `input` to float samples of `output`;
// nothing when either format cannot be converted.
std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& input,
                                                   const AudioFormat& output);

}  // namespace quendrile::platform
