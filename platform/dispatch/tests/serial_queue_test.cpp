#include "platform/dispatch/serial_queue.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace quendrile::dispatch {
namespace {

TEST(SerialQueue, RunsTasksInSubmissionOrderOnOneThreadOfItsOwn) {
  SerialQueue queue("com.zembo.quendrile.test-order", QualityOfService::userInitiated);
  EXPECT_EQ(queue.label(), "com.zembo.quendrile.test-order");
  EXPECT_FALSE(queue.isCurrent());

  std::vector<int> seen;  // touched only on the queue
  std::vector<std::thread::id> threads;
  std::atomic<bool> alwaysCurrent{true};
  for (int i = 0; i < 500; ++i) {
    queue.async([&, i] {
      seen.push_back(i);
      threads.push_back(std::this_thread::get_id());
      if (!queue.isCurrent() || currentQueue() != &queue) alwaysCurrent = false;
    });
  }
  queue.sync([] {});

  ASSERT_EQ(seen.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(seen[i], i);
  for (auto id : threads) ASSERT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_TRUE(alwaysCurrent);
}

TEST(SerialQueue, KeepsEachSubmittersOrderAndNeverOverlapsTasks) {
  SerialQueue queue("com.zembo.quendrile.test-submitters");
  constexpr int kThreads = 4;
  constexpr int kTasks = 300;
  std::vector<std::vector<int>> perSubmitter(kThreads);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  {
    std::vector<std::jthread> submitters;
    for (int t = 0; t < kThreads; ++t) {
      submitters.emplace_back([&, t] {
        for (int i = 0; i < kTasks; ++i) {
          queue.async([&, t, i] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            perSubmitter[t].push_back(i);
            inside.fetch_sub(1);
          });
        }
      });
    }
  }
  queue.sync([] {});
  EXPECT_FALSE(overlapped);
  for (const auto& list : perSubmitter) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(list[i], i);
  }
}

TEST(SerialQueue, DelayedWorkRunsByDeadlineAndCancelledWorkNever) {
  SerialQueue queue("com.zembo.quendrile.test-after");
  std::vector<std::string> seen;
  std::promise<void> finished;
  // Absolute deadlines from one base, so a slow test thread cannot reorder them; the
  // cancelled task's deadline leaves the test thread a wide margin to cancel it in time,
  // even on a loaded machine.
  const Duration submitted = queue.clock().uptime();
  queue.at(submitted + std::chrono::milliseconds(400), [&] {
    seen.push_back("late");
    finished.set_value();
  });
  DelayedWork cancelled =
      queue.at(submitted + std::chrono::milliseconds(300), [&] { seen.push_back("x"); });
  queue.at(submitted + std::chrono::milliseconds(150), [&] { seen.push_back("early"); });
  queue.async([&] { seen.push_back("now"); });
  cancelled.cancel();
  EXPECT_TRUE(cancelled.isCancelled());

  finished.get_future().wait();
  queue.sync([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"now", "early", "late"}));
  EXPECT_GE(queue.clock().uptime() - submitted, std::chrono::milliseconds(400));
}

TEST(SerialQueue, DestroyedWithWorkPendingRunsEverySubmittedTask) {
  std::atomic<int> ran{0};
  auto farCapture = std::make_shared<int>(1);
  std::weak_ptr<int> farWatch = farCapture;
  std::atomic<bool> farRan{false};
  {
    SerialQueue queue("com.zembo.quendrile.test-drain");
    queue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    for (int i = 0; i < 100; ++i) queue.async([&] { ++ran; });
    // Work submitted by a task while the queue is shutting down still runs.
    queue.async([&] { queue.async([&] { ++ran; }); });
    // Delayed work far in the future must not hold the destructor up.
    queue.after(std::chrono::hours(1), [&, farCapture] { farRan = true; });
    farCapture.reset();
  }
  EXPECT_EQ(ran, 101);
  EXPECT_FALSE(farRan);
  EXPECT_TRUE(farWatch.expired()) << "dropped work must release what it holds";
}

TEST(SerialQueue, TasksDrainedByTheDestructorStillRunAsTheQueuesOwn) {
  std::atomic<int> answer{0};
  std::atomic<bool> current{false};
  {
    SerialQueue queue("com.zembo.quendrile.test-drain-sync");
    queue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    queue.async([&] {
      current = queue.isCurrent();
      answer = queue.syncResult([] { return 3; });  // inline, not a wait for itself
    });
  }
  EXPECT_TRUE(current);
  EXPECT_EQ(answer, 3);
}

TEST(SerialQueue, MayBeDestroyedByOneOfItsOwnTasks) {
  auto queue = std::make_unique<SerialQueue>("com.zembo.quendrile.test-self");
  std::promise<int> done;
  std::atomic<int> after{0};
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  queue->async([opened] { opened.wait(); });
  queue->async([&] { queue.reset(); });
  // Runs after the owner is gone: the thread finishes what was submitted on its own.
  queue->async([&] {
    after = 1;
    done.set_value(after.load());
  });
  gate.set_value();  // from here on only the queue touches `queue`
  EXPECT_EQ(done.get_future().get(), 1);
}

// Dropping cancelled work destroys what it captured; that may submit to the same queue.
TEST(SerialQueue, CancelledWorkIsReleasedOutsideTheQueuesLock) {
  auto* queue = new SerialQueue("com.zembo.quendrile.test-release");  // leaked if it hangs
  auto ran = std::make_shared<std::promise<void>>();
  auto onRelease = std::shared_ptr<void>(
      nullptr, [queue, ran](void*) { queue->async([ran] { ran->set_value(); }); });
  DelayedWork work = queue->after(std::chrono::milliseconds(5), [onRelease] {});
  onRelease.reset();
  work.cancel();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue->async([] {});  // wakes the worker, which drops the cancelled work
  if (ran->get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    FAIL() << "the queue deadlocked on its own lock";
  }
  delete queue;
}

// The submitting thread may still be inside async() or at() when the task it handed over has
// already destroyed the queue and its threads have finished.
TEST(SerialQueue, SubmitterReturnsSafelyWhenItsTaskDestroysTheQueue) {
  for (int round = 0; round < 300; ++round) {
    auto* serial = new SerialQueue("com.zembo.quendrile.test-self-async");
    auto* pool = new ConcurrentQueue("com.zembo.quendrile.test-self-pool", 2);
    std::atomic<int> gone{0};
    serial->async([serial, &gone] {
      delete serial;
      ++gone;
    });
    pool->at(pool->clock().uptime(), [pool, &gone] {
      delete pool;
      ++gone;
    });
    while (gone.load() < 2) std::this_thread::yield();
  }
}

TEST(ConcurrentQueue, RunsTasksInParallel) {
  ConcurrentQueue queue("com.zembo.quendrile.test-pool", 2);
  // Each task waits for the other: only parallel execution lets both finish.
  std::latch both(2);
  std::promise<void> a;
  std::promise<void> b;
  queue.async([&] {
    both.arrive_and_wait();
    a.set_value();
  });
  queue.async([&] {
    both.arrive_and_wait();
    b.set_value();
  });
  EXPECT_EQ(a.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(b.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(ConcurrentQueue, DestroyedWithWorkPendingRunsEverySubmittedTask) {
  std::atomic<int> ran{0};
  {
    ConcurrentQueue queue("com.zembo.quendrile.test-pool-drain", 3);
    for (int i = 0; i < 200; ++i) {
      queue.async([&] {
        std::this_thread::yield();
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran, 200);
}

int threadNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The lower classes must lower every worker's priority, on the pool as on the serial queue;
// the others keep the priority of the creating thread.
TEST(ThreadedQueue, QualityOfServiceSetsEveryWorkersPriority) {
  const int own = threadNice();
  struct Case {
    QualityOfService qos;
    int lowest;
  };
  for (const Case& c :
       {Case{QualityOfService::background, 10}, Case{QualityOfService::utility, 5},
        Case{QualityOfService::standard, own}, Case{QualityOfService::userInitiated, own},
        Case{QualityOfService::userInteractive, own}}) {
    const int expected = std::max(own, c.lowest);
    const auto qos = static_cast<int>(c.qos);

    SerialQueue serial("com.zembo.quendrile.test-qos", c.qos);
    EXPECT_EQ(serial.qualityOfService(), c.qos);
    EXPECT_EQ(serial.syncResult(threadNice), expected) << qos;

    constexpr int kThreads = 3;
    ConcurrentQueue pool("com.zembo.quendrile.test-qos-pool", kThreads, c.qos);
    EXPECT_EQ(pool.qualityOfService(), c.qos);
    // Each task holds its worker until all have started, so every worker answers once.
    std::latch started(kThreads);
    std::latch answered(kThreads);
    std::vector<int> seen(kThreads, -100);
    for (int i = 0; i < kThreads; ++i) {
      pool.async([&, i] {
        started.arrive_and_wait();
        seen[static_cast<std::size_t>(i)] = threadNice();
        answered.count_down();
      });
    }
    answered.wait();
    for (int nice : seen) EXPECT_EQ(nice, expected) << qos;
    EXPECT_EQ(threadNice(), own) << "the creating thread keeps its priority";
  }
}

// The global queues are torn down at process exit while their workers still read the clock
// and wait on the shared condition; those must outlive them. A fresh process is needed, since
// what was first used decides the order of teardown.
TEST(GlobalQueueDeathTest, ProcessThatUsedAGlobalQueueExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        globalQueue(QualityOfService::userInitiated).async([] {});
        globalQueue().sync([] {});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quendrile::dispatch
