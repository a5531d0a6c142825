// Time sources for the runtime: monotonic uptime for deadlines and durations, wall time
// for what users see. A fake clock lets tests move time by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quendrile::dispatch {

// Nanoseconds on a clock's monotonic scale. Deadlines of queues and timers use it.
using Duration = std::chrono::nanoseconds;
using WallTime = std::chrono::system_clock::time_point;

// Converts seconds written as a double (0.35, 900) into a Duration, to the nearest nanosecond.
constexpr Duration seconds(double value) {
  return std::chrono::round<Duration>(std::chrono::duration<double>(value));
}

// Seconds of a Duration as a double, as the time rules of the dictation are written.
constexpr double toSeconds(Duration value) { return std::chrono::duration<double>(value).count(); }

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary fixed start (system start-up for the system clock).
  virtual Duration uptime() const = 0;
  // Current wall-clock time.
  virtual WallTime wallNow() const = 0;

  double uptimeSeconds() const { return toSeconds(uptime()); }
};

// The real clock: CLOCK_MONOTONIC for uptime, the system clock for wall time.
class SystemClock final : public Clock {
 public:
  Duration uptime() const override;
  WallTime wallNow() const override;

  // The one process-wide instance.
  static SystemClock& shared();
};

// A clock that moves only when told to. Safe to read from any thread.
// Wall time is the wall start plus the uptime moved since construction.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Duration start = Duration::zero(),
                     WallTime wallStart = WallTime(std::chrono::seconds(1'800'000'000)));

  Duration uptime() const override { return Duration(now_.load(std::memory_order_acquire)); }
  WallTime wallNow() const override;

  // Moves uptime forward (negative steps are refused with std::invalid_argument).
  void advance(Duration step);
  // Sets uptime; it never goes backwards (std::invalid_argument).
  void set(Duration uptime);

 private:
  std::atomic<std::int64_t> now_;
  const Duration start_;
  const WallTime wallStart_;
};

}  // namespace quendrile::dispatch
