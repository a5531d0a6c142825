// The process-wide main queue and global queues. The application installs its main-thread
// backend once at start-up; tests install a manual queue for the length of a test.
#pragma once

#include "platform/dispatch/queue.h"

namespace quendrile::dispatch {

// The installed main queue; throws std::logic_error when none is installed.
Queue& mainQueue();
bool hasMainQueue();
// True on the thread the installed main queue runs on (false when none is installed).
bool isMainThread();
// Installs `queue` as the main queue (not owned; nullptr removes it). Answers the previous one.
Queue* setMainQueue(Queue* queue);

// The shared concurrent queue for recognition and insertion work of a quality of service,
// created on first use. An installed override (tests) replaces every class.
Queue& globalQueue(QualityOfService qos = QualityOfService::standard);
// Installs `queue` in place of every global queue (not owned; nullptr removes it).
Queue* setGlobalQueueOverride(Queue* queue);

// Installs a main queue (and optionally a global queue override) for one scope.
class ScopedMainQueue {
 public:
  explicit ScopedMainQueue(Queue& main, Queue* global = nullptr)
      : previousMain_(setMainQueue(&main)),
        previousGlobal_(global ? setGlobalQueueOverride(global) : nullptr),
        replacedGlobal_(global != nullptr) {}
  ~ScopedMainQueue() {
    if (replacedGlobal_) setGlobalQueueOverride(previousGlobal_);
    setMainQueue(previousMain_);
  }
  ScopedMainQueue(const ScopedMainQueue&) = delete;
  ScopedMainQueue& operator=(const ScopedMainQueue&) = delete;

 private:
  Queue* previousMain_;
  Queue* previousGlobal_;
  bool replacedGlobal_;
};

}  // namespace quendrile::dispatch
