// The host time of every sample of a continuous 48 kHz stream whose blocks carry noisy times
// (a loaded machine stamps blocks tens of milliseconds off, and the sound server's latency
// reports swing by a hundred for a second or two): the blocks' times averaged over about two
// seconds, stray ones left out, a lasting move or a restart followed.
#pragma once

#include <cstdint>

namespace quendrile::recording {

class StreamClock {
 public:
  static constexpr double kRate = 48000;
  // Averaging: the mean of the blocks' times so far, then of about the last this much audio.
  static constexpr double kSmoothingSeconds = 2.0;
  // A block further off than this is left out of the average...
  static constexpr double kStraySeconds = 0.05;
  // ...unless the blocks stay off (by any amount beyond kStraySeconds) for this much audio:
  // the stream really moved, and the estimate moves with it.
  static constexpr double kSettleSeconds = 5.0;
  // A block this far off is a restart, followed at once.
  static constexpr double kRestartSeconds = 1.0;

  // Takes the time of the block whose first sample is sample `index` and which holds `count`
  // samples. Answers how far the estimate jumped (0 unless it followed a move or a restart).
  double observe(std::int64_t index, long count, double hostTime);

  bool started() const { return started_; }
  // Whether the average spans kSmoothingSeconds yet (before, it is still getting better).
  bool settled() const { return averaged_ >= kSmoothingSeconds; }
  // The host time of sample `index`.
  double time(std::int64_t index) const { return origin_ + static_cast<double>(index) / kRate; }
  // The sample at host time `t`, rounded.
  std::int64_t index(double t) const;

 private:
  bool started_ = false;
  double origin_ = 0;       // host time of sample 0
  double averaged_ = 0;     // seconds of audio in the average, up to kSmoothingSeconds
  double strayFor_ = 0;     // seconds of audio in a row off by more than kStraySeconds
  double strayOrigin_ = 0;  // the origin the last stray block had
};

}  // namespace quendrile::recording
