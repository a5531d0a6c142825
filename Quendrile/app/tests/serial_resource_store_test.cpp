/*
 * Prepares keyed resources on a store's own queue and checks which are created, shared, evicted
 * and disposed, and in what order the results arrive. Creation and disposal go through a locked
 * counter whose single log also takes the deliveries, so the order between threads can be
 * compared. Completions come back through the main queue, which the tests pump by hand; holding
 * back the pumping lets a shutdown fall between work and delivery. Disposal follows from eviction,
 * retire or shutdown, while plain destruction of the store disposes nothing.
 */
#include "Quendrile/app/serial_resource_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/manual_queue.h"

namespace quendrile::app {
namespace {

// The serial tells two creations of one key apart, so equal resources mean the same creation was
// shared and not merely that the keys match.
struct Resource {
  std::string key;
  int serial = 0;
  friend bool operator==(const Resource&, const Resource&) = default;
};

// Counts creations and disposals and logs them, with the completions, in one ordered list.
class Counters {
 public:
  // Runs on the store's queue. The attempt is logged and counted before a failing key throws, so
  // creates also includes failed attempts.
  Resource create(const std::string& key) {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      log_.push_back("create " + key);
      ++creates_[key];
      if (failing_.count(key)) throw std::runtime_error("cannot load " + key);
      hook = onCreate_;
    }
    // The hook is copied under the lock but called without it, because it may block for a long
    // time and the test thread needs the same mutex to read the counters.
    if (hook) hook();
    std::lock_guard lock(mutex_);
    return Resource{key, ++serial_};
  }
  void dispose(Resource& resource) {
    std::lock_guard lock(mutex_);
    log_.push_back("dispose " + resource.key);
    ++disposes_[resource.key];
  }
  void note(const std::string& entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(entry);
  }
  void fail(const std::string& key) {
    std::lock_guard lock(mutex_);
    failing_.insert(key);
  }
  void setOnCreate(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onCreate_ = std::move(hook);
  }
  int creates(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Indexing adds a zero for an unknown key, so a test can ask about a key that was never
    // created.
    return creates_[key];
  }
  int disposes(const std::string& key) {
    std::lock_guard lock(mutex_);
    return disposes_[key];
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::map<std::string, int> creates_, disposes_;
  std::set<std::string> failing_;
  std::function<void()> onCreate_;
  int serial_ = 0;
};

using Store = SerialResourceStore<std::string, Resource>;

class ResourceStoreTest : public ::testing::Test {
 protected:
  dispatch::ManualQueue main_;
  dispatch::ScopedMainQueue scope_{main_};
  Counters counters_;
  // Declared last so that it is destroyed first, while the counters and the main queue its
  // callbacks use still exist.
  std::unique_ptr<Store> store_ = std::make_unique<Store>(
      "test.store", [this](const std::string& key) { return counters_.create(key); },
      [this](Resource& resource) { counters_.dispose(resource); });

  // Prepares a key and pumps the main queue until the result is delivered.
  Store::Result prepare(const std::string& key, Store::KeySet retaining = {}) {
    std::optional<Store::Result> result;
    store_->prepare(key, std::move(retaining), [&, key](Store::Result r) {
      EXPECT_TRUE(dispatch::isMainThread());
      counters_.note("delivered " + key);
      result = std::move(r);
    });
    EXPECT_TRUE(main_.runUntil([&] { return result.has_value(); }));
    return std::move(*result);
  }
  void retire(const std::string& key) {
    bool done = false;
    store_->retire(key, [&] {
      EXPECT_TRUE(dispatch::isMainThread());
      done = true;
    });
    EXPECT_TRUE(main_.runUntil([&] { return done; }));
  }
};

TEST_F(ResourceStoreTest, APreparedKeyIsCreatedOnceAndShared) {
  auto first = prepare("a");
  auto second = prepare("a");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.resource(), second.resource());
  EXPECT_EQ(counters_.creates("a"), 1);
  EXPECT_EQ(counters_.disposes("a"), 0);
}

TEST_F(ResourceStoreTest, RetainedKeysStayAndOthersAreDisposedBeforeTheResultArrives) {
  prepare("b");
  ASSERT_TRUE(prepare("a", {"b"}).ok());
  EXPECT_EQ(counters_.disposes("b"), 0) << "b was retained";
  // Held already: no create, but b goes now, before a's completion runs.
  ASSERT_TRUE(prepare("a").ok());
  EXPECT_EQ(counters_.creates("a"), 1);
  EXPECT_EQ(counters_.disposes("b"), 1);
  const auto log = counters_.log();
  // Only the last two entries count here: the eviction has to be logged before the delivery, so a
  // caller never receives its result while the old resource is still waiting to go.
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"dispose b", "delivered a"}));
  // b is gone for good: preparing it again creates it again and evicts a.
  prepare("b");
  EXPECT_EQ(counters_.creates("b"), 2);
  EXPECT_EQ(counters_.disposes("a"), 1);
}

TEST_F(ResourceStoreTest, AFailedCreationPassesItsErrorOnAndEvictsNothing) {
  prepare("b");
  counters_.fail("a");
  auto failed = prepare("a");
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(failed.isStopped());
  EXPECT_EQ(failed.errorDescription(), "cannot load a");
  EXPECT_EQ(counters_.disposes("b"), 0);
  // b is still held: preparing it creates nothing.
  ASSERT_TRUE(prepare("b").ok());
  EXPECT_EQ(counters_.creates("b"), 1);
}

TEST_F(ResourceStoreTest, RetireDisposesAHeldKeyOnceAndAlwaysCompletes) {
  retire("missing");
  EXPECT_EQ(counters_.disposes("missing"), 0);
  prepare("a");
  retire("a");
  retire("a");
  EXPECT_EQ(counters_.disposes("a"), 1);
  prepare("a");
  EXPECT_EQ(counters_.creates("a"), 2) << "a retired key is created again";
}

TEST_F(ResourceStoreTest, ShutdownFailsQueuedWorkAndDisposesEverythingExactlyOnce) {
  prepare("held");
  // The next creation blocks until shutdown has marked the store stopped.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  // Holds the store's queue inside create. It first tells the test that creation has begun, then
  // polls until shutdown, called from the test thread, marks the store stopped.
  counters_.setOnCreate([&] {
    {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
    }
    while (!store_->isStopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  std::vector<Store::Result> results;
  // "held" is retained so that eviction has no claim on it; its one disposal has to come from
  // shutdown.
  store_->prepare("running", {"held"}, [&](Store::Result r) { results.push_back(r); });
  store_->prepare("queued", {}, [&](Store::Result r) { results.push_back(r); });
  {
    std::unique_lock lock(mutex);
    // Without this wait shutdown could come before "running" had started, and the test would then
    // see two queued requests and no running one.
    changed.wait(lock, [&] { return entered; });
  }
  store_->shutdown();  // waits for "running" to finish, then disposes
  EXPECT_TRUE(store_->isStopped());
  EXPECT_EQ(counters_.creates("queued"), 0) << "a request that had not started creates nothing";
  EXPECT_EQ(counters_.disposes("held"), 1);
  EXPECT_EQ(counters_.disposes("running"), 1) << "created by the running request, disposed once";
  // The completions run on this thread while it pumps the main queue, so results needs no lock.
  ASSERT_TRUE(main_.runUntil([&] { return results.size() == 2; }));
  for (const auto& result : results) EXPECT_TRUE(result.isStopped());

  // Later requests fail without creating; retirement still completes.
  EXPECT_TRUE(prepare("late").isStopped());
  EXPECT_EQ(counters_.creates("late"), 0);
  retire("held");
  EXPECT_EQ(counters_.disposes("held"), 1);
}

TEST_F(ResourceStoreTest, AResultDeliveredAfterShutdownReportsStopped) {
  // The work runs before shutdown, but its delivery waits on the main queue until after.
  std::optional<Store::Result> result;
  store_->prepare("a", {}, [&](Store::Result r) { result = std::move(r); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Watches the number of ready tasks without running them, so the finished work stays
  // undelivered. The deadline keeps a lost delivery from hanging the test.
  while (main_.readyCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(main_.readyCount(), 1u) << "the delivery waits on the main queue";
  store_->shutdown();
  main_.runUntilIdle();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->isStopped());
  EXPECT_EQ(counters_.disposes("a"), 1);
}

TEST_F(ResourceStoreTest, DestroyingTheStoreDisposesNothing) {
  prepare("a");
  store_.reset();
  EXPECT_EQ(counters_.disposes("a"), 0);
}

TEST(ResourceStoreDelivery, UsesTheGivenDeliveryForEveryCompletion) {
  std::mutex mutex;
  // Tasks are added from the store's queue and run later by the test, once the store is gone. The
  // result therefore has to carry its value, 4 * 10 = 40, without help from the store.
  std::vector<dispatch::Task> delivered;
  auto deliver = [&](dispatch::Task task) {
    std::lock_guard lock(mutex);
    delivered.push_back(std::move(task));
  };
  int done = 0;
  {
    SerialResourceStore<int, int> store(
        "test.delivery", [](int key) { return key * 10; }, [](int&) {}, deliver);
    store.prepare(4, {}, [&](StoreResult<int> r) {
      EXPECT_EQ(r.resource(), 40);
      ++done;
    });
    store.retire(4, [&] { ++done; });
  }  // the queue finishes its work before it goes
  std::lock_guard lock(mutex);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(done, 0) << "nothing runs until the caller runs the delivered work";
  for (auto& task : delivered) task();
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace quendrile::app
