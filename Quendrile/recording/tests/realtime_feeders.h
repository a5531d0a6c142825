// Two threads that feed a running mixer as the capture sources do: every 10 ms a block of
// 480 samples (a tone for each source) stamped with the monotonic host time.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "Quendrile/recording/mixer_writer.h"

namespace quendrile::recording::testing {

class RealtimeFeeders {
 public:
  static constexpr long kBlock = 480;

  explicit RealtimeFeeders(MixerWriter& mixer);
  // Stops and joins both threads.
  ~RealtimeFeeders();
  RealtimeFeeders(const RealtimeFeeders&) = delete;
  RealtimeFeeders& operator=(const RealtimeFeeders&) = delete;

  void stop();
  std::int64_t micFrames() const { return micFrames_.load(); }
  std::int64_t sysFrames() const { return sysFrames_.load(); }

 private:
  void feed(bool mic, double frequency, std::atomic<std::int64_t>& fed);

  MixerWriter& mixer_;
  std::atomic<bool> running_{true};
  std::atomic<std::int64_t> micFrames_{0};
  std::atomic<std::int64_t> sysFrames_{0};
  std::thread mic_;
  std::thread sys_;
};

}  // namespace quendrile::recording::testing
