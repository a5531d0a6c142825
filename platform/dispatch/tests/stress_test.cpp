// Many threads using one queue at once: every task runs exactly once, cancelled work never,
// and ThreadSanitizer sees no race in the queues themselves.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/dispatch/timer.h"

namespace quendrile::dispatch {
namespace {

TEST(Stress, ProducersSyncCallersAndCancellersOnOneSerialQueue) {
  SerialQueue queue("com.zembo.quendrile.test-stress");
  std::atomic<int> asyncRan{0};
  std::atomic<int> syncRan{0};
  std::atomic<int> delayedRan{0};
  std::atomic<int> cancelledRan{0};
  std::atomic<int> ticks{0};
  int unguarded = 0;  // touched only on the queue: a race here means tasks overlapped
  RepeatingTimer timer(queue, std::chrono::microseconds(100), std::chrono::microseconds(200),
                       std::chrono::microseconds(100), [&] {
                         ++ticks;
                         ++unguarded;
                       });
  timer.start();
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) {
          queue.async([&] {
            ++asyncRan;
            ++unguarded;
          });
          if (i % 10 == 0) {
            queue.sync([&] {
              ++syncRan;
              ++unguarded;
            });
          }
          queue.after(std::chrono::microseconds(i % 7), [&] { ++delayedRan; });
          queue.after(std::chrono::seconds(30), [&] { ++cancelledRan; }).cancel();
        }
      });
    }
  }
  // Everything submitted so far with no delay, or a delay below a millisecond, is done once a
  // task submitted after a short pause has run.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  queue.after(std::chrono::milliseconds(1), [] {});
  queue.sync([] {});
  timer.cancel();
  while (delayedRan < kThreads * kEach) queue.sync([] {});
  EXPECT_EQ(asyncRan, kThreads * kEach);
  EXPECT_EQ(syncRan, kThreads * kEach / 10);
  EXPECT_EQ(delayedRan, kThreads * kEach);
  EXPECT_EQ(cancelledRan, 0);
  EXPECT_GT(ticks, 0);
  const int counted = queue.syncResult([&] { return unguarded; });
  EXPECT_EQ(counted, asyncRan + syncRan + ticks);
}

TEST(Stress, BackgroundThreadsSyncOntoAManualMainQueue) {
  ManualQueue main;
  ScopedMainQueue scope(main);
  int generation = 0;  // main-thread state
  std::atomic<int> finished{0};
  constexpr int kThreads = 3;
  constexpr int kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        mainQueue().sync([&] { ++generation; });
        mainQueue().async([&] { ++generation; });
      }
      ++finished;
    });
  }
  ASSERT_TRUE(main.runUntil([&] { return finished == kThreads; }));
  for (auto& thread : threads) thread.join();
  main.runUntilIdle();
  EXPECT_EQ(generation, 2 * kThreads * kEach);
}

TEST(SerialQueue, NamesItsThreadAfterTheEndOfItsLabel) {
  SerialQueue queue("com.zembo.quendrile.stt-pump");
  const std::string name = queue.syncResult([] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return std::string(buffer);
  });
  EXPECT_EQ(name, "ndrile.stt-pump");  // the kernel keeps 15 bytes
}

}  // namespace
}  // namespace quendrile::dispatch
