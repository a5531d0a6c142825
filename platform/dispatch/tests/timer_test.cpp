/*
 * Checks when a repeating timer ticks and when it must stop. Most cases use a manual queue with a
 * fake clock, so deadlines are exact and minutes pass at once; one case repeats the essentials on
 * a real serial queue. A timer is built idle, ticks on its queue after start, and ends for good
 * when cancelled or destroyed, even from its own tick.
 */
#include "platform/dispatch/timer.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dispatch/manual_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::dispatch {
namespace {

TEST(RepeatingTimer, TicksAtEveryPlannedDeadlineOnTheFakeClock) {
  ManualQueue queue;
  std::vector<Duration> ticks;
  RepeatingTimer timer(queue, seconds(0.05), seconds(0.05), Duration::zero(),
                       [&] { ticks.push_back(queue.clock().uptime()); });
  queue.advanceBy(seconds(1));
  EXPECT_TRUE(ticks.empty()) << "a timer does nothing before start";

  timer.start();
  timer.start();  // a second start changes nothing
  queue.advanceBy(seconds(0.5));
  ASSERT_EQ(ticks.size(), 10u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    // Deadlines count from start, which came at 1 s, not from construction: the first tick is at
    // 1.05 s and the tenth at 1.5 s.
    EXPECT_EQ(ticks[i], seconds(1) + seconds(0.05) * static_cast<double>(i + 1));
  }
  EXPECT_EQ(timer.tickCount(), 10u);
}

// The dictation cap as its owner drives it: one tick a second, a warning at 840 s, and the
// timer stopping itself from its own tick at 900 s.
TEST(RepeatingTimer, CapTimerWarnsAndStopsItselfFromItsTick) {
  ManualQueue queue;
  const Duration began = queue.clock().uptime();
  std::optional<Duration> warnedAt;
  std::optional<Duration> stoppedAt;
  std::unique_ptr<RepeatingTimer> cap;
  // The pointer is declared before the timer is made so that the tick can reach it. That works
  // because no tick runs before start.
  cap = std::make_unique<RepeatingTimer>(queue, seconds(1), seconds(1), Duration::zero(), [&] {
    const Duration elapsed = queue.clock().uptime() - began;
    if (elapsed >= seconds(900)) {
      stoppedAt = elapsed;
      cap->cancel();
    } else if (elapsed >= seconds(840) && !warnedAt) {
      warnedAt = elapsed;
    }
  });
  cap->start();
  queue.advanceBy(seconds(839));
  EXPECT_FALSE(warnedAt);
  // This single step goes from 839 s to 2839 s, crossing both limits, and the clock must stand at
  // each deadline as its tick runs for the recorded times to be exact.
  queue.advanceBy(seconds(2000));
  EXPECT_EQ(warnedAt, seconds(840));
  EXPECT_EQ(stoppedAt, seconds(900));
  // The tick that cancels is counted too, so the total is 900 and not 899.
  EXPECT_EQ(cap->tickCount(), 900u);
  EXPECT_TRUE(cap->isCancelled());
  EXPECT_EQ(queue.delayedCount(), 0u);
}

TEST(RepeatingTimer, CancelledOrDestroyedPendingTimerNeverTicks) {
  ManualQueue queue;
  int ticks = 0;
  RepeatingTimer cancelled(queue, seconds(1), seconds(1), Duration::zero(), [&] { ++ticks; });
  cancelled.start();
  queue.advanceBy(seconds(0.5));
  cancelled.cancel();
  cancelled.cancel();
  cancelled.start();  // a cancelled timer does not start again
  {
    RepeatingTimer destroyed(queue, seconds(1), seconds(1), Duration::zero(), [&] { ++ticks; });
    destroyed.start();
  }
  // Goes well past the 1 s deadlines that both timers had pending.
  queue.advanceBy(seconds(10));
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(queue.delayedCount(), 0u);
}

TEST(RepeatingTimer, MergesTicksMissedWhileTheQueueWasNotRunning) {
  ManualQueue queue;
  std::vector<Duration> ticks;
  RepeatingTimer timer(queue, seconds(1), seconds(1), Duration::zero(),
                       [&] { ticks.push_back(queue.clock().uptime()); });
  timer.start();
  // The deadlines from 1 s to 10 s all pass here, yet only one tick follows, at 10.5 s. The next
  // is due at 11 s, on the original grid, and not at 11.5 s.
  queue.fakeClock().advance(seconds(10.5));  // time passes without the queue being pumped
  queue.runUntilIdle();
  EXPECT_EQ(ticks, (std::vector<Duration>{seconds(10.5)}));
  EXPECT_EQ(queue.nextDeadline(), seconds(11)) << "the schedule keeps its phase";
}

TEST(RepeatingTimer, LeewayLetsATickWaitForItButNeverRunEarly) {
  ManualQueue queue;
  std::vector<Duration> ticks;
  // The last duration is the leeway, here as long as the interval, so a tick pulled forward by it
  // would show up before 1 s.
  RepeatingTimer timer(queue, seconds(1), seconds(1), seconds(1),
                       [&] { ticks.push_back(queue.clock().uptime()); });
  timer.start();
  queue.advanceBy(seconds(0.999));
  EXPECT_TRUE(ticks.empty());
  queue.advanceBy(seconds(0.001));
  EXPECT_EQ(ticks, (std::vector<Duration>{seconds(1)}));
}

TEST(RepeatingTimer, RunsOnASerialQueueAndStopsWhenCancelledFromIt) {
  SerialQueue queue("com.zembo.quendrile.test-pump");
  std::atomic<int> ticks{0};
  std::atomic<bool> offQueue{false};
  std::promise<void> fiveTicks;
  RepeatingTimer timer(queue, std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                       Duration::zero(), [&] {
                         if (!queue.isCurrent()) offQueue = true;
                         // Equality matters: further ticks may follow before the cancel, and
                         // setting the promise twice would throw.
                         if (++ticks == 5) fiveTicks.set_value();
                       });
  timer.start();
  ASSERT_EQ(fiveTicks.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Cancelled on its own queue, no tick can be under way, so none may follow.
  queue.sync([&] { timer.cancel(); });
  const int stoppedAt = ticks;
  // Long enough for about ten more intervals of 2 ms, so a timer still running would change the
  // count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.sync([] {});
  EXPECT_EQ(ticks, stoppedAt);
  EXPECT_FALSE(offQueue);
}

TEST(RepeatingTimer, RefusesAnIntervalOfZero) {
  ManualQueue queue;
  // The first delay is valid, so the zero interval is what gets refused; zero leeway is accepted
  // in the other tests.
  EXPECT_THROW(RepeatingTimer(queue, seconds(1), Duration::zero(), Duration::zero(), [] {}),
               std::invalid_argument);
}

}  // namespace
}  // namespace quendrile::dispatch
