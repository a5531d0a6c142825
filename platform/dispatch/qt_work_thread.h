// A thread of its own running a Qt event loop, for objects that need one off the main thread
// (sockets, network managers). Work is posted to it, or run on it while the caller waits.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QObject;
class QThread;

namespace quendrile::dispatch {

class QtWorkThread {
 public:
  // Starts the thread and its event loop. A QCoreApplication must exist.
  explicit QtWorkThread(const std::string& name);
  // Stops the event loop and joins the thread. Objects created on the thread must have been
  // deleted by their owners before (see run).
  ~QtWorkThread();
  QtWorkThread(const QtWorkThread&) = delete;
  QtWorkThread& operator=(const QtWorkThread&) = delete;

  // Runs `work` on the thread's event loop, after the work posted before it.
  void post(std::function<void()> work);
  // Runs `work` on the thread and waits for it; runs it at once when called on the thread.
  void run(const std::function<void()>& work);
  bool isCurrent() const;
  // An object living on the thread, usable as the context of timers and connections.
  QObject* context() const { return context_; }

 private:
  // Runs the posted work on the thread.
  void drain();

  QThread* thread_;
  QObject* context_;
  // The posted work travels through this list, under its lock; the Qt event that wakes the
  // thread carries no data.
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  bool drainPosted_ = false;
};

}  // namespace quendrile::dispatch
