/*
 * Plays two sine tones into a mixer in real time, one thread for each source, until stop() clears
 * the shared flag and joins both. Each thread adds a block to its counter after the mixer call
 * returns, so the counts cover blocks already handed over.
 */
#include "Quendrile/recording/tests/realtime_feeders.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/dispatch/clock.h"

namespace quendrile::recording::testing {

RealtimeFeeders::RealtimeFeeders(MixerWriter& mixer)
    : mixer_(mixer),
      mic_([this] { feed(true, 440, micFrames_); }),
      sys_([this] { feed(false, 660, sysFrames_); }) {}

RealtimeFeeders::~RealtimeFeeders() { stop(); }

void RealtimeFeeders::stop() {
  running_ = false;
  if (mic_.joinable()) mic_.join();
  if (sys_.joinable()) sys_.join();
}

void RealtimeFeeders::feed(bool mic, double frequency, std::atomic<std::int64_t>& fed) {
  std::vector<float> block(kBlock);
  std::int64_t frame = 0;
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    for (long i = 0; i < kBlock; ++i, ++frame) {
      block[static_cast<std::size_t>(i)] =
          0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency *
                                             static_cast<double>(frame) / 48000));
    }
    const double host = dispatch::SystemClock::shared().uptimeSeconds();
    if (mic) {
      mixer_.feedMic(block.data(), kBlock, host);
    } else {
      mixer_.feedSys(block.data(), kBlock, host);
    }
    fed += kBlock;
    // Moving the deadline on by 10 ms, instead of sleeping 10 ms after the work, keeps the average
    // at 480 frames per 10 ms (48 kHz) when a pass runs late.
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
}

}  // namespace quendrile::recording::testing
