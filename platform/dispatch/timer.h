// Repeating timers on any queue: a first deadline, an interval and a leeway, as the capture
// keeper, stream pump and dictation cap use them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dispatch/queue.h"

namespace quendrile::dispatch {

class RepeatingTimer {
 public:
  // Creates a stopped timer. The first tick is `firstDelay` after start(), then one every
  // `interval` (measured from the planned deadlines, so ticks do not drift). Ticks that fall
  // due while the queue is busy are merged into one. `leeway` lets ticks run that much late.
  // The queue must outlive the timer's ticks; destroying the timer cancels it.
  RepeatingTimer(Queue& queue, Duration firstDelay, Duration interval, Duration leeway, Task tick);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  // Starts the timer; later calls do nothing.
  void start();
  // Stops the timer from any thread. Once this returns no new tick begins; a tick already
  // running on another thread may still be finishing. Later calls do nothing.
  void cancel();
  bool isCancelled() const;
  // Ticks run so far.
  std::uint64_t tickCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quendrile::dispatch
