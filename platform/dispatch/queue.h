// The queue abstraction of the runtime: run work now, later or synchronously on a
// labelled execution context (a serial thread, a pool, the main thread or a test's pump).
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/dispatch/clock.h"

namespace quendrile::dispatch {

using Task = std::function<void()>;

// Scheduling classes named after the ones the desktop shell asks for. On the queues with
// threads of their own, the two lowest lower the threads' priority (see ThreadedQueue).
enum class QualityOfService { background, utility, standard, userInitiated, userInteractive };

// Cancels delayed work that has not started yet. Copies share the same work; a default
// handle refers to nothing. Cancelling is safe from any thread, also after the queue is gone.
class DelayedWork {
 public:
  DelayedWork() = default;
  explicit DelayedWork(std::shared_ptr<std::atomic<bool>> cancelled)
      : cancelled_(std::move(cancelled)) {}

  void cancel() const {
    if (cancelled_) cancelled_->store(true, std::memory_order_release);
  }
  bool isCancelled() const { return cancelled_ && cancelled_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

class Queue {
 public:
  virtual ~Queue() = default;
  Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  virtual const std::string& label() const = 0;
  // The clock on which this queue's deadlines are measured.
  virtual const Clock& clock() const = 0;
  // True when the calling code runs on this queue (for the main queue: on the main thread).
  virtual bool isCurrent() const = 0;

  // Submits a task to run after the work already submitted (FIFO on serial queues).
  virtual void async(Task task) = 0;

  // Submits a task to run once `delay` has passed on this queue's clock; `leeway` is how much
  // later it may run so that wake-ups can be shared. The handle cancels it if not yet started.
  DelayedWork after(Duration delay, Task task, Duration leeway = Duration::zero()) {
    return at(clock().uptime() + delay, std::move(task), leeway);
  }
  // As `after`, with an absolute deadline on this queue's clock.
  virtual DelayedWork at(Duration deadline, Task task, Duration leeway = Duration::zero()) = 0;

  // Runs a task on this queue and waits for it. Runs it at once, on the calling thread, when
  // called from this queue itself (so the main thread never deadlocks on the main queue). An
  // exception thrown by the task is rethrown to the caller.
  // While the main thread waits here, it keeps answering `sync` calls made onto the main queue
  // by other threads, so a queue that waits for the main thread cannot deadlock against it.
  void sync(const Task& task);

  // As `sync`, answering the task's result.
  template <class F>
  auto syncResult(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      sync([&] { fn(); });
    } else {
      std::optional<R> result;
      sync([&] { result.emplace(fn()); });
      return std::move(*result);
    }
  }

 protected:
  // Enqueues a sync request: `task` must run on this queue, and be destroyed once it ran (or
  // unrun, when the queue goes away), which releases the waiting caller. Queues keep such
  // requests in their FIFO but may let a blocked main thread take them early.
  virtual void submitSync(Task task) = 0;

 public:
  // Runs one pending sync request of this queue on the calling thread if there is one.
  // Used only by the main-thread waiting loop; answers whether one ran.
  virtual bool runPendingSyncRequest() { return false; }
  // True when a sync request waits (see runPendingSyncRequest).
  virtual bool hasPendingSyncRequest() const { return false; }
};

// The queue whose task the calling thread is running, or nothing.
Queue* currentQueue();

}  // namespace quendrile::dispatch
