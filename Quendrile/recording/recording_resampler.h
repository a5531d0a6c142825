// The resampler of recording transcription: which native frames a span of 16 kHz mono output
// needs, and the windowed-sinc (Hann) kernel that turns them into that span.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quendrile::recording {

// A half-open range of native frame indices.
struct FrameRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  std::int64_t count() const { return upper - lower; }
  bool contains(std::int64_t frame) const { return frame >= lower && frame < upper; }
  friend bool operator==(const FrameRange&, const FrameRange&) = default;
};

namespace RecordingResampler {

// The largest span one call handles (32 s at 16 kHz).
inline constexpr std::int64_t kMaxCount = 512000;

// True for finite rates from 8,000 to 96,000 Hz.
bool usableRate(double nativeRate);

// The native frames needed for output samples startSample ..< startSample + count of a file
// of `totalFrames` frames; nothing when the request is unusable.
std::optional<FrameRange> nativeRange(std::int64_t startSample, std::int64_t count,
                                      std::int64_t totalFrames, double nativeRate);

// The kernel of one native rate. The weights of an output sample depend only on where it
// falls between two native frames (its phase); they are computed once per phase (up to a
// bound) from the same arithmetic as a direct evaluation, so they are identical to it.
class Kernel {
 public:
  explicit Kernel(double nativeRate);

  struct Taps {
    std::int64_t first = 0;  // native frame of weights[0]
    const double* weights = nullptr;
    std::int64_t count = 0;
  };
  // The taps of output sample position `position` (16 kHz).
  Taps taps(std::int64_t position);

  // One weight, straight from its definition: x is the tap's distance from the centre.
  static double weight(double x, double cutoff, double halfWidth);

 private:
  double ratio_;
  double cutoff_;
  double halfWidth_;
  std::int64_t reach_;  // farthest tap from the centre's integer part, in frames
  std::unordered_map<double, std::vector<double>> phases_;
  std::vector<double> scratch_;
};

// `count` output samples at 16 kHz mono from startSample; `sampleAt(frame, channel)` gives the
// native samples of frames inside `available`; channels are averaged. Nothing when the
// request is unusable (channel count other than 1 or 2, count above kMaxCount, negative
// start, rate outside 8,000 ... 96,000).
template <class SampleAt>
std::optional<std::vector<float>> resample(std::int64_t startSample, std::int64_t count,
                                           double nativeRate, int channelCount,
                                           FrameRange available, SampleAt&& sampleAt) {
  if (channelCount < 1 || channelCount > 2 || count < 0 || count > kMaxCount || startSample < 0 ||
      !usableRate(nativeRate)) {
    return std::nullopt;
  }
  std::vector<float> out(static_cast<std::size_t>(count));
  if (count == 0) return out;
  Kernel kernel(nativeRate);
  for (std::int64_t i = 0; i < count; ++i) {
    const Kernel::Taps taps = kernel.taps(startSample + i);
    double signal = 0;
    double weights = 0;
    for (std::int64_t k = 0; k < taps.count; ++k) {
      const std::int64_t frame = taps.first + k;
      if (!available.contains(frame)) continue;  // neither signal nor weight
      double value = 0;
      for (int c = 0; c < channelCount; ++c) value += static_cast<double>(sampleAt(frame, c));
      value /= channelCount;
      signal += value * taps.weights[k];
      weights += taps.weights[k];
    }
    out[static_cast<std::size_t>(i)] = weights == 0 ? 0.0f : static_cast<float>(signal / weights);
  }
  return out;
}

}  // namespace RecordingResampler
}  // namespace quendrile::recording
