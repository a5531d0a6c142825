// A queue that runs only when a test pumps it, on a fake clock, so time rules can be
// checked step by step without sleeping. Usually installed as the main queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/queue.h"

namespace quendrile::dispatch {

class ManualQueue final : public Queue {
 public:
  // The creating thread counts as this queue's thread (as the main thread does for the main
  // queue); tasks run on whichever thread pumps.
  explicit ManualQueue(std::string label = "main",
                       std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>());
  // Drops pending work without running it; blocked sync callers are released with an error.
  ~ManualQueue() override;

  const std::string& label() const override;
  const Clock& clock() const override;
  FakeClock& fakeClock() { return *clock_; }
  const std::shared_ptr<FakeClock>& sharedClock() const { return clock_; }
  bool isCurrent() const override;

  void async(Task task) override;
  DelayedWork at(Duration deadline, Task task, Duration leeway = Duration::zero()) override;

  // Runs the first task that is ready at the current fake time. Answers whether one ran.
  bool runOne();
  // Runs ready tasks (also those they submit) until none is ready at the current time.
  // Answers how many ran.
  std::size_t runUntilIdle();
  // Moves the fake clock forward by `step`, stopping at each deadline on the way to run what
  // is due then, so every delayed task runs with the clock at exactly its deadline.
  std::size_t advanceBy(Duration step);
  std::size_t advanceTo(Duration uptime);
  // Advances to the next deadline and runs what is due there; answers how many ran (0 when
  // nothing is scheduled).
  std::size_t advanceToNextDeadline();

  // Pumps until `done` answers true, waiting in real time (at most `timeout`) for tasks that
  // other threads submit. Answers the last value of `done`.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Tasks ready now, not counting cancelled ones.
  std::size_t readyCount() const;
  // Delayed tasks not yet due, not counting cancelled ones.
  std::size_t delayedCount() const;
  // The earliest deadline of delayed work, if any.
  std::optional<Duration> nextDeadline() const;

  bool runPendingSyncRequest() override;
  bool hasPendingSyncRequest() const override;

 protected:
  void submitSync(Task task) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::shared_ptr<FakeClock> clock_;
};

}  // namespace quendrile::dispatch
