#include "platform/dispatch/qt_main_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/dispatch/detail/wait.h"
#include "platform/dispatch/detail/work_list.h"
#include "platform/dispatch/src/qt_drain_receiver.h"

namespace quendrile::dispatch {
namespace detail {

QEvent::Type drainEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace detail

using detail::drainEventType;
using detail::DrainReceiver;

struct QtMainQueue::State : std::enable_shared_from_this<State> {
  std::string label;
  std::thread::id mainThread;
  QtMainQueue* owner = nullptr;
  // Both live on the main thread and are touched only there.
  std::unique_ptr<QObject> context;
  QTimer* timer = nullptr;

  mutable std::mutex mutex;
  detail::WorkList work;
  bool drainPosted = false;

  // Makes sure the main thread looks at the work soon. Caller holds mutex.
  void postDrain() {
    if (drainPosted) return;
    drainPosted = true;
    QCoreApplication::postEvent(context.get(), new QEvent(drainEventType()));
  }

  // On the main thread: runs the tasks that are ready now (later arrivals wait for the next
  // turn of the event loop, so the loop keeps serving its own events), then sets the timer.
  void drain() {
    std::size_t batch;
    // Cancelled work is destroyed outside the lock: what it captured may submit work here.
    std::deque<detail::Entry> discarded;
    {
      std::lock_guard lock(mutex);
      drainPosted = false;
      work.promoteDue(SystemClock::shared().uptime());
      batch = work.readyCount();
      discarded = work.takeDiscarded();
    }
    discarded.clear();
    for (std::size_t i = 0; i < batch; ++i) {
      std::optional<detail::Entry> entry;
      {
        std::lock_guard lock(mutex);
        entry = work.popReady();
        discarded = work.takeDiscarded();
      }
      discarded.clear();
      if (!entry) break;
      detail::CurrentQueueScope scope(owner);
      detail::runTask(entry->task);
    }
    std::optional<Duration> wake;
    {
      std::lock_guard lock(mutex);
      work.promoteDue(SystemClock::shared().uptime());
      if (work.hasReady()) postDrain();
      wake = work.nextWake();
      discarded = work.takeDiscarded();
    }
    discarded.clear();
    if (!wake) {
      timer->stop();
      return;
    }
    const Duration left = *wake - SystemClock::shared().uptime();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(left, Duration::zero()));
    timer->start(static_cast<int>(std::min<std::int64_t>(ms.count(), 24LL * 3600 * 1000)));
  }
};

QtMainQueue::QtMainQueue(std::string label) : state_(std::make_shared<State>()) {
  auto* app = QCoreApplication::instance();
  if (!app) throw std::logic_error("the Qt main queue needs an application object");
  if (app->thread() != QThread::currentThread()) {
    throw std::logic_error("the Qt main queue must be created on the application's thread");
  }
  state_->label = std::move(label);
  state_->mainThread = std::this_thread::get_id();
  state_->owner = this;
  std::weak_ptr<State> weak = state_;
  state_->context = std::make_unique<DrainReceiver>([weak] {
    if (auto self = weak.lock()) self->drain();
  });
  state_->timer = new QTimer(state_->context.get());
  state_->timer->setSingleShot(true);
  state_->timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(state_->timer, &QTimer::timeout, state_->context.get(), [weak] {
    if (auto self = weak.lock()) self->drain();
  });
}

QtMainQueue::~QtMainQueue() {
  detail::forgetMainQueue(this);
  std::deque<detail::Entry> dropped;
  {
    std::lock_guard lock(state_->mutex);
    dropped = state_->work.takeAll();
  }
  dropped.clear();
  // Posted drains refer to the context; deleting it discards them.
  state_->context.reset();
}

bool QtMainQueue::settle(Duration limit) {
  const Clock& clock = SystemClock::shared();
  const Duration until = clock.uptime() + limit;
  for (;;) {
    {
      std::lock_guard lock(state_->mutex);
      state_->work.promoteDue(clock.uptime());
      if (!state_->work.hasReady()) return true;
    }
    if (clock.uptime() >= until) return false;
    state_->drain();
  }
}

const std::string& QtMainQueue::label() const { return state_->label; }
const Clock& QtMainQueue::clock() const { return SystemClock::shared(); }

bool QtMainQueue::isCurrent() const {
  return currentQueue() == this || std::this_thread::get_id() == state_->mainThread;
}

void QtMainQueue::async(Task task) {
  std::lock_guard lock(state_->mutex);
  state_->work.push(detail::Entry{std::move(task), nullptr, false});
  state_->postDrain();
}

DelayedWork QtMainQueue::at(Duration deadline, Task task, Duration leeway) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(state_->mutex);
  state_->work.pushDelayed(deadline, std::max(leeway, Duration::zero()),
                           detail::Entry{std::move(task), cancelled, false});
  state_->postDrain();  // the drain resets the timer for the new deadline
  return DelayedWork(cancelled);
}

void QtMainQueue::submitSync(Task task) {
  auto state = state_;  // the queue may go away while this call finishes
  {
    std::lock_guard lock(state->mutex);
    state->work.push(detail::Entry{std::move(task), nullptr, true});
    state->postDrain();
  }
  detail::notifyWaiters();
}

bool QtMainQueue::runPendingSyncRequest() {
  return detail::runSyncRequest(this, state_->mutex, state_->work);
}

bool QtMainQueue::hasPendingSyncRequest() const {
  std::lock_guard lock(state_->mutex);
  return state_->work.hasSync();
}

}  // namespace quendrile::dispatch
