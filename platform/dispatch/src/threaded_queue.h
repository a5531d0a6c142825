// Shared state and worker loop of the queues that run on threads of their own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/detail/work_list.h"

namespace quendrile::dispatch::detail {

struct ThreadedState {
  ThreadedState(std::string name, Queue* queue, QualityOfService qualityOfService)
      : label(std::move(name)), qos(qualityOfService), owner(queue) {}

  const std::string label;
  const QualityOfService qos;
  std::mutex mutex;
  std::condition_variable wake;
  WorkList work;
  Queue* owner;          // guarded by mutex; null once the owner is gone
  bool closing = false;  // guarded by mutex
  unsigned running = 0;  // worker threads still in their loop, guarded by mutex
  std::atomic<bool> finished{false};
  std::vector<std::thread> threads;

  void push(Entry entry);
  void pushDelayed(Duration deadline, Duration leeway, Entry entry);
  // Asks the workers to finish what was submitted and stop.
  void close(bool ownerGone);
};

// The loop of one worker thread; keeps `state` alive until it returns.
void workerLoop(std::shared_ptr<ThreadedState> state);

// Lowers the calling thread's priority as `qos` asks (see ThreadedQueue).
void applyQualityOfService(QualityOfService qos);

}  // namespace quendrile::dispatch::detail
