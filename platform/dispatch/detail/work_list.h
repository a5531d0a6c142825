// Pending work of one queue: a FIFO of ready tasks and a deadline-ordered list of delayed
// ones. Not synchronised: the owning queue guards it with its own mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/dispatch/queue.h"

namespace quendrile::dispatch::detail {

struct Entry {
  Task task;
  std::shared_ptr<std::atomic<bool>> cancelled;  // null for work that cannot be cancelled
  bool sync = false;

  bool isCancelled() const { return cancelled && cancelled->load(std::memory_order_acquire); }
};

class WorkList {
 public:
  void push(Entry entry) { ready_.push_back(std::move(entry)); }

  void pushDelayed(Duration deadline, Duration leeway, Entry entry) {
    delayed_.emplace(Key{deadline, nextSeq_++}, Delayed{deadline + leeway, std::move(entry)});
  }

  // Moves delayed work whose deadline is at or before `now` to the end of the FIFO, in
  // deadline order (submission order among equal deadlines).
  void promoteDue(Duration now) {
    while (!delayed_.empty() && delayed_.begin()->first.deadline <= now) {
      auto node = delayed_.extract(delayed_.begin());
      auto& target = node.mapped().entry.isCancelled() ? discarded_ : ready_;
      target.push_back(std::move(node.mapped().entry));
    }
  }

  // The next ready task that is not cancelled.
  std::optional<Entry> popReady() {
    while (!ready_.empty()) {
      Entry entry = std::move(ready_.front());
      ready_.pop_front();
      if (!entry.isCancelled()) return entry;
      discarded_.push_back(std::move(entry));
    }
    return std::nullopt;
  }

  // Cancelled work dropped by promoteDue and popReady. What it captured may submit to this
  // queue when destroyed, so the caller destroys it outside its lock.
  std::deque<Entry> takeDiscarded() {
    std::deque<Entry> discarded = std::move(discarded_);
    discarded_.clear();
    return discarded;
  }

  // The first ready sync request, taken out of FIFO order.
  std::optional<Entry> popSync() {
    for (auto it = ready_.begin(); it != ready_.end(); ++it) {
      if (it->sync) {
        Entry entry = std::move(*it);
        ready_.erase(it);
        return entry;
      }
    }
    return std::nullopt;
  }

  bool hasSync() const {
    for (const auto& entry : ready_) {
      if (entry.sync) return true;
    }
    return false;
  }

  bool hasReady() const {
    for (const auto& entry : ready_) {
      if (!entry.isCancelled()) return true;
    }
    return false;
  }

  std::size_t readyCount() const { return countLive(ready_); }

  std::size_t delayedCount() const {
    std::size_t count = 0;
    for (const auto& [key, delayed] : delayed_) count += delayed.entry.isCancelled() ? 0 : 1;
    return count;
  }

  // The earliest deadline of live delayed work.
  std::optional<Duration> nextDeadline() const {
    for (const auto& [key, delayed] : delayed_) {
      if (!delayed.entry.isCancelled()) return key.deadline;
    }
    return std::nullopt;
  }

  // When a waiting thread must wake at the latest: the earliest deadline plus leeway.
  std::optional<Duration> nextWake() const {
    std::optional<Duration> wake;
    for (const auto& [key, delayed] : delayed_) {
      if (delayed.entry.isCancelled()) continue;
      if (!wake || delayed.latest < *wake) wake = delayed.latest;
    }
    return wake;
  }

  // Removes the delayed work (for destruction); the caller destroys it outside its lock.
  std::deque<Entry> takeAll() {
    std::deque<Entry> all = std::move(ready_);
    ready_.clear();
    for (auto& [key, delayed] : delayed_) all.push_back(std::move(delayed.entry));
    delayed_.clear();
    for (auto& entry : discarded_) all.push_back(std::move(entry));
    discarded_.clear();
    return all;
  }

  std::deque<Entry> takeDelayed() {
    std::deque<Entry> all;
    for (auto& [key, delayed] : delayed_) all.push_back(std::move(delayed.entry));
    delayed_.clear();
    return all;
  }

 private:
  struct Key {
    Duration deadline;
    std::uint64_t seq;
    bool operator<(const Key& other) const {
      return deadline != other.deadline ? deadline < other.deadline : seq < other.seq;
    }
  };
  struct Delayed {
    Duration latest;
    Entry entry;
  };

  static std::size_t countLive(const std::deque<Entry>& entries) {
    std::size_t count = 0;
    for (const auto& entry : entries) count += entry.isCancelled() ? 0 : 1;
    return count;
  }

  std::deque<Entry> ready_;
  std::deque<Entry> discarded_;
  std::map<Key, Delayed> delayed_;
  std::uint64_t nextSeq_ = 0;
};

// Marks the calling thread as running a task of `queue` for the life of the object.
class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(Queue* queue);
  ~CurrentQueueScope();
  CurrentQueueScope(const CurrentQueueScope&) = delete;
  CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

 private:
  Queue* previous_;
};

// Runs a task, terminating on an escaping exception (as an unhandled error on a worker would).
void runTask(Task& task) noexcept;

// Takes one sync request waiting in `work` (guarded by `mutex`) and runs it as a task of
// `queue`, outside the lock. False when none was waiting.
bool runSyncRequest(Queue* queue, std::mutex& mutex, WorkList& work);

// Sets the name of the calling thread from a queue label (the kernel keeps 15 bytes: the
// end of the label, which is its most specific part).
void nameThread(const std::string& label);

// Wakes threads blocked in a sync call (the main thread checks for sync requests then).
void notifyWaiters();

}  // namespace quendrile::dispatch::detail
