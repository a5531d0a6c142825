#include "platform/dispatch/serial_queue.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dispatch/detail/wait.h"
#include "platform/dispatch/src/threaded_queue.h"

namespace quendrile::dispatch {
namespace detail {
namespace {

std::chrono::steady_clock::time_point steadyPoint(Duration uptime) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(uptime));
}

}  // namespace

void ThreadedState::push(Entry entry) {
  {
    std::lock_guard lock(mutex);
    work.push(std::move(entry));
  }
  wake.notify_one();
}

void ThreadedState::pushDelayed(Duration deadline, Duration leeway, Entry entry) {
  {
    std::lock_guard lock(mutex);
    work.pushDelayed(deadline, leeway, std::move(entry));
  }
  // Every worker recomputes its wake-up time.
  wake.notify_all();
}

void ThreadedState::close(bool ownerGone) {
  {
    std::lock_guard lock(mutex);
    closing = true;
    if (ownerGone) owner = nullptr;
  }
  wake.notify_all();
}

void applyQualityOfService(QualityOfService qos) {
  int lowest = 0;  // the nice value the class asks for at least
  switch (qos) {
    case QualityOfService::background:
      lowest = 10;
      break;
    case QualityOfService::utility:
      lowest = 5;
      break;
    case QualityOfService::standard:
    case QualityOfService::userInitiated:
    case QualityOfService::userInteractive:
      return;
  }
  // On Linux the nice value belongs to the thread; raising it is always allowed.
  const pid_t thread = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno == 0 && current < lowest) setpriority(PRIO_PROCESS, static_cast<id_t>(thread), lowest);
}

void workerLoop(std::shared_ptr<ThreadedState> state) {
  nameThread(state->label);
  applyQualityOfService(state->qos);
  const Clock& clock = SystemClock::shared();
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->work.promoteDue(clock.uptime());
    std::optional<Entry> entry = state->work.popReady();
    if (std::deque<Entry> discarded = state->work.takeDiscarded(); !discarded.empty()) {
      // Destroyed outside the lock; that may submit work, so look again unless a task waits.
      lock.unlock();
      discarded.clear();
      lock.lock();
      if (!entry) continue;
    }
    if (entry) {
      Queue* owner = state->owner;
      lock.unlock();
      {
        CurrentQueueScope scope(owner);
        runTask(entry->task);
      }
      entry.reset();  // a sync caller is released once its request is destroyed
      lock.lock();
      continue;
    }
    if (state->closing) break;
    if (auto wakeAt = state->work.nextWake()) {
      state->wake.wait_until(lock, steadyPoint(*wakeAt));
    } else {
      state->wake.wait(lock);
    }
  }
  const bool last = --state->running == 0;
  std::deque<Entry> dropped;
  if (last) dropped = state->work.takeAll();
  lock.unlock();
  dropped.clear();
  if (last) {
    state->finished.store(true, std::memory_order_release);
    notifyWaiters();
  }
}

// Stops the workers of `state` for a dying owner: waits for them unless called from one of
// them, in which case they finish the remaining work on their own. While the owner waits, the
// tasks it drains still run as its own (so a sync onto it from such a task runs inline).
void shutDown(const std::shared_ptr<ThreadedState>& state, bool calledFromWorker) {
  state->close(calledFromWorker);
  if (calledFromWorker) {
    for (auto& thread : state->threads) thread.detach();
    return;
  }
  waitUntil(state->finished);
  for (auto& thread : state->threads) thread.join();
}

}  // namespace detail

namespace {

detail::Entry makeEntry(Task task, bool sync = false,
                        std::shared_ptr<std::atomic<bool>> cancelled = nullptr) {
  return detail::Entry{std::move(task), std::move(cancelled), sync};
}

}  // namespace

ThreadedQueue::ThreadedQueue(std::string label, unsigned threads, QualityOfService qos)
    : state_(std::make_shared<detail::ThreadedState>(std::move(label), this, qos)), qos_(qos) {
  state_->running = threads;
  for (unsigned i = 0; i < threads; ++i) state_->threads.emplace_back(detail::workerLoop, state_);
}

ThreadedQueue::~ThreadedQueue() = default;

void ThreadedQueue::shutDown() {
  detail::forgetMainQueue(this);
  detail::shutDown(state_, isCurrent());
}

const std::string& ThreadedQueue::label() const { return state_->label; }
const Clock& ThreadedQueue::clock() const { return SystemClock::shared(); }
bool ThreadedQueue::isCurrent() const { return currentQueue() == this; }

void ThreadedQueue::async(Task task) {
  auto state = state_;  // the task may destroy this queue before push() returns
  state->push(makeEntry(std::move(task)));
}

DelayedWork ThreadedQueue::at(Duration deadline, Task task, Duration leeway) {
  auto state = state_;  // as in async
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  state->pushDelayed(deadline, std::max(leeway, Duration::zero()),
                     makeEntry(std::move(task), false, cancelled));
  return DelayedWork(cancelled);
}

void ThreadedQueue::submitSync(Task task) {
  auto state = state_;  // the queue may go away while this call finishes
  state->push(makeEntry(std::move(task), true));
}

SerialQueue::SerialQueue(std::string label, QualityOfService qos)
    : ThreadedQueue(std::move(label), 1, qos) {}

SerialQueue::~SerialQueue() { shutDown(); }

namespace {

// Work on the global queues blocks (recognition, insertion waits), so even a small machine
// gets a few threads.
unsigned poolSize(unsigned threads) {
  return threads != 0 ? threads : std::max(4u, std::thread::hardware_concurrency());
}

}  // namespace

ConcurrentQueue::ConcurrentQueue(std::string label, unsigned threads, QualityOfService qos)
    : ThreadedQueue(std::move(label), poolSize(threads), qos) {}

ConcurrentQueue::~ConcurrentQueue() { shutDown(); }

std::shared_ptr<Queue> givenOrSerial(std::shared_ptr<Queue> queue, std::string label,
                                     QualityOfService qos) {
  if (queue) return queue;
  return std::make_shared<SerialQueue>(std::move(label), qos);
}

}  // namespace quendrile::dispatch
