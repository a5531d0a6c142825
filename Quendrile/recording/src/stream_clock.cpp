#include "Quendrile/recording/stream_clock.h"

#include <algorithm>
#include <cmath>

namespace quendrile::recording {

double StreamClock::observe(std::int64_t index, long count, double hostTime) {
  const double blockOrigin = hostTime - static_cast<double>(index) / kRate;
  const double seconds = static_cast<double>(std::max(0L, count)) / kRate;
  if (!started_) {
    started_ = true;
    origin_ = blockOrigin;
    averaged_ = seconds;
    return 0;
  }
  const double off = blockOrigin - origin_;
  if (std::fabs(off) <= kStraySeconds) {
    strayFor_ = 0;
    // The mean of every block so far, then of about the last kSmoothingSeconds.
    averaged_ = std::min(averaged_ + seconds, kSmoothingSeconds);
    if (averaged_ > 0) origin_ += seconds / averaged_ * off;
    return 0;
  }
  strayFor_ += seconds;
  strayOrigin_ = blockOrigin;
  if (std::fabs(off) < kRestartSeconds && strayFor_ < kSettleSeconds) return 0;
  // Moved for good: follow the latest block.
  strayFor_ = 0;
  const double jump = strayOrigin_ - origin_;
  origin_ = strayOrigin_;
  averaged_ = seconds;
  return jump;
}

std::int64_t StreamClock::index(double t) const { return std::llround((t - origin_) * kRate); }

}  // namespace quendrile::recording
