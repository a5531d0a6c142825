#include "Quendrile/recording/recording_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quendrile::recording::RecordingResampler {
namespace {

// Phases kept per kernel: a 48 kHz source has one; a rate whose ratio to 16 kHz is not exact
// in binary spreads over many, and past this bound the weights are computed per sample.
constexpr std::size_t kPhaseLimit = 4096;

}  // namespace

bool usableRate(double nativeRate) {
  return std::isfinite(nativeRate) && nativeRate >= 8000 && nativeRate <= 96000;
}

std::optional<FrameRange> nativeRange(std::int64_t startSample, std::int64_t count,
                                      std::int64_t totalFrames, double nativeRate) {
  if (totalFrames <= 0 || startSample < 0 || count <= 0 || count > kMaxCount ||
      !usableRate(nativeRate)) {
    return std::nullopt;
  }
  const double ratio = nativeRate / 16000;
  const auto half = static_cast<std::int64_t>(std::ceil(8 * std::max(1.0, ratio)));
  const std::int64_t lower =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(ratio * startSample)) - half);
  const std::int64_t upper = std::min<std::int64_t>(
      totalFrames,
      static_cast<std::int64_t>(std::ceil(static_cast<double>(startSample + count - 1) * ratio)) +
          half + 1);
  if (lower >= upper) return std::nullopt;
  return FrameRange{lower, upper};
}

Kernel::Kernel(double nativeRate)
    : ratio_(nativeRate / 16000),
      cutoff_(std::min(1.0, 1.0 / ratio_)),
      halfWidth_(8 * std::max(1.0, ratio_)),
      reach_(static_cast<std::int64_t>(std::ceil(halfWidth_)) + 1) {}

double Kernel::weight(double x, double cutoff, double halfWidth) {
  const double scaled = cutoff * x;
  const double sinc = std::abs(scaled) < 1e-12
                          ? 1.0
                          : std::sin(std::numbers::pi * scaled) / (std::numbers::pi * scaled);
  const double hann = 0.5 + 0.5 * std::cos(std::numbers::pi * x / halfWidth);
  return cutoff * sinc * hann;
}

Kernel::Taps Kernel::taps(std::int64_t position) {
  const double centre = static_cast<double>(position) * ratio_;
  const auto first = static_cast<std::int64_t>(std::ceil(centre - halfWidth_));
  const auto last = static_cast<std::int64_t>(std::floor(centre + halfWidth_));
  // centre = base + phase exactly, so for a tap j, j - centre and (j - base) - phase are the
  // same real number and round to the same double: the cached weight is the direct one.
  const double base = std::floor(centre);
  const double phase = centre - base;
  const auto baseFrame = static_cast<std::int64_t>(base);
  const std::vector<double>* weights = nullptr;
  if (auto found = phases_.find(phase); found != phases_.end()) {
    weights = &found->second;
  } else {
    std::vector<double> fresh(static_cast<std::size_t>(2 * reach_ + 1));
    for (std::int64_t k = -reach_; k <= reach_; ++k) {
      fresh[static_cast<std::size_t>(k + reach_)] =
          weight(static_cast<double>(k) - phase, cutoff_, halfWidth_);
    }
    if (phases_.size() < kPhaseLimit) {
      weights = &phases_.emplace(phase, std::move(fresh)).first->second;
    } else {
      scratch_ = std::move(fresh);
      weights = &scratch_;
    }
  }
  const std::int64_t offset = first - baseFrame + reach_;
  return {first, weights->data() + offset, std::max<std::int64_t>(0, last - first + 1)};
}

}  // namespace quendrile::recording::RecordingResampler
