/*
 * Holds submitted work until some thread pumps it, judging what is due by a fake clock.
 * Submissions from any thread enter one list under a mutex; runOne moves due work to the ready
 * tasks, takes one and runs it outside the lock, and the other pumping methods repeat that step.
 * Advancing goes from deadline to deadline rather than straight to the target. Cancelled and
 * dropped entries are also destroyed outside the lock, since what they captured may submit here
 * again.
 */
#include "platform/dispatch/manual_queue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/dispatch/detail/wait.h"
#include "platform/dispatch/detail/work_list.h"

namespace quendrile::dispatch {

struct ManualQueue::State {
  std::string label;
  std::thread::id ownerThread;
  mutable std::mutex mutex;
  std::condition_variable arrived;
  detail::WorkList work;
};

namespace {

// Guards against a task that keeps resubmitting itself forever.
constexpr std::size_t kRunawayLimit = 10'000'000;

}  // namespace

ManualQueue::ManualQueue(std::string label, std::shared_ptr<FakeClock> clock)
    : state_(std::make_shared<State>()), clock_(std::move(clock)) {
  if (!clock_) throw std::invalid_argument("a manual queue needs a clock");
  state_->label = std::move(label);
  state_->ownerThread = std::this_thread::get_id();
}

ManualQueue::~ManualQueue() {
  // Comes first, so that lookups stop finding this queue before its pending work is dropped.
  detail::forgetMainQueue(this);
  std::deque<detail::Entry> dropped;
  {
    std::lock_guard lock(state_->mutex);
    dropped = state_->work.takeAll();
  }
  dropped.clear();
}

const std::string& ManualQueue::label() const { return state_->label; }
const Clock& ManualQueue::clock() const { return *clock_; }

bool ManualQueue::isCurrent() const {
  // The owner thread counts even between tasks, so its own sync call runs at once instead of
  // waiting for a pump. The first test covers tasks pumped by another thread.
  return currentQueue() == this || std::this_thread::get_id() == state_->ownerThread;
}

void ManualQueue::async(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->work.push(detail::Entry{std::move(task), nullptr, false});
  }
  state_->arrived.notify_all();
}

DelayedWork ManualQueue::at(Duration deadline, Task task, Duration leeway) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(state_->mutex);
    // A negative leeway would put the latest wake before the deadline: 10 s with -2 s would give 8
    // s. Pumping here goes by the deadline alone.
    state_->work.pushDelayed(deadline, std::max(leeway, Duration::zero()),
                             detail::Entry{std::move(task), cancelled, false});
  }
  state_->arrived.notify_all();
  return DelayedWork(cancelled);
}

void ManualQueue::submitSync(Task task) {
  auto state = state_;  // the queue may go away while this call finishes
  {
    std::lock_guard lock(state->mutex);
    state->work.push(detail::Entry{std::move(task), nullptr, true});
  }
  state->arrived.notify_all();
  // `arrived` wakes a pump waiting in runUntil; this wakes threads blocked in a sync call, which
  // may have to answer the new request themselves.
  detail::notifyWaiters();
}

bool ManualQueue::runOne() {
  std::optional<detail::Entry> entry;
  for (;;) {
    std::deque<detail::Entry> discarded;
    {
      std::lock_guard lock(state_->mutex);
      // Work that has come due joins behind tasks already ready, so those keep their turn.
      state_->work.promoteDue(clock_->uptime());
      entry = state_->work.popReady();
      discarded = state_->work.takeDiscarded();
    }
    // Destroying cancelled work may submit more; then look again.
    if (entry || discarded.empty()) break;
  }
  if (!entry) return false;
  {
    detail::CurrentQueueScope scope(this);
    detail::runTask(entry->task);
  }
  return true;
}

std::size_t ManualQueue::runUntilIdle() {
  std::size_t count = 0;
  while (runOne()) {
    if (++count > kRunawayLimit) throw std::runtime_error("manual queue never became idle");
  }
  return count;
}

std::size_t ManualQueue::advanceTo(Duration target) {
  std::size_t count = runUntilIdle();
  for (;;) {
    // Looked up afresh each round, because a task may schedule more. From 0 s to a target of 10 s
    // with work at 3 s and 7 s, the clock stops at 3, 7 and 10; if the first task adds work 2 s
    // later, it stops at 5 too.
    std::optional<Duration> next = nextDeadline();
    if (!next || *next > target) break;
    // Work may be submitted with a deadline already behind the clock, and setting the clock back
    // would throw.
    if (*next > clock_->uptime()) clock_->set(*next);
    count += runUntilIdle();
  }
  if (target > clock_->uptime()) clock_->set(target);
  return count + runUntilIdle();
}

std::size_t ManualQueue::advanceBy(Duration step) {
  // Needed here because advanceTo does not refuse an earlier target; it just leaves the clock
  // where it is.
  if (step < Duration::zero()) throw std::invalid_argument("a clock cannot move backwards");
  return advanceTo(clock_->uptime() + step);
}

std::size_t ManualQueue::advanceToNextDeadline() {
  std::optional<Duration> next = nextDeadline();
  if (!next) return runUntilIdle();
  return advanceTo(std::max(*next, clock_->uptime()));
}

bool ManualQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // The timeout runs on real time while the fake clock stands still, so delayed work stays pending
  // unless something moves that clock.
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    runUntilIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return done();
    std::unique_lock lock(state_->mutex);
    state_->work.promoteDue(clock_->uptime());
    if (std::deque<detail::Entry> discarded = state_->work.takeDiscarded(); !discarded.empty()) {
      lock.unlock();
      continue;  // destroyed outside the lock
    }
    // Checked under the lock that submitters take, so a task that arrived after runUntilIdle is
    // run at once rather than after the wait.
    if (state_->work.hasReady()) continue;
    // Wake for new work, and now and then to look at `done` again.
    state_->arrived.wait_for(lock, std::chrono::milliseconds(2));
  }
}

std::size_t ManualQueue::readyCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->work.readyCount();
}

std::size_t ManualQueue::delayedCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->work.delayedCount();
}

std::optional<Duration> ManualQueue::nextDeadline() const {
  std::lock_guard lock(state_->mutex);
  return state_->work.nextDeadline();
}

bool ManualQueue::runPendingSyncRequest() {
  // May run a request ahead of tasks queued before it, so a blocked thread can answer it without
  // pumping the rest.
  return detail::runSyncRequest(this, state_->mutex, state_->work);
}

bool ManualQueue::hasPendingSyncRequest() const {
  std::lock_guard lock(state_->mutex);
  return state_->work.hasSync();
}

}  // namespace quendrile::dispatch
