/*
 * Exercises a main queue that runs its work on a Qt event loop: submission order, deadlines, a
 * repeating timer, sync calls and settling at shutdown. The fixture owns the application and the
 * queue, and registers the queue so that tests reach it both directly and through mainQueue().
 * Queued work stays put until the test thread turns the loop, settles the queue or blocks in a
 * sync call that answers main-queue requests.
 */
#include "platform/dispatch/qt_main_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/dispatch/timer.h"

namespace quendrile::dispatch {
namespace {

class QtMainQueueTest : public ::testing::Test {
 protected:
  QtMainQueueTest() : app_(argc_, argv_), main_(std::make_unique<QtMainQueue>()) {
    setMainQueue(main_.get());
  }
  // This body runs before any member is destroyed, so the registration is gone while the queue
  // still exists. Reverse declaration order then destroys the queue before the application.
  ~QtMainQueueTest() override { setMainQueue(nullptr); }

  // Runs the event loop until `done` holds or ten seconds pass.
  bool spinUntil(const std::function<bool()>& done) {
    QTimer poll;
    QTimer giveUp;
    // The condition is checked on the event loop's own thread, so it may read main-thread state
    // without a lock.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done()) QCoreApplication::quit();
    });
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::quit(); });
    poll.start(1);
    giveUp.start(10'000);
    // Checking first skips the loop when the condition already holds; checking again afterwards
    // makes a timeout return false.
    if (!done()) QCoreApplication::exec();
    return done();
  }

  // QCoreApplication keeps references to argc and argv, so both need storage that outlives it.
  static inline int argc_ = 1;
  static inline char arg0_[] = "dispatch_tests";
  static inline char* argv_[] = {arg0_, nullptr};
  QCoreApplication app_;
  std::unique_ptr<QtMainQueue> main_;
};

TEST_F(QtMainQueueTest, RunsTasksInOrderOnTheEventLoopThread) {
  std::vector<int> seen;  // main-thread state
  bool allOnMain = true;
  std::thread([&] {
    for (int i = 0; i < 100; ++i) {
      mainQueue().async([&, i] {
        seen.push_back(i);
        allOnMain = allOnMain && isMainThread();
      });
    }
  }).join();
  // The join has already put all 100 tasks in the queue, so an empty list shows that submitting
  // alone runs nothing.
  EXPECT_TRUE(seen.empty()) << "nothing runs before the event loop turns";
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(allOnMain);
}

TEST_F(QtMainQueueTest, DelayedWorkRunsNotBeforeItsDeadline) {
  std::vector<std::pair<int, Duration>> seen;
  const Duration start = main_->clock().uptime();
  // Absolute deadlines from one base, so a slow test thread cannot reorder them.
  using std::chrono::milliseconds;
  // The later deadline is submitted first, so seeing 10 before 30 can only come from ordering by
  // deadline.
  main_->at(start + milliseconds(30), [&] { seen.emplace_back(30, main_->clock().uptime()); });
  main_->at(start + milliseconds(10), [&] { seen.emplace_back(10, main_->clock().uptime()); });
  DelayedWork cancelled =
      main_->at(start + milliseconds(5), [&] { seen.emplace_back(5, Duration::zero()); });
  cancelled.cancel();
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0].first, 10);
  EXPECT_EQ(seen[1].first, 30);
  EXPECT_GE(seen[0].second - start, std::chrono::milliseconds(10));
  EXPECT_GE(seen[1].second - start, std::chrono::milliseconds(30));
}

TEST_F(QtMainQueueTest, RepeatingTimerOnTheMainQueue) {
  int ticks = 0;
  RepeatingTimer timer(*main_, std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                       Duration::zero(), [&] {
                         if (++ticks == 5) timer.cancel();
                       });
  timer.start();
  ASSERT_TRUE(spinUntil([&] { return ticks == 5; }));
  EXPECT_TRUE(timer.isCancelled());
}

TEST_F(QtMainQueueTest, SyncFromAWorkerAndFromTheMainThread) {
  int generation = 4;  // main-thread state
  std::atomic<int> seen{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    seen = mainQueue().syncResult([&] { return generation; });
    done = true;
  });
  // The loop has to turn before the join: the worker is blocked until the main thread runs its
  // task, and joining first would leave each waiting for the other.
  ASSERT_TRUE(spinUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(mainQueue().syncResult([&] { return generation + 1; }), 5);
}

TEST_F(QtMainQueueTest, MainThreadBlockedOnAQueueStillAnswersItsSyncCalls) {
  SerialQueue queue("com.zembo.quendrile.test-qt-nested");
  int generation = 6;
  // The outer call blocks the main thread while the queue's thread asks it for generation, so the
  // wait itself must run the inner task.
  EXPECT_EQ(queue.syncResult([&] { return mainQueue().syncResult([&] { return generation; }); }),
            6);
}

// As the application ends, a reply queued behind the work that answers it still arrives: a
// call's handler runs, queues its reply, and the reply runs, all without the event loop.
TEST_F(QtMainQueueTest, SettleRunsReadyWorkAndWhatItQueuesButNotLaterWork) {
  std::vector<std::string> seen;
  mainQueue().async([&] {
    seen.push_back("call");
    mainQueue().async([&] { seen.push_back("reply"); });
  });
  main_->after(std::chrono::hours(1), [&] { seen.push_back("later"); });
  // The one-hour task does not count as ready, so settle returns true without waiting for it.
  EXPECT_TRUE(main_->settle(std::chrono::seconds(10)));
  EXPECT_EQ(seen, (std::vector<std::string>{"call", "reply"}));
}

TEST_F(QtMainQueueTest, SettleGivesUpOnWorkThatNeverEnds) {
  int runs = 0;
  // The function captures itself by reference, so each run submits a fresh copy of it and the
  // queue never becomes empty.
  std::function<void()> again = [&] {
    ++runs;
    mainQueue().async(again);
  };
  mainQueue().async(again);
  EXPECT_FALSE(main_->settle(std::chrono::milliseconds(50)));
  EXPECT_GT(runs, 1);
}

}  // namespace
}  // namespace quendrile::dispatch
