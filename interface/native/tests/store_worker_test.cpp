#include "interface/native/store_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "interface/native/tests/fake_core_access.h"
#include "interface/native/tests/task_runner.h"

namespace quendrile::native {
namespace {

using channel::Value;
using testing::FakeCall;
using testing::FakeReply;
using testing::run;

// What a scripted body saw, in order.
struct Seen {
  std::mutex mutex;
  std::vector<std::int64_t> ids;
  std::vector<WorkerRequestKind> kinds;
  void add(const WorkerRequest& request) {
    const std::lock_guard lock(mutex);
    ids.push_back(request.id);
    kinds.push_back(request.kind);
  }
};

// Answers every request with {"id", "op"} until close, like a well-behaved worker.
WorkerBody echoBody(std::shared_ptr<Seen> seen) {
  return [seen](WorkerPort& port) {
    port.send({0, WorkerReplyKind::ready, nullptr});
    while (auto request = port.receive()) {
      seen->add(*request);
      if (request->kind == WorkerRequestKind::close) {
        port.send({request->id, WorkerReplyKind::closed, nullptr});
        port.closeRequests();
        return;
      }
      port.send({request->id, WorkerReplyKind::ok,
                 Value::map({{"id", request->id}, {"op", *request->payload.op()}})});
    }
  };
}

std::unique_ptr<NativeStoreWorker> spawned(WorkerBody body) {
  auto outcome = run(NativeStoreWorker::spawnWith(std::move(body)));
  if (!outcome.ok()) throw std::runtime_error(outcome.failure());
  return std::move(*outcome.value);
}

StoreRequest op(const char* name) { return StoreRequest().set("op", name); }

TEST(StoreWorker, RequestsAreNumberedFromOneAndCloseTakesTheNextNumber) {
  auto seen = std::make_shared<Seen>();
  auto worker = spawned(echoBody(seen));
  auto first = run(worker->execute(op("history_list")));
  auto second = run(worker->execute(op("dict_list")));
  ASSERT_TRUE(first.ok()) << first.failure();
  EXPECT_EQ(*first.value, Value::map({{"id", 1}, {"op", "history_list"}}).asMap());
  EXPECT_EQ(second.value->at("id"), Value(2));
  ASSERT_TRUE(run(worker->close()).ok());
  EXPECT_EQ(seen->ids, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(seen->kinds.back(), WorkerRequestKind::close);
}

TEST(StoreWorker, CloseAnswersEveryEarlierRequestAndRefusesLaterOnes) {
  auto seen = std::make_shared<Seen>();
  auto worker = spawned(echoBody(seen));
  std::vector<QCoro::Task<Value::Map>> earlier;
  for (const char* name : {"a_op", "b_op", "c_op"}) earlier.push_back(worker->execute(op(name)));
  QFuture<void> closing = worker->close();
  QFuture<void> closingAgain = worker->close();
  auto later = run(worker->execute(op("d_op")));
  EXPECT_TRUE(later.failedWith<CoreException>("the local database is closed")) << later.failure();
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    auto answer = run(std::move(earlier[i]));
    ASSERT_TRUE(answer.ok()) << answer.failure();
    EXPECT_EQ(answer.value->at("id"), Value(static_cast<std::int64_t>(i + 1)));
  }
  EXPECT_TRUE(run(closing).ok());
  EXPECT_TRUE(run(closingAgain).ok());
  // One close message only, after the three requests.
  EXPECT_EQ(seen->ids, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST(StoreWorker, ARequestWithoutANonEmptyTextOpNeverReachesTheWorker) {
  auto seen = std::make_shared<Seen>();
  auto worker = spawned(echoBody(seen));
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
  EXPECT_EQ(seen->ids, (std::vector<std::int64_t>{1}));  // the close alone
}

TEST(StoreWorker, AFailedOperationAnswersOnlyItsOwnRequest) {
  auto worker = spawned([](WorkerPort& port) {
    port.send({0, WorkerReplyKind::ready, nullptr});
    while (auto request = port.receive()) {
      if (request->kind == WorkerRequestKind::close) {
        port.send({request->id, WorkerReplyKind::closed, nullptr});
        return;
      }
      if (*request->payload.op() == "bad") {
        port.send({request->id, WorkerReplyKind::error, "snippet trigger rejected: too short"});
      } else {
        port.send({request->id, WorkerReplyKind::ok, Value::map({})});
      }
    }
  });
  auto bad = run(worker->execute(op("bad")));
  auto good = run(worker->execute(op("good")));
  EXPECT_TRUE(bad.failedWith<CoreException>("snippet trigger rejected: too short"));
  EXPECT_TRUE(good.ok()) << good.failure();
  EXPECT_TRUE(run(worker->close()).ok());
}

// Worker bodies that break the protocol at start-up, and the failure of the spawn.
TEST(StoreWorker, StartUpFaultsFailTheSpawnWithTheirText) {
  struct Case {
    const char* name;
    WorkerBody body;
    const char* failure;
  };
  const Case cases[] = {
      {"start-up error",
       [](WorkerPort& port) {
         port.send({0, WorkerReplyKind::error, "cannot open local database: no room"});
       },
       "cannot open local database: no room"},
      {"exit before ready", [](WorkerPort&) {}, "the native store worker exited unexpectedly"},
      {"uncaught error before ready", [](WorkerPort&) { throw std::runtime_error("boom"); },
       "the native store worker failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = run(NativeStoreWorker::spawnWith(c.body));
    EXPECT_TRUE(outcome.failedWith<CoreException>(c.failure)) << outcome.failure();
  }
}

// Worker bodies that break the protocol while a request waits: that request, every later
// request and the close fail with the same text.
TEST(StoreWorker, AWorkerThatBreaksStopsForGood) {
  struct Case {
    const char* name;
    std::function<void(WorkerPort&, const WorkerRequest&)> onRequest;
    const char* failure;
  };
  const Case cases[] = {
      {"answer for an unknown request",
       [](WorkerPort& port, const WorkerRequest&) {
         port.send({99, WorkerReplyKind::ok, Value::map({})});
         port.receive();
       },
       "invalid native store worker response"},
      {"exit in the middle of a request", [](WorkerPort&, const WorkerRequest&) {},
       "the native store worker exited unexpectedly"},
      {"uncaught error in a request",
       [](WorkerPort&, const WorkerRequest&) { throw std::runtime_error("boom"); },
       "the native store worker failed"},
      {"a second start-up message",
       [](WorkerPort& port, const WorkerRequest&) {
         port.send({0, WorkerReplyKind::error, "out of order"});
         port.receive();
       },
       "out of order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto onRequest = c.onRequest;
    auto worker = spawned([onRequest](WorkerPort& port) {
      port.send({0, WorkerReplyKind::ready, nullptr});
      if (auto request = port.receive()) onRequest(port, *request);
    });
    auto first = run(worker->execute(op("history_list")));
    EXPECT_TRUE(first.failedWith<CoreException>(c.failure)) << first.failure();
    auto later = run(worker->execute(op("history_list")));
    EXPECT_TRUE(later.failedWith<CoreException>(c.failure)) << later.failure();
    auto closing = run(worker->close());
    EXPECT_TRUE(closing.failedWith<CoreException>(c.failure)) << closing.failure();
  }
}

TEST(StoreWorker, DroppingTheWorkerFailsWhatStillWaits) {
  auto worker = spawned([](WorkerPort& port) {
    port.send({0, WorkerReplyKind::ready, nullptr});
    port.receive();  // never answered
    port.receive();  // returns once the worker is stopped
  });
  QCoro::Task<Value::Map> waiting = worker->execute(op("history_list"));
  worker.reset();
  auto outcome = run(std::move(waiting));
  EXPECT_TRUE(outcome.failedWith<CoreException>("the local database is closed"))
      << outcome.failure();
}

// The store worker's own body over the counting fake core.
class StoreWorkerOverCore : public ::testing::Test {
 protected:
  void SetUp() override { fake = &testing::freshFakeCore(); }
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
    auto next = run((*worker.value)->execute(op("next")));
    ASSERT_TRUE(next.ok()) << next.failure();
    EXPECT_EQ(next.value->at("fine"), Value(true));
  }
  auto unwritable =
      run((*worker.value)
              ->execute(StoreRequest{{"op", "next"},
                                     {"ratio", std::numeric_limits<double>::quiet_NaN()}}));
  EXPECT_TRUE(unwritable.failedWith<CoreException>("invalid local database request or response"));
  EXPECT_TRUE(run((*worker.value)->close()).ok());
}

TEST_F(StoreWorkerOverCore, RawAnswersArriveByteForByte) {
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
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  fake->setScript([&](const FakeCall& call) -> std::optional<FakeReply> {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    if (call.request == R"({"op":"slow"})") released.wait();
    return FakeReply{R"({"done":true})", {}};
  });
  auto worker = spawnOverFake();
  ASSERT_TRUE(worker.ok()) << worker.failure();
  auto slow = testing::start((*worker.value)->execute(op("slow")));
  auto fast = testing::start((*worker.value)->execute(op("fast")));
  auto closing = testing::start((*worker.value)->close());
  testing::spinUntil([] { return false; }, 200);
  EXPECT_FALSE(slow->settled);
  EXPECT_FALSE(fast->settled);
  EXPECT_FALSE(closing->settled);
  release.set_value();
  ASSERT_TRUE(
      testing::spinUntil([&] { return slow->settled && fast->settled && closing->settled; }));
  EXPECT_TRUE(slow->ok() && fast->ok() && closing->ok());
  std::vector<std::string> order;
  for (const auto& call : fake->calls()) order.push_back(call.function + " " + call.request);
  EXPECT_EQ(order,
            (std::vector<std::string>{
                "quendrile_store_open /tmp/quendrile.db", R"(quendrile_store_exec {"op":"slow"})",
                R"(quendrile_store_exec {"op":"fast"})", "quendrile_store_close "}));
}

}  // namespace
}  // namespace quendrile::native
