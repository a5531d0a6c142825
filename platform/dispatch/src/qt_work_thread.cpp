#include "platform/dispatch/qt_work_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QThread>
#include <condition_variable>

#include "platform/dispatch/src/qt_drain_receiver.h"

namespace quendrile::dispatch {

namespace {

using detail::drainEventType;
using detail::DrainReceiver;

// Runs the event loop, then says so under a lock of its own: the join of a QThread happens
// inside Qt, where the thread sanitizer cannot see it, so the owner waits for this as well.
class LoopThread final : public QThread {
 public:
  void waitEnded() {
    std::unique_lock lock(mutex_);
    endedChanged_.wait(lock, [this] { return ended_; });
  }

 protected:
  void run() override {
    exec();
    std::lock_guard lock(mutex_);
    ended_ = true;
    endedChanged_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable endedChanged_;
  bool ended_ = false;
};

}  // namespace

QtWorkThread::QtWorkThread(const std::string& name)
    : thread_(new LoopThread()), context_(new DrainReceiver([this] { drain(); })) {
  thread_->setObjectName(QString::fromStdString(name));
  context_->moveToThread(thread_);
  thread_->start();
}

QtWorkThread::~QtWorkThread() {
  // Work posted before now still runs; then the loop ends.
  run([this] { thread_->quit(); });
  static_cast<LoopThread*>(thread_)->waitEnded();
  thread_->wait();
  delete context_;
  delete thread_;
}

void QtWorkThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
  if (drainPosted_) return;
  drainPosted_ = true;
  QCoreApplication::postEvent(context_, new QEvent(drainEventType()));
}

void QtWorkThread::drain() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty()) {
        drainPosted_ = false;
        return;
      }
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
}

void QtWorkThread::run(const std::function<void()>& work) {
  if (isCurrent()) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  post([&] {
    work();
    // Notified under the lock: the waiter's stack holds the condition variable.
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_all();
  });
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return done; });
}

bool QtWorkThread::isCurrent() const { return QThread::currentThread() == thread_; }

}  // namespace quendrile::dispatch
