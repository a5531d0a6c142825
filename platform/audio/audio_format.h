// Sample formats and buffer views exchanged between audio inputs, converters and their users.
// A view borrows the samples of one delivered buffer; it is valid only during the call.
#pragma once

#include <cstdint>

namespace quendrile::platform {

enum class SampleType { float32, int16 };

// Interleaved samples: frame f of channel c is sample f * channels + c.
struct AudioFormat {
  double sampleRate = 0;
  std::uint32_t channels = 0;
  SampleType sampleType = SampleType::float32;

  bool valid() const { return sampleRate > 0 && channels > 0 && channels <= 64; }
  std::uint32_t bytesPerFrame() const {
    return channels * (sampleType == SampleType::float32 ? 4u : 2u);
  }
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

struct AudioBufferView {
  const void* data = nullptr;  // may be null for a gap in the stream
  std::uint32_t frames = 0;
  AudioFormat format;
  // Monotonic seconds (CLOCK_MONOTONIC) at which the first frame was captured; 0 when the
  // engine cannot tell yet.
  double hostTime = 0;
};

}  // namespace quendrile::platform
