// The production main-thread backend: the Qt event loop of the thread that owns the
// QCoreApplication runs the main queue's tasks, timers and sync requests.
#pragma once

#include <memory>
#include <string>

#include "platform/dispatch/queue.h"

namespace quendrile::dispatch {

class QtMainQueue final : public Queue {
 public:
  // Must be created on the application object's thread after the application object exists.
  // Deadlines use the system clock.
  explicit QtMainQueue(std::string label = "main");
  // Drops pending work; blocked sync callers are released with an error.
  ~QtMainQueue() override;

  // On the main thread, outside the event loop (as the application ends): runs the work that
  // is ready, and the work that it makes ready in turn, until none is left or `limit` has
  // passed. Work delayed to a later deadline stays. True when nothing ready is left. A reply
  // still queued when the queue goes would otherwise never reach the code awaiting it.
  bool settle(Duration limit);

  const std::string& label() const override;
  const Clock& clock() const override;
  bool isCurrent() const override;

  void async(Task task) override;
  DelayedWork at(Duration deadline, Task task, Duration leeway = Duration::zero()) override;

  bool runPendingSyncRequest() override;
  bool hasPendingSyncRequest() const override;

 protected:
  void submitSync(Task task) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quendrile::dispatch
