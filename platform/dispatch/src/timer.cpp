/*
 * Repeats a handler on a queue with one delayed task at a time: start() schedules the first, and
 * fire() runs the handler, then schedules the next from the planned time, so lateness does not add
 * up. The queued task holds the state weakly and does nothing once the timer is gone. One mutex
 * guards the flags, the plan and the pending handle.
 */
#include "platform/dispatch/timer.h"

#include <mutex>
#include <stdexcept>

namespace quendrile::dispatch {

struct RepeatingTimer::State : std::enable_shared_from_this<State> {
  State(Queue& q, Duration first, Duration every, Duration slack, Task handler)
      : queue(q), firstDelay(first), interval(every), leeway(slack), tick(std::move(handler)) {}

  Queue& queue;
  const Duration firstDelay;
  const Duration interval;
  const Duration leeway;
  Task tick;

  mutable std::mutex mutex;
  bool started = false;
  bool cancelled = false;
  Duration planned{};
  DelayedWork pending;
  std::atomic<std::uint64_t> ticks{0};

  // Caller holds mutex.
  void schedule(Duration deadline) {
    planned = deadline;
    std::weak_ptr<State> weak = weak_from_this();
    pending = queue.at(
        deadline,
        [weak] {
          if (auto self = weak.lock()) self->fire();
        },
        leeway);
  }

  void fire() {
    Duration due;
    {
      std::lock_guard lock(mutex);
      if (cancelled) return;
      due = planned;
    }
    ticks.fetch_add(1, std::memory_order_relaxed);
    // Runs without the mutex, so the handler may call cancel() on its own timer; the second look
    // at the flag then stops the rescheduling.
    tick();
    std::lock_guard lock(mutex);
    if (cancelled) return;
    // With due at 10 s, an interval of 2 s and now at 15 s, next is first 12 s, then 10 + 2 * (5 /
    // 2 + 1) = 16 s, still on the original grid.
    Duration next = due + interval;
    const Duration now = queue.clock().uptime();
    if (next <= now) {
      // Ticks missed while the queue was busy are merged into the one that just ran.
      next = due + interval * ((now - due) / interval + 1);
    }
    schedule(next);
  }
};

RepeatingTimer::RepeatingTimer(Queue& queue, Duration firstDelay, Duration interval,
                               Duration leeway, Task tick) {
  // fire() divides by the interval, so zero must be refused here.
  if (interval <= Duration::zero()) throw std::invalid_argument("timer interval must be positive");
  if (!tick) throw std::invalid_argument("timer needs a handler");
  state_ = std::make_shared<State>(queue, std::max(firstDelay, Duration::zero()), interval,
                                   std::max(leeway, Duration::zero()), std::move(tick));
}

RepeatingTimer::~RepeatingTimer() { cancel(); }

void RepeatingTimer::start() {
  std::lock_guard lock(state_->mutex);
  if (state_->started || state_->cancelled) return;
  state_->started = true;
  state_->schedule(state_->queue.clock().uptime() + state_->firstDelay);
}

void RepeatingTimer::cancel() {
  std::lock_guard lock(state_->mutex);
  state_->cancelled = true;
  state_->pending.cancel();
}

bool RepeatingTimer::isCancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

std::uint64_t RepeatingTimer::tickCount() const {
  return state_->ticks.load(std::memory_order_relaxed);
}

}  // namespace quendrile::dispatch
