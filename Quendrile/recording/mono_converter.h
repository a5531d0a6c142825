// Blocks of a live source in any rate and channel count turned into the mixer's 48 kHz mono
// float samples: the channels averaged, then resampled by a converter that keeps its state
// from block to block. At 48 kHz mono the samples pass on without a copy.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_format.h"

namespace quendrile::recording {

class MonoConverter {
 public:
  static constexpr double kOutputRate = 48000;
  // Blocks without a host time before the first timed one are dropped (their samples would
  // shift the mixer's alignment), unless this much audio went by without any time.
  static constexpr double kUntimedLimitSeconds = 0.5;

  // Samples, their count and the host time of the first one; valid only during the call.
  using Sink = std::function<void(const float* samples, long count, double hostTime)>;

  // Nothing when blocks of `input` cannot be converted.
  static std::unique_ptr<MonoConverter> make(const platform::AudioFormat& input);

  const platform::AudioFormat& input() const { return input_; }

  // Converts one block of the input format and passes the result to `sink`. Calls nothing
  // for a block of 0 frames, without data, of another format, or whose conversion failed.
  void convert(const platform::AudioBufferView& block, const Sink& sink);

 private:
  explicit MonoConverter(const platform::AudioFormat& input) : input_(input) {}

  platform::AudioFormat input_;
  std::unique_ptr<platform::AudioConverter> resampler_;  // none: 48 kHz passes through
  std::vector<float> mono_;
  std::vector<float> out_;
  bool timed_ = false;
  double untimedSeconds_ = 0;
};

}  // namespace quendrile::recording
