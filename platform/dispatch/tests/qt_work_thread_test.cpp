/*
 * Checks a worker thread with its own Qt event loop: posted work runs in order, run waits for its
 * result, and destruction finishes what was posted. Tests use run as a barrier behind earlier
 * posts, and context to attach Qt timers to the thread's loop.
 */
#include "platform/dispatch/qt_work_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quendrile::dispatch {
namespace {

class QtWorkThreadTest : public ::testing::Test {
 protected:
  static inline int argc_ = 1;
  static inline char arg0_[] = "qt_work_thread_test";
  static inline char* argv_[] = {arg0_, nullptr};
  QCoreApplication app_{argc_, argv_};
};

TEST_F(QtWorkThreadTest, RunsPostedWorkInOrderOnItsOwnNamedThread) {
  QtWorkThread thread("work-thread-test");
  std::mutex mutex;
  std::vector<int> order;
  std::thread::id ranOn;
  for (int i = 0; i < 50; ++i) {
    thread.post([&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
      ranOn = std::this_thread::get_id();
    });
  }
  QString name;
  // This run queues behind the 50 posts and returns once its own task is done, so all of them have
  // finished before the checks.
  thread.run([&] { name = QThread::currentThread()->objectName(); });
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(name, "work-thread-test");
  EXPECT_FALSE(thread.isCurrent());
}

TEST_F(QtWorkThreadTest, RunCalledOnTheThreadRunsAtOnceAndTimersUseItsLoop) {
  QtWorkThread thread("work-thread-test");
  bool nestedRanInline = false;
  bool current = false;
  thread.run([&] {
    current = thread.isCurrent();
    bool inner = false;
    // Queueing here and waiting would hang, because the thread would be waiting for itself.
    thread.run([&] { inner = true; });
    nestedRanInline = inner;
  });
  EXPECT_TRUE(current);
  EXPECT_TRUE(nestedRanInline);

  std::atomic<bool> fired = false;
  // The context object decides which thread's event loop fires the timer.
  thread.run([&] { QTimer::singleShot(1, thread.context(), [&] { fired = true; }); });
  for (int i = 0; i < 2000 && !fired; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(fired);
}

TEST_F(QtWorkThreadTest, WorkPostedBeforeDestructionStillRuns) {
  auto ran = std::make_shared<std::atomic<int>>(0);
  {
    QtWorkThread thread("work-thread-test");
    // The closing brace destroys the thread, which must finish all ten increments before the count
    // is read.
    for (int i = 0; i < 10; ++i) thread.post([ran] { ++*ran; });
  }
  EXPECT_EQ(*ran, 10);
}

}  // namespace
}  // namespace quendrile::dispatch
