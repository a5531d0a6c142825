/*
 * Checks the order of requests, the failure texts and the shutdown of the store worker. The first
 * tests give spawnWith an opener for a ScriptedConnection, whose shared log shows which calls
 * reached the store and in what order. The StoreWorkerOverCore tests instead call spawn with the
 * fake core library and script its replies. Requests are completed through run, or through start
 * where several must be pending at once; both need the event loop to turn. A script or setting has
 * to be in place before the worker is spawned.
 */
#include "interface/native/store_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/fake_core_access.h"
#include "interface/native/tests/task_runner.h"

namespace quendrile::native {
namespace {

using channel::Value;
using testing::FakeCall;
using testing::FakeReply;
using testing::run;

// A scripted store: answers every request with {"n", "op"} (n counting from 1), fails the
// requests whose op is "bad", and notes what it saw, on the worker's thread.
struct ScriptedConnection final : StoreConnection {
  // Shared between the test and the connection, so it outlives the connection and can still be
  // read after "released" was noted. The mutex is needed because the worker's thread adds entries
  // while the test's thread reads them.
  struct Log {
    std::mutex mutex;
    std::vector<std::string> seen;  // request texts, then "close" and "released"
    void add(std::string entry) {
      const std::lock_guard lock(mutex);
      seen.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // adding.
    std::vector<std::string> entries() {
      const std::lock_guard lock(mutex);
      return seen;
    }
  };

  explicit ScriptedConnection(std::shared_ptr<Log> log) : log(std::move(log)) {}
  // The entry shows that the connection object itself was destroyed, which is separate from close
  // having been called.
  ~ScriptedConnection() override { log->add("released"); }

  // The request is logged before the delay, so a test can tell that it has started while it is
  // still running. A "bad" request throws before the counter rises and uses up no number.
  std::string exec(const std::string& request) override {
    log->add(request);
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    const Value parsed = valueFromJsonText(request);
    const std::string op = parsed.find("op")->asText();
    if (op == "bad") throw CoreException("snippet trigger rejected: too short");
    return toJsonText(Value::map({{"n", ++answered}, {"op", op}}));
  }
  void close() override {
    log->add("close");
    // A plain runtime_error, not a CoreException, so that the test can see its text replaced by
    // the worker's own.
    if (closeFails) throw std::runtime_error("boom");
  }

  std::shared_ptr<Log> log;
  std::int64_t answered = 0;
  std::chrono::milliseconds delay{0};
  bool closeFails = false;
};

// The test's side of a scripted store. Set delay and closeFails before calling opener(), which
// copies them; later changes do not reach an opener already made.
struct Scripted {
  std::shared_ptr<ScriptedConnection::Log> log = std::make_shared<ScriptedConnection::Log>();
  std::chrono::milliseconds delay{0};
  bool closeFails = false;

  StoreOpener opener() const {
    // Captures copies instead of `this`, so the opener does not depend on the Scripted object;
    // just the log is shared.
    return [log = log, delay = delay, closeFails = closeFails] {
      auto connection = std::make_unique<ScriptedConnection>(log);
      connection->delay = delay;
      connection->closeFails = closeFails;
      return connection;
    };
  }
};

// Throws on a failed spawn, which ends the test with the failure text instead of reading an empty
// outcome.
std::unique_ptr<NativeStoreWorker> spawned(StoreOpener open) {
  auto outcome = run(NativeStoreWorker::spawnWith(std::move(open)));
  if (!outcome.ok()) throw std::runtime_error(outcome.failure());
  return std::move(*outcome.value);
}

StoreRequest op(const char* name) { return StoreRequest().set("op", name); }

TEST(StoreWorker, CloseAnswersEveryEarlierRequestInOrderAndRefusesLaterOnes) {
  Scripted store;
  auto worker = spawned(store.opener());
  // QCoro tasks start when they are created, so the three requests are made before close is called
  // although their answers are awaited much later.
  std::vector<QCoro::Task<Value::Map>> earlier;
  for (const char* name : {"a_op", "b_op", "c_op"}) earlier.push_back(worker->execute(op(name)));
  QFuture<void> closing = worker->close();
  QFuture<void> closingAgain = worker->close();
  // Refused although the earlier answers have not been collected yet: calling close is what bars
  // new requests, not its completion.
  auto later = run(worker->execute(op("d_op")));
  EXPECT_TRUE(later.failedWith<CoreException>("the local database is closed")) << later.failure();
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    auto answer = run(std::move(earlier[i]));
    ASSERT_TRUE(answer.ok()) << answer.failure();
    // The connection numbers its answers from 1, so a_op, b_op and c_op must carry 1, 2 and 3; any
    // other order would show here.
    EXPECT_EQ(answer.value->at("n"), Value(static_cast<std::int64_t>(i + 1)));
  }
  EXPECT_TRUE(run(closing).ok());
  EXPECT_TRUE(run(closingAgain).ok());
  // One close only, after the three requests; the store is released by the close.
  EXPECT_EQ(store.log->entries(),
            (std::vector<std::string>{R"({"op":"a_op"})", R"({"op":"b_op"})", R"({"op":"c_op"})",
                                      "close", "released"}));
}

TEST(StoreWorker, ARequestWithoutANonEmptyTextOpNeverReachesTheStore) {
  Scripted store;
  auto worker = spawned(store.opener());
  // The op is missing, empty, a number and null. The log below then holds no request text, so the
  // refusal came before the connection was asked.
  const StoreRequest refused[] = {
      StoreRequest().set("limit", 5),
      StoreRequest().set("op", ""),
      StoreRequest().set("op", 5),
      StoreRequest().set("op", nullptr),
  };
  for (const StoreRequest& request : refused) {
    auto outcome = run(worker->execute(request));
    EXPECT_TRUE(outcome.failedWith<CoreException>("invalid local database operation"))
        << outcome.failure();
  }
  ASSERT_TRUE(run(worker->close()).ok());
  EXPECT_EQ(store.log->entries(), (std::vector<std::string>{"close", "released"}));
}

TEST(StoreWorker, AFailedOperationAnswersOnlyItsOwnRequest) {
  Scripted store;
  auto worker = spawned(store.opener());
  // The second request goes to the same worker and gets its answer, so an exception from exec does
  // not end the worker.
  auto bad = run(worker->execute(op("bad")));
  auto good = run(worker->execute(op("good")));
  EXPECT_TRUE(bad.failedWith<CoreException>("snippet trigger rejected: too short"));
  EXPECT_TRUE(good.ok()) << good.failure();
  EXPECT_TRUE(run(worker->close()).ok());
}

TEST(StoreWorker, StartUpFailuresFailTheSpawnWithTheirText) {
  struct Case {
    const char* name;
    StoreOpener open;
    const char* failure;
  };
  // The text of a CoreException reaches the caller unchanged, while any other exception is
  // replaced by a fixed text, so "boom" does not show.
  const Case cases[] = {
      {"start-up error",
       []() -> std::unique_ptr<StoreConnection> {
         throw CoreException("cannot open local database: no room");
       },
       "cannot open local database: no room"},
      {"any other failure",
       []() -> std::unique_ptr<StoreConnection> { throw std::runtime_error("boom"); },
       "the native database library could not be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = run(NativeStoreWorker::spawnWith(c.open));
    EXPECT_TRUE(outcome.failedWith<CoreException>(c.failure)) << outcome.failure();
  }
}

// A store that cannot be released stops the worker for good: the close and every later
// request fail with the same text.
TEST(StoreWorker, AStoreThatFailsToCloseStopsTheWorkerForGood) {
  Scripted store;
  // Must come before opener() is called, which copies the flag.
  store.closeFails = true;
  auto worker = spawned(store.opener());
  auto closing = run(worker->close());
  EXPECT_TRUE(closing.failedWith<CoreException>("the native store worker failed"))
      << closing.failure();
  auto later = run(worker->execute(op("history_list")));
  EXPECT_TRUE(later.failedWith<CoreException>("the native store worker failed")) << later.failure();
}

// Dropping the worker fails what still waits; the request that was running finishes, the
// ones queued behind it never reach the store, and the store is released.
TEST(StoreWorker, DroppingTheWorkerFailsWhatStillWaits) {
  Scripted store;
  // Keeps the first request inside exec long enough for the worker to be dropped while it runs.
  store.delay = std::chrono::milliseconds(100);
  auto worker = spawned(store.opener());
  QCoro::Task<Value::Map> running = worker->execute(op("history_list"));
  QCoro::Task<Value::Map> queued = worker->execute(op("dict_list"));
  // Waits until the first request is in the log. Dropping the worker earlier could catch that
  // request still queued, and the expected log would not hold.
  testing::spinUntil([&] { return !store.log->entries().empty(); });
  worker.reset();
  // Both callers get the same failure, also the one whose request does run to its end in the
  // store.
  for (QCoro::Task<Value::Map>* waiting : {&running, &queued}) {
    auto outcome = run(std::move(*waiting));
    EXPECT_TRUE(outcome.failedWith<CoreException>("the local database is closed"))
        << outcome.failure();
  }
  // There is no "close" entry: dropping the worker destroys the connection without calling its
  // close. The missing dict_list shows that the queued request was discarded.
  EXPECT_EQ(store.log->entries(),
            (std::vector<std::string>{R"({"op":"history_list"})", "released"}));
}

// The store worker's own body over the counting fake core.
class StoreWorkerOverCore : public ::testing::Test {
 protected:
  // Each test starts with a fresh fake, so the counts checked in TearDown belong to that test
  // alone.
  void SetUp() override { fake = &testing::freshFakeCore(); }
  // Adds a check of ownership to every test of the fixture: as many releases as returned answers,
  // nothing outstanding, no stray release and none of the last error text.
  void TearDown() override {
    const testing::FakeCounts counts = fake->counts();
    EXPECT_EQ(counts.released, counts.returned);
    EXPECT_EQ(counts.outstanding, 0);
    EXPECT_EQ(counts.strayReleases, 0);
    EXPECT_EQ(counts.lastErrorReleases, 0);
  }
  auto spawnOverFake() {
    return run(
        NativeStoreWorker::spawn(QStringLiteral("/tmp/quendrile.db"), testing::fakeCorePath()));
  }
  testing::FakeCore* fake = nullptr;
};

TEST_F(StoreWorkerOverCore, StartUpFailuresCarryTheCoresTextOrTheWorkersOwn) {
  struct Case {
    const char* name;
    std::optional<QString> library;
    std::optional<std::string> openError;
    const char* failure;
  };
  // The first two cases load the fake and differ in whether it gives an error text. The third path
  // does not exist, and the math library of the fourth loads but lacks the store functions; both
  // end in the same text.
  const Case cases[] = {
      {"open refused with a text", testing::fakeCorePath(), "cannot open local database: denied",
       "cannot open local database: denied"},
      {"open refused without a text", testing::fakeCorePath(), std::nullopt,
       "the local database could not be opened"},
      {"no such library", QStringLiteral("/nonexistent/libcore.so"), std::nullopt,
       "the native database library could not be opened"},
      {"library without the store functions", QStringLiteral("libm.so.6"), std::nullopt,
       "the native database library could not be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->setScript([&](const FakeCall&) {
      return std::optional<FakeReply>(FakeReply{{}, c.openError});
    });
    auto outcome = run(NativeStoreWorker::spawn(QStringLiteral("/tmp/quendrile.db"), c.library));
    EXPECT_TRUE(outcome.failedWith<CoreException>(c.failure)) << outcome.failure();
  }
}

TEST_F(StoreWorkerOverCore, OperationFailuresAnswerTheirRequestAndTheWorkerGoesOn) {
  struct Case {
    const char* name;
    FakeReply reply;
    const char* failure;
  };
  // An error text from the core is passed on, and a missing one is replaced. The last three
  // answers do arrive but cannot be used: a list instead of a map, JSON that breaks off, and a
  // lead byte \xc3 followed by a quote instead of its continuation byte.
  const Case cases[] = {
      {"core text",
       {{}, "local database error: disk I/O error"},
       "local database error: disk I/O error"},
      {"no core text", {{}, {}}, "the core could not complete the operation"},
      {"answer is a list", {"[1,2]", {}}, "invalid local database request or response"},
      {"answer is no JSON", {"{\"a\":", {}}, "invalid local database request or response"},
      {"answer is no UTF-8",
       {"{\"a\":\"\xc3\"}", {}},
       "invalid local database request or response"},
  };
  // Lets one script serve all cases on one worker. It must point to the case before its request is
  // made, as the script reads it when the call arrives.
  const Case* current = nullptr;
  fake->setScript([&](const FakeCall& call) -> std::optional<FakeReply> {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    if (call.request == R"({"op":"under_test"})") return current->reply;
    return FakeReply{R"({"fine":true})", {}};
  });
  auto worker = spawnOverFake();
  ASSERT_TRUE(worker.ok()) << worker.failure();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    auto failed = run((*worker.value)->execute(op("under_test")));
    EXPECT_TRUE(failed.failedWith<CoreException>(c.failure)) << failed.failure();
    // The follow-up request gets the script's ordinary answer, which proves after each failure
    // that the worker is still usable.
    auto next = run((*worker.value)->execute(op("next")));
    ASSERT_TRUE(next.ok()) << next.failure();
    EXPECT_EQ(next.value->at("fine"), Value(true));
  }
  // JSON has no way to write NaN, so a request with a valid op can fail too, with the same text as
  // an unreadable answer.
  auto unwritable =
      run((*worker.value)
              ->execute(StoreRequest{{"op", "next"},
                                     {"ratio", std::numeric_limits<double>::quiet_NaN()}}));
  EXPECT_TRUE(unwritable.failedWith<CoreException>("invalid local database request or response"));
  EXPECT_TRUE(run((*worker.value)->close()).ok());
}

TEST_F(StoreWorkerOverCore, RawAnswersArriveByteForByte) {
  // Line breaks, indentation and Korean text are there because parsing and rewriting the document
  // could change its bytes.
  const std::string document =
      "{\n  \"format\": \"quendrile.backup\",\n  \"terms\": [\"한국어\"]\n}";
  fake->setScript([&](const FakeCall& call) -> std::optional<FakeReply> {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    return FakeReply{document, {}};
  });
  auto worker = spawnOverFake();
  ASSERT_TRUE(worker.ok()) << worker.failure();
  auto raw = run((*worker.value)->executeRaw(op("backup_export")));
  ASSERT_TRUE(raw.ok()) << raw.failure();
  EXPECT_EQ(*raw.value, document);
  EXPECT_TRUE(run((*worker.value)->close()).ok());
}

TEST_F(StoreWorkerOverCore, RequestsRunOneAtATimeInOrderAndCloseComesLast) {
  // Holds the slow request inside the core until the test lets it go, so the order does not depend
  // on timing.
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  fake->setScript([&](const FakeCall& call) -> std::optional<FakeReply> {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    if (call.request == R"({"op":"slow"})") released.wait();
    return FakeReply{R"({"done":true})", {}};
  });
  auto worker = spawnOverFake();
  ASSERT_TRUE(worker.ok()) << worker.failure();
  // Uses start and not run, which would wait for the slow request before the other two could be
  // made.
  auto slow = testing::start((*worker.value)->execute(op("slow")));
  auto fast = testing::start((*worker.value)->execute(op("fast")));
  auto closing = testing::start((*worker.value)->close());
  // The condition cannot hold, so this just turns the event loop for 200 ms and gives a result
  // that settles too early the chance to show.
  testing::spinUntil([] { return false; }, 200);
  EXPECT_FALSE(slow->settled);
  EXPECT_FALSE(fast->settled);
  EXPECT_FALSE(closing->settled);
  // Must come before the wait below, since all three outcomes depend on the slow request
  // finishing.
  release.set_value();
  ASSERT_TRUE(
      testing::spinUntil([&] { return slow->settled && fast->settled && closing->settled; }));
  EXPECT_TRUE(slow->ok() && fast->ok() && closing->ok());
  std::vector<std::string> order;
  // Joins function and request with a space. For the open call the request is the database path,
  // and for close it is empty, hence the trailing space in the expected text.
  for (const auto& call : fake->calls()) order.push_back(call.function + " " + call.request);
  EXPECT_EQ(order,
            (std::vector<std::string>{
                "quendrile_store_open /tmp/quendrile.db", R"(quendrile_store_exec {"op":"slow"})",
                R"(quendrile_store_exec {"op":"fast"})", "quendrile_store_close "}));
}

}  // namespace
}  // namespace quendrile::native
