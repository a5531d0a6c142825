/*
 * Pins down how a manually driven queue behaves: tasks run only when the test pumps the queue or
 * advances its fake clock, so order and times can be compared exactly. The cases cover deadlines,
 * ordering, cancellation, release of captured objects, thread identity and two queues sharing a
 * clock. The last one checks how such a queue is installed as the main queue and removed again.
 */
#include "platform/dispatch/manual_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace quendrile::dispatch {
namespace {

TEST(ManualQueue, AfterFiresExactlyAtItsFakeTime) {
  struct Case {
    double delay;
    double shortBy;  // advancing this much less than the delay must not fire it
  };
  for (const Case& c :
       {Case{0.05, 0.001}, Case{0.35, 0.01}, Case{2.0, 0.5}, Case{840, 1}, Case{900, 0.000001}}) {
    ManualQueue queue("main", std::make_shared<FakeClock>(seconds(100)));
    std::vector<Duration> firedAt;
    queue.after(seconds(c.delay), [&] { firedAt.push_back(queue.clock().uptime()); });
    const Duration deadline = seconds(100) + seconds(c.delay);
    // For a delay of 2 s and 0.5 s short, the clock goes from 100 s to 101.5 s and nothing runs.
    // The next step of 5.5 s ends at 107 s, yet the task must have seen 102 s.
    EXPECT_EQ(queue.advanceTo(deadline - seconds(c.shortBy)), 0u) << c.delay;
    EXPECT_TRUE(firedAt.empty()) << c.delay;
    // Overshooting the deadline still runs the task with the clock at the deadline.
    EXPECT_EQ(queue.advanceBy(seconds(c.shortBy + 5)), 1u) << c.delay;
    ASSERT_EQ(firedAt.size(), 1u) << c.delay;
    EXPECT_EQ(firedAt[0], deadline) << c.delay;
    // The clock ends about 5 s past the deadline; 4.9 leaves room for rounding in the conversions.
    EXPECT_GT(queue.clock().uptime(), deadline + seconds(4.9)) << c.delay;
  }
}

TEST(ManualQueue, RunsReadyWorkFirstThenDelayedWorkInDeadlineOrder) {
  ManualQueue queue;
  std::vector<std::string> seen;
  queue.after(seconds(2), [&] { seen.push_back("b@2"); });
  queue.after(seconds(1), [&] { seen.push_back("a@1"); });
  queue.after(seconds(2), [&] { seen.push_back("c@2"); });
  queue.async([&] {
    seen.push_back("now");
    queue.async([&] { seen.push_back("now-child"); });
  });
  queue.after(Duration::zero(), [&] { seen.push_back("zero"); });
  EXPECT_EQ(queue.readyCount(), 1u);
  // A zero delay still counts as delayed work until the queue is pumped, so the four are "b@2",
  // "a@1", "c@2" and "zero".
  EXPECT_EQ(queue.delayedCount(), 4u);
  EXPECT_EQ(queue.nextDeadline(), seconds(0));

  EXPECT_EQ(queue.runUntilIdle(), 3u);
  // "zero" is already due when the pump starts, so it comes before the child that "now" submits
  // while running.
  EXPECT_EQ(seen, (std::vector<std::string>{"now", "zero", "now-child"}));
  EXPECT_EQ(queue.advanceToNextDeadline(), 1u);
  EXPECT_EQ(queue.clock().uptime(), seconds(1));
  // Both tasks due at 2 s run in one step, in the order they were submitted.
  EXPECT_EQ(queue.advanceToNextDeadline(), 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"now", "zero", "now-child", "a@1", "b@2", "c@2"}));
  EXPECT_EQ(queue.advanceToNextDeadline(), 0u);
  EXPECT_FALSE(queue.nextDeadline());
}

TEST(ManualQueue, DelayedWorkScheduledByATaskCountsFromThatTasksTime) {
  ManualQueue queue;
  std::vector<Duration> times;
  queue.after(seconds(1), [&] {
    times.push_back(queue.clock().uptime());
    queue.after(seconds(0.2), [&] { times.push_back(queue.clock().uptime()); });
  });
  queue.advanceBy(seconds(10));
  // The inner delay counts from the 1 s at which the outer task ran, giving 1.2 s and not 10.2 s,
  // and it still fires within the same advance.
  EXPECT_EQ(times, (std::vector<Duration>{seconds(1), seconds(1.2)}));
}

TEST(ManualQueue, CancelledDelayedWorkNeverRuns) {
  ManualQueue queue;
  int ran = 0;
  DelayedWork work = queue.after(seconds(2), [&] { ++ran; });
  // Adds 10 where the cancelled task would add 1, so the final total tells which of them ran.
  queue.after(seconds(3), [&] { ran += 10; });
  queue.advanceBy(seconds(1));
  work.cancel();
  // Cancelled work drops out of the count and of the next deadline at once, before time reaches
  // it.
  EXPECT_EQ(queue.delayedCount(), 1u);
  EXPECT_EQ(queue.nextDeadline(), seconds(3));
  queue.advanceBy(seconds(5));
  EXPECT_EQ(ran, 10);
  DelayedWork().cancel();  // an empty handle is harmless
}

// Dropping cancelled work destroys what it captured; that may submit to the same queue.
TEST(ManualQueue, CancelledWorkIsReleasedOutsideTheQueuesLock) {
  auto* queue = new ManualQueue("main");  // leaked if the pump hangs
  std::atomic<bool> ran{false};
  // A shared pointer made from null with a deleter still calls the deleter when its last copy
  // goes, which makes it a hook for the moment of release.
  auto onRelease = std::shared_ptr<void>(
      nullptr, [queue, &ran](void*) { queue->async([&ran] { ran = true; }); });
  DelayedWork work = queue->after(seconds(1), [onRelease] {});
  // From here the queued task holds the only copy, so the deleter fires when the queue drops that
  // task.
  onRelease.reset();
  work.cancel();
  std::promise<void> pumped;
  // Pumped on a second thread so that a hang becomes a failed test after 5 s and does not block
  // the whole run.
  std::thread pump([&] {
    queue->advanceBy(seconds(2));
    pumped.set_value();
  });
  if (pumped.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Destroying a thread that is still joinable would terminate the process, so it is detached
    // before the test returns.
    pump.detach();
    FAIL() << "the queue deadlocked on its own lock";
  }
  pump.join();
  EXPECT_TRUE(ran);
  delete queue;
}

TEST(ManualQueue, ItsThreadIsTheCreatingThread) {
  ManualQueue queue;
  EXPECT_TRUE(queue.isCurrent());
  bool otherThread = true;
  std::thread([&] { otherThread = queue.isCurrent(); }).join();
  EXPECT_FALSE(otherThread);
}

TEST(ManualQueue, TwoQueuesOnOneClock) {
  auto clock = std::make_shared<FakeClock>();
  ManualQueue main("main", clock);
  ManualQueue pump("com.zembo.quendrile.stt-pump", clock);
  std::vector<std::string> seen;
  pump.after(seconds(0.05), [&] { seen.push_back("pump"); });
  main.after(seconds(1), [&] { seen.push_back("cap"); });
  // Moves the shared clock but runs only the work of main; the pump's task, due at 0.05 s, stays
  // overdue until its own queue is pumped.
  main.advanceBy(seconds(1));
  EXPECT_EQ(seen, (std::vector<std::string>{"cap"}));
  EXPECT_EQ(pump.clock().uptime(), seconds(1));
  EXPECT_EQ(pump.runUntilIdle(), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"cap", "pump"}));
}

TEST(ManualQueue, DestroyedWithWorkPendingReleasesWhatTheWorkHolds) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  {
    ManualQueue queue;
    queue.async([held] {});
    queue.after(seconds(5), [held] {});
    // Leaves the two queued tasks as the only owners, one ready and one delayed, so the queue's
    // destructor must release both kinds.
    held.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

TEST(MainQueueRegistry, ScopedInstallationAndRemovalOfADyingQueue) {
  // These checks rely on no earlier test having left a main queue installed.
  EXPECT_FALSE(hasMainQueue());
  EXPECT_THROW(mainQueue(), std::logic_error);
  EXPECT_FALSE(isMainThread());
  {
    ManualQueue main;
    ManualQueue global("global", main.sharedClock());
    // Declared after both queues, so it is destroyed first, while the queues it refers to still
    // exist.
    ScopedMainQueue scope(main, &global);
    EXPECT_EQ(&mainQueue(), &main);
    EXPECT_TRUE(isMainThread());
    EXPECT_EQ(&globalQueue(QualityOfService::userInitiated), &global);
    bool onMain = true;
    std::thread([&] { onMain = isMainThread(); }).join();
    EXPECT_FALSE(onMain);
  }
  EXPECT_FALSE(hasMainQueue());
  // With the scope gone, the lookup must no longer return the test's replacement.
  EXPECT_NE(globalQueue(QualityOfService::userInitiated).label(), "global");
  {
    auto main = std::make_unique<ManualQueue>();
    setMainQueue(main.get());
    main.reset();  // a queue that dies while installed removes itself
    EXPECT_FALSE(hasMainQueue());
  }
}

}  // namespace
}  // namespace quendrile::dispatch
