// sync onto queues and the main queue, from their own thread and from others, including the
// cases that would deadlock without the main thread answering sync requests while it waits.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::dispatch {
namespace {

// Makes the test thread the main thread, with a manual queue that runs work only when pumped or
// when a blocking call answers it. The scope is declared after the queue, so it is undone first.
class SyncTest : public ::testing::Test {
 protected:
  ManualQueue main_{"main"};
  ScopedMainQueue scope_{main_};
};

TEST_F(SyncTest, FromAnotherThreadRunsOnTheQueueAndAnswersItsResult) {
  SerialQueue queue("com.zembo.quendrile.test-sync");
  std::thread::id ranOn;
  // The call returns only after the task has finished, so ranOn can be read without a lock.
  const int answer = queue.syncResult([&] {
    ranOn = std::this_thread::get_id();
    return 42;
  });
  EXPECT_EQ(answer, 42);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(SyncTest, FromTheQueueItselfRunsInline) {
  SerialQueue queue("com.zembo.quendrile.test-reentrant");
  // The inner call must run inline, since the queue's only thread would otherwise wait for itself;
  // it gives 7, and the outer task adds 1.
  const int answer = queue.syncResult([&] { return queue.syncResult([] { return 7; }) + 1; });
  EXPECT_EQ(answer, 8);
}

TEST_F(SyncTest, RethrowsTheTasksException) {
  SerialQueue queue("com.zembo.quendrile.test-throw");
  // The exception is thrown on the queue's thread and must reach the caller with its type intact,
  // leaving the worker alive for the next call.
  EXPECT_THROW(queue.sync([] { throw std::out_of_range("boom"); }), std::out_of_range);
  EXPECT_EQ(queue.syncResult([] { return 1; }), 1) << "the queue keeps working";
}

TEST_F(SyncTest, OntoTheMainQueueFromTheMainThreadRunsInline) {
  int ran = 0;
  mainQueue().sync([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  // Nothing left in the queue shows that the task ran directly and was not also queued.
  EXPECT_EQ(main_.readyCount(), 0u);
}

TEST_F(SyncTest, FromABackgroundQueueWaitsForTheMainThread) {
  SerialQueue queue("com.zembo.quendrile.test-to-main");
  int generation = 3;  // main-thread state
  std::atomic<bool> done{false};
  std::atomic<int> seen{-1};
  std::atomic<bool> wasMain{false};
  queue.async([&] {
    seen = mainQueue().syncResult([&] {
      wasMain = isMainThread();
      return generation;
    });
    // Set after both results are stored, so once the pump sees it, seen and wasMain are final.
    done = true;
  });
  EXPECT_TRUE(main_.runUntil([&] { return done.load(); }));
  EXPECT_EQ(seen, 3);
  EXPECT_TRUE(wasMain);
}

TEST_F(SyncTest, MainThreadWaitingOnAQueueThatWaitsForTheMainThread) {
  SerialQueue queue("com.zembo.quendrile.test-nested");
  int generation = 9;  // main-thread state
  // The main thread is blocked in the outer call and must still answer the inner one. That yields
  // 9, which the queue's thread doubles to 18.
  const int answer =
      queue.syncResult([&] { return mainQueue().syncResult([&] { return generation; }) * 2; });
  EXPECT_EQ(answer, 18);
}

TEST_F(SyncTest, DestroyingAQueueOnTheMainThreadWhileItsTaskWaitsForTheMainThread) {
  std::atomic<int> seen{0};
  {
    SerialQueue queue("com.zembo.quendrile.test-destroy-sync");
    // The closing brace destroys the queue on the main thread while this task may still need that
    // thread, so the destructor has to answer main-queue requests as it waits.
    queue.async([&] { seen = mainQueue().syncResult([] { return 5; }); });
  }
  EXPECT_EQ(seen, 5);
}

TEST_F(SyncTest, MainThreadKeepsFifoOrderWhenNotBlocked) {
  SerialQueue queue("com.zembo.quendrile.test-fifo");
  std::vector<std::string> seen;  // main-thread state
  std::atomic<bool> done{false};
  queue.async([&] {
    mainQueue().async([&] { seen.push_back("async"); });
    // Here the main thread is pumping, not blocked, so the sync task takes its place behind the
    // async one and does not overtake it.
    mainQueue().sync([&] { seen.push_back("sync"); });
    done = true;
  });
  ASSERT_TRUE(main_.runUntil([&] { return done.load(); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"async", "sync"}));
}

TEST(SyncAbandoned, CallerIsReleasedWithAnErrorWhenTheQueueIsDestroyedFirst) {
  auto queue = std::make_unique<ManualQueue>("doomed");
  // The caller uses a plain pointer because the main thread resets the owning one while the call
  // is still blocked.
  Queue* target = queue.get();
  std::promise<std::string> outcome;
  std::thread caller([&outcome, target] {
    try {
      // Nobody pumps this queue, so the task never runs and only the queue's destruction can end
      // the wait.
      target->sync([] {});
      outcome.set_value("ran");
    } catch (const std::runtime_error& error) {
      outcome.set_value(error.what());
    }
  });
  while (queue->readyCount() == 0) std::this_thread::yield();
  // The loop above has seen the request queued, so the queue is destroyed with the caller's task
  // still pending.
  queue.reset();
  EXPECT_EQ(outcome.get_future().get(), "queue \"doomed\" was destroyed before a sync task ran");
  caller.join();
}

}  // namespace
}  // namespace quendrile::dispatch
