/*
 * Backs the real clock with the standard steady and system clocks, and the fake one with an atomic
 * nanosecond count that refuses backward steps.
 */
#include "platform/dispatch/clock.h"

#include <stdexcept>

namespace quendrile::dispatch {

Duration SystemClock::uptime() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

SystemClock& SystemClock::shared() {
  // Never destroyed: workers of queues torn down at exit still read it.
  static SystemClock* const clock = new SystemClock;
  return *clock;
}

FakeClock::FakeClock(Duration start, WallTime wallStart)
    : now_(start.count()), start_(start), wallStart_(wallStart) {}

WallTime FakeClock::wallNow() const {
  // Only the uptime moved since construction counts: started at 5 s and now at 8 s, the clock
  // answers wallStart_ plus 3 s.
  return wallStart_ + std::chrono::duration_cast<WallTime::duration>(uptime() - start_);
}

void FakeClock::advance(Duration step) {
  if (step < Duration::zero()) throw std::invalid_argument("a clock cannot move backwards");
  now_.fetch_add(step.count(), std::memory_order_acq_rel);
}

void FakeClock::set(Duration uptime) {
  std::int64_t current = now_.load(std::memory_order_acquire);
  // A failed exchange reloads `current`, so the backwards check is repeated against what another
  // thread has just stored. An equal time is accepted.
  do {
    if (uptime.count() < current) throw std::invalid_argument("a clock cannot move backwards");
  } while (!now_.compare_exchange_weak(current, uptime.count(), std::memory_order_acq_rel));
}

}  // namespace quendrile::dispatch
