// A labelled serial queue: one thread of its own runs its tasks one at a time, in order.
// Deadlines use the system clock.
#pragma once

#include <memory>
#include <string>

#include "platform/dispatch/queue.h"

namespace quendrile::dispatch {

class SerialQueue final : public Queue {
 public:
  explicit SerialQueue(std::string label, QualityOfService qos = QualityOfService::standard);
  // Finishes every task already submitted with async or sync (and whatever those tasks submit
  // to this queue), drops delayed work that is not yet due, then stops the thread. Called from
  // the main thread it keeps answering main-queue sync calls while it waits. Called from a task
  // of this queue it does not wait: the thread finishes the remaining work on its own.
  ~SerialQueue() override;

  const std::string& label() const override;
  const Clock& clock() const override;
  bool isCurrent() const override;
  QualityOfService qualityOfService() const { return qos_; }

  void async(Task task) override;
  DelayedWork at(Duration deadline, Task task, Duration leeway = Duration::zero()) override;

 protected:
  void submitSync(Task task) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
  QualityOfService qos_;
};

// A concurrent queue: a fixed pool of threads takes its tasks in submission order and runs
// them in parallel. The global queues are instances of it.
class ConcurrentQueue final : public Queue {
 public:
  // `threads` of 0 means the number of processors (at least 4).
  explicit ConcurrentQueue(std::string label, unsigned threads = 0,
                           QualityOfService qos = QualityOfService::standard);
  // Finishes every submitted task, drops delayed work not yet due, joins the threads.
  ~ConcurrentQueue() override;

  const std::string& label() const override;
  const Clock& clock() const override;
  bool isCurrent() const override;

  void async(Task task) override;
  DelayedWork at(Duration deadline, Task task, Duration leeway = Duration::zero()) override;

 protected:
  void submitSync(Task task) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quendrile::dispatch
