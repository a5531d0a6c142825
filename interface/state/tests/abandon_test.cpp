// The state goes while a call of each kind is still pending: a native call, a store request
// held on the store worker's thread, a pause between the rounds of a watch, and a load. Once
// answered afterwards, each coroutine ends with Abandoned and touches nothing of the gone state
// (AddressSanitizer watches every access and every frame left behind), and nothing waited for
// the answer before the state went.
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QPromise>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/fake_core_access.h"
#include "interface/state/owner_guard.h"
#include "interface/state/tests/facade_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;
using native::testing::FakeCall;
using native::testing::FakeReply;

// The store behind the bindings: plain answers, and one operation held on the worker's thread
// until released.
struct HeldStore {
  std::mutex mutex;
  std::string heldOp;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> reached{false};

  void hold(std::string op) {
    const std::lock_guard lock(mutex);
    heldOp = std::move(op);
    release = std::promise<void>();
    released = release.get_future().share();
    reached = false;
  }

  std::optional<FakeReply> answer(const FakeCall& call) {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    if (call.function == "quendrile_store_close") return FakeReply{"", {}};
    if (call.function != "quendrile_store_exec") return std::nullopt;  // the real core
    const std::string op = native::valueFromJsonText(call.request).find("op")->asText();
    std::shared_future<void> gate;
    {
      const std::lock_guard lock(mutex);
      if (op == heldOp) gate = released;
    }
    if (gate.valid()) {
      reached = true;
      gate.wait();
    }
    Value::Map answer;
    if (op == "settings_get_all") answer.emplace("kv", Value::map({{"language", "en"}}));
    if (op.ends_with("_list")) answer.emplace("entries", Value::List{});
    if (op == "history_prune_older_than" || op == "history_clear") answer.emplace("deleted", 0);
    return FakeReply{native::toJsonText(Value(std::move(answer))), {}};
  }
};

struct Case;

class AbandonTest : public FacadeFixture, public ::testing::WithParamInterface<Case> {
 public:
  // What the cases hold and answer.
  ScriptedNative& nativeEnd() { return native; }
  HeldStore& held() { return heldStore; }
  std::optional<QPromise<void>>& pausing() { return pause; }

 protected:
  AbandonTest() {
    native::testing::freshFakeCore().setScript(
        [this](const FakeCall& call) { return heldStore.answer(call); });
    openFacade(native::testing::fakeCoreFile());
  }
  ~AbandonTest() override {
    if (facade) {
      run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
      facade.reset();
    }
    native::testing::freshFakeCore();
  }

  // Runs the task to its end without holding the state; the outcome says how it ended.
  static void watch(QCoro::Task<> task, std::shared_ptr<std::string> outcome) {
    [](QCoro::Task<> running, std::shared_ptr<std::string> out) -> QCoro::Task<> {
      try {
        co_await std::move(running);
        *out = "finished";
      } catch (const Abandoned&) {
        *out = "abandoned";
      } catch (...) {
        *out = "failed";
      }
    }(std::move(task), std::move(outcome));
  }

  HeldStore heldStore;
  // The pause of the permission watch: waits until the test resumes it.
  std::optional<QPromise<void>> pause;
};

struct Case {
  const char* name;
  std::function<void(AbandonTest&)> hold;        // before the call
  std::function<QCoro::Task<>(AppState&)> call;  // what is pending when the state goes
  std::function<bool(AbandonTest&)> reached;     // the call waits where it should
  std::function<void(AbandonTest&)> answer;      // after the state is gone
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

TEST_P(AbandonTest, TheStateGoesAtOnceAndTheLateAnswerTouchesNothing) {
  ASSERT_TRUE(api);
  const Case& c = GetParam();
  AppStateCompanions companions;
  companions.pause = [this](std::chrono::milliseconds) -> QCoro::Task<> {
    pause.emplace();
    pause->start();
    QFuture<void> resumed = pause->future();
    co_await resumed;
  };
  state = std::make_unique<AppState>(*api, channel, std::string("en"), marks, clock,
                                     std::move(companions));
  c.hold(*this);
  auto outcome = std::make_shared<std::string>("pending");
  watch(c.call(*state), outcome);
  ASSERT_TRUE(spinUntil([&] { return c.reached(*this); }));
  EXPECT_EQ(*outcome, "pending");

  // Nothing waits for the pending call: the state goes at once.
  state->dispose();
  state.reset();
  EXPECT_EQ(*outcome, "pending");

  c.answer(*this);
  ASSERT_TRUE(spinUntil([&] { return *outcome != "pending"; }));
  EXPECT_EQ(*outcome, "abandoned");
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfCall, AbandonTest,
    ::testing::Values(
        Case{"native_call", [](AbandonTest& t) { t.nativeEnd().hold("status"); },
             [](AppState& s) { return s.readinessPart().refreshFromPlatform(); },
             [](AbandonTest& t) { return t.nativeEnd().heldCount() > 0; },
             [](AbandonTest& t) { t.nativeEnd().answerHeld(); }},
        Case{"store_request", [](AbandonTest& t) { t.held().hold("history_clear"); },
             [](AppState& s) { return s.dictationPart().clearHistory(); },
             [](AbandonTest& t) { return t.held().reached.load(); },
             [](AbandonTest& t) { t.held().release.set_value(); }},
        Case{"pause_between_rounds",
             [](AbandonTest& t) {
               Value::Map status = ScriptedNative::defaultStatus();
               status["inputMonitoring"] = "denied";
               t.nativeEnd().answer("status", Value(status));
             },
             [](AppState& s) { return s.readinessPart().requestInputMonitoring(); },
             [](AbandonTest& t) { return t.pausing().has_value(); },
             [](AbandonTest& t) { t.pausing()->finish(); }},
        Case{"load_on_the_store", [](AbandonTest& t) { t.held().hold("settings_get_all"); },
             [](AppState& s) { return s.load(); },
             [](AbandonTest& t) { return t.held().reached.load(); },
             [](AbandonTest& t) { t.held().release.set_value(); }},
        Case{"load_on_the_native_side", [](AbandonTest& t) { t.nativeEnd().hold("setMenu"); },
             [](AppState& s) { return s.load(); },
             [](AbandonTest& t) { return t.nativeEnd().heldCount() > 0; },
             [](AbandonTest& t) { t.nativeEnd().answerHeld(); }},
        Case{"polish_push", [](AbandonTest& t) { t.nativeEnd().hold("setPolish"); },
             [](AppState& s) { return s.load(); },
             [](AbandonTest& t) { return t.nativeEnd().heldCount() > 0; },
             [](AbandonTest& t) { t.nativeEnd().answerHeld(); }},
        Case{"cloud_dictation_push", [](AbandonTest& t) { t.nativeEnd().hold("setStt"); },
             [](AppState& s) { return s.load(); },
             [](AbandonTest& t) { return t.nativeEnd().heldCount() > 0; },
             [](AbandonTest& t) { t.nativeEnd().answerHeld(); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrile::ui::state::testing
