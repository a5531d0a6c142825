// The state over the real store facade and its worker thread: store requests go through the
// core's bindings to a scripted store (the fake core library), while the settings load, the
// shortcut check and the readiness plan run in the real core linked into this program.
#include <gtest/gtest.h>

#include <mutex>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/fake_core_access.h"
#include "interface/state/tests/facade_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;
using native::testing::FakeCall;
using native::testing::FakeReply;

// The store behind the fake core: settings rows, one English term, and the ops it was asked.
// The script runs on the store worker's thread.
struct ScriptedRows {
  // Held while `answer` touches the fields below, since the worker thread runs it while the test
  // body reads and changes the same fields.
  std::mutex mutex;
  std::map<std::string, std::string> rows{{"language", "en"}, {"history_retention", "30d"}};
  std::vector<std::string> ops;
  std::vector<Value> prunes;
  // The op named here is refused for as long as the value is set, not just once, so a test must
  // clear it before a retry.
  std::optional<std::string> failingOp;

  // Open and close are answered before the lock and are not recorded, so `ops` holds just the
  // requests made through quendrile_store_exec.
  std::optional<FakeReply> answer(const FakeCall& call) {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    if (call.function == "quendrile_store_close") return FakeReply{"", {}};
    if (call.function != "quendrile_store_exec") return std::nullopt;  // the real core
    const Value request = native::valueFromJsonText(call.request);
    const std::string op = request.find("op")->asText();
    std::lock_guard lock(mutex);
    // Recorded before the failure check, so a refused op still shows up as the last one seen.
    ops.push_back(op);
    if (failingOp && *failingOp == op) {
      return FakeReply{std::nullopt, std::string("database disk image is malformed")};
    }
    // Stays an empty map for settings_set and for an op without a branch below.
    Value::Map answer;
    if (op == "settings_get_all") {
      Value::Map kv;
      for (const auto& [key, value] : rows) kv.emplace(key, value);
      answer.emplace("kv", std::move(kv));
    } else if (op == "settings_set") {
      rows[request.find("key")->asText()] = request.find("value")->asText();
    } else if (op == "dict_list") {
      Value::List entries;
      if (request.find("lang")->asText() == "en") {
        entries.push_back(Value::map({{"id", 1}, {"term", "Quendrile"}}));
      }
      answer.emplace("entries", std::move(entries));
    } else if (op == "snippet_list" || op == "history_list") {
      answer.emplace("entries", Value::List{});
    } else if (op == "history_prune_older_than") {
      prunes.push_back(*request.find("cutoff"));
      answer.emplace("deleted", 0);
    }
    return FakeReply{native::toJsonText(Value(std::move(answer))), {}};
  }
};

class FacadeLoadTest : public FacadeFixture {
 protected:
  // The script goes in before the facade is opened, because it is what answers
  // quendrile_store_open. The result of `openFacade` is not used here: `api` stays null on
  // failure, which is why the tests begin with ASSERT_TRUE(api).
  FacadeLoadTest() {
    fake = &native::testing::freshFakeCore();
    fake->setScript([this](const FakeCall& call) { return rows.answer(call); });
    openFacade(native::testing::fakeCorePath().toStdString());
  }
  // The script reads `rows`, a member of this class that is already destroyed when the base
  // destructor runs, so the facade has to be closed here. The state goes first because it refers
  // to the facade, and resetting the pointer makes the base destructor skip a second dispose.
  ~FacadeLoadTest() override {
    if (state) {
      settle();
      state.reset();
    }
    if (facade) {
      run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
      facade.reset();
    }
    fake->reset();
  }

  std::vector<std::string> opsSeen() {
    std::lock_guard lock(rows.mutex);
    return rows.ops;
  }

  native::testing::FakeCore* fake = nullptr;
  ScriptedRows rows;
};

TEST_F(FacadeLoadTest, LoadsThroughTheWorkerInOrder) {
  ASSERT_TRUE(api);
  AppState& state = makeOverFacade();
  run(state.load());
  ASSERT_EQ(state.loadState(), LoadState::ready) << state.settingsPart().error().value_or("");
  // The first snippet_list belongs to the full push, before the dictionary is read, and the second
  // follows dict_list. The second settings_get_all reads back the row that settings_set has just
  // stored.
  EXPECT_EQ(opsSeen(), (std::vector<std::string>{"settings_get_all", "snippet_list", "settings_set",
                                                 "settings_get_all", "dict_list", "snippet_list",
                                                 "history_prune_older_than", "history_list"}));
  ASSERT_EQ(state.vocabularyPart().terms().size(), 1u);
  EXPECT_EQ(state.vocabularyPart().terms()[0].term, "Quendrile");
  EXPECT_TRUE(state.readinessPart().plan().has_value());
  // Held to the end of the test, so `opsSeen`, which locks the same non-recursive mutex, must not
  // be called below this line.
  std::lock_guard lock(rows.mutex);
  EXPECT_EQ(rows.rows["launch_at_login_synced"], "true");
  ASSERT_EQ(rows.prunes.size(), 1u);
  // The stored retention "30d" becomes a cutoff 30 * 86400 = 2592000 seconds before the fixed
  // clock.
  EXPECT_EQ(rows.prunes[0], Value(kFixedNow - 30 * 86400));
}

TEST_F(FacadeLoadTest, AStoreFailureThroughTheWorkerFailsTheLoadUntilRetried) {
  ASSERT_TRUE(api);
  AppState& state = makeOverFacade();
  {
    // The braces release the lock before the load starts; if it were still held, the worker would
    // block in `answer` and the load would never finish.
    std::lock_guard lock(rows.mutex);
    rows.failingOp = "dict_list";
  }
  run(state.load());
  EXPECT_EQ(state.loadState(), LoadState::failed);
  EXPECT_EQ(state.settingsPart().error(), std::string("database disk image is malformed"));
  // The later snippet_list, prune and history_list are not asked once dict_list is refused.
  EXPECT_EQ(opsSeen().back(), "dict_list");
  {
    std::lock_guard lock(rows.mutex);
    rows.failingOp.reset();
  }
  run(state.load());
  EXPECT_EQ(state.loadState(), LoadState::ready);
  EXPECT_FALSE(state.settingsPart().error().has_value());
}

TEST_F(FacadeLoadTest, ASettingWriteGoesThroughTheWorkerAndIsReadBack) {
  ASSERT_TRUE(api);
  AppState& state = makeOverFacade();
  run(state.load());
  // The stored key is trigger_mode, while the settings field and the native argument are called
  // trigger; the new value has to reach both.
  run(state.settingsPart().updateSetting(std::string("trigger_mode"), std::string("toggle")));
  EXPECT_EQ(state.settingsPart().settings()->trigger, "toggle");
  EXPECT_EQ(native.callsOf("setTrigger").back(), Value::map({{"trigger", "toggle"}}));
}

}  // namespace
}  // namespace quendrile::ui::state::testing
