// Queues that run their tasks on threads of their own: a labelled serial queue (one thread,
// tasks one at a time, in order) and a concurrent pool. Deadlines use the system clock.
#pragma once

#include <memory>
#include <string>

#include "platform/dispatch/queue.h"

namespace quendrile::dispatch {

namespace detail {
struct ThreadedState;
}

// What the serial queue and the pool share: a FIFO of work taken by a fixed set of threads.
// The quality of service sets the threads' priority: `background` and `utility` threads run at
// a lower priority (nice 10 and 5 at least); the other classes keep the priority of the thread
// that created the queue, because raising a thread's priority needs privileges a desktop
// application does not have.
class ThreadedQueue : public Queue {
 public:
  ~ThreadedQueue() override;

  const std::string& label() const override;
  const Clock& clock() const override;
  bool isCurrent() const override;
  QualityOfService qualityOfService() const { return qos_; }

  void async(Task task) override;
  DelayedWork at(Duration deadline, Task task, Duration leeway = Duration::zero()) override;

 protected:
  ThreadedQueue(std::string label, unsigned threads, QualityOfService qos);
  void submitSync(Task task) override;

  // Finishes every task already submitted with async or sync (and whatever those tasks submit
  // to this queue), drops delayed work that is not yet due, then stops the threads. Called from
  // the main thread it keeps answering main-queue sync calls while it waits. Called from a task
  // of this queue it does not wait: the threads finish the remaining work on their own.
  // The most derived destructor calls it first, so that the tasks it waits for never see the
  // queue half destroyed.
  void shutDown();

 private:
  std::shared_ptr<detail::ThreadedState> state_;
  QualityOfService qos_;
};

class SerialQueue final : public ThreadedQueue {
 public:
  explicit SerialQueue(std::string label, QualityOfService qos = QualityOfService::standard);
  // See ThreadedQueue::shutDown.
  ~SerialQueue() override;
};

// A concurrent queue: a fixed pool of threads takes its tasks in submission order and runs
// them in parallel. The global queues are instances of it.
class ConcurrentQueue final : public ThreadedQueue {
 public:
  // `threads` of 0 means the number of processors (at least 4).
  explicit ConcurrentQueue(std::string label, unsigned threads = 0,
                           QualityOfService qos = QualityOfService::standard);
  // See ThreadedQueue::shutDown.
  ~ConcurrentQueue() override;
};

// `queue` when the caller gave one, else a serial queue of the owner's own named `label`.
std::shared_ptr<Queue> givenOrSerial(std::shared_ptr<Queue> queue, std::string label,
                                     QualityOfService qos = QualityOfService::standard);

}  // namespace quendrile::dispatch
