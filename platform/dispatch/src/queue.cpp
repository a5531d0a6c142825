#include "platform/dispatch/queue.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/dispatch/detail/wait.h"
#include "platform/dispatch/detail/work_list.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::dispatch {
namespace {

thread_local Queue* tlCurrent = nullptr;

// One mutex and condition for every thread blocked in a sync call or a queue's shutdown, so
// that a sync request arriving for the main queue can wake a blocked main thread. Never
// destroyed: queues torn down at exit (the global ones) still wait and notify on them.
std::mutex& waitMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}
std::condition_variable& waitCondition() {
  static std::condition_variable* const condition = new std::condition_variable;
  return *condition;
}

struct SyncCall {
  std::atomic<bool> done{false};
  bool ran = false;
  std::exception_ptr error;
};

}  // namespace

Queue* currentQueue() { return tlCurrent; }

namespace detail {

CurrentQueueScope::CurrentQueueScope(Queue* queue) : previous_(tlCurrent) { tlCurrent = queue; }
CurrentQueueScope::~CurrentQueueScope() { tlCurrent = previous_; }

void runTask(Task& task) noexcept {
  if (task) task();
}

bool runSyncRequest(Queue* queue, std::mutex& mutex, WorkList& work) {
  std::optional<Entry> entry;
  {
    std::lock_guard lock(mutex);
    entry = work.popSync();
  }
  if (!entry) return false;
  CurrentQueueScope scope(queue);
  runTask(entry->task);
  return true;
}

void nameThread(const std::string& label) {
  constexpr std::size_t kMax = 15;
  const std::string name = label.size() > kMax ? label.substr(label.size() - kMax) : label;
  pthread_setname_np(pthread_self(), name.c_str());
}

void notifyWaiters() {
  { std::lock_guard lock(waitMutex()); }
  waitCondition().notify_all();
}

void waitUntil(const std::atomic<bool>& done) {
  std::unique_lock lock(waitMutex());
  while (!done.load(std::memory_order_acquire)) {
    if (isMainThread()) {
      Queue& main = mainQueue();
      if (main.hasPendingSyncRequest()) {
        lock.unlock();
        main.runPendingSyncRequest();
        lock.lock();
        continue;
      }
    }
    waitCondition().wait(lock);
  }
}

}  // namespace detail

void Queue::sync(const Task& task) {
  if (isCurrent()) {
    task();
    return;
  }
  // Read now: once the request is out, this queue may be destroyed by another thread.
  std::string name = label();
  auto call = std::make_shared<SyncCall>();
  // Fires when the queue destroys the request: after it ran, or unrun when the queue goes away.
  std::shared_ptr<void> finished(nullptr, [call](void*) {
    call->done.store(true, std::memory_order_release);
    detail::notifyWaiters();
  });
  submitSync([call, finished, &task] {
    try {
      task();
    } catch (...) {
      call->error = std::current_exception();
    }
    call->ran = true;
  });
  finished.reset();
  detail::waitUntil(call->done);
  if (call->error) std::rethrow_exception(call->error);
  if (!call->ran) {
    throw std::runtime_error("queue \"" + name + "\" was destroyed before a sync task ran");
  }
}

}  // namespace quendrile::dispatch
