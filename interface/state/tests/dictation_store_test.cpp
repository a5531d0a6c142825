// One dictation from the native side to the store: a scripted native end sends the states over
// the in-process messenger to the real channel client, and the state writes through the real
// store facade, its worker thread and the C bindings. The store's requests are answered by a
// small history kept behind the fake core library (the core's own settings load and readiness
// plan answer the rest).
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include <mutex>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/fake_core_access.h"
#include "interface/state/tests/dictation_fixture.h"
#include "interface/state/tests/facade_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;
using native::testing::FakeCall;
using native::testing::FakeReply;

// The store behind the bindings, on the worker's thread: settings rows and a history that
// "history_add" appends to and "history_list" answers newest first.
struct HistoryRows {
  std::mutex mutex;
  std::vector<Value> adds;  // the history_add requests as they reached the bindings
  Value::List entries;

  std::optional<FakeReply> answer(const FakeCall& call) {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    if (call.function == "quendrile_store_close") return FakeReply{"", {}};
    if (call.function != "quendrile_store_exec") return std::nullopt;  // the real core
    const Value request = native::valueFromJsonText(call.request);
    const std::string op = request.find("op")->asText();
    std::lock_guard lock(mutex);
    Value::Map answer;
    if (op == "settings_get_all") {
      answer.emplace("kv", Value::map({{"language", "en"}, {"history_retention", "30d"}}));
    } else if (op == "dict_list" || op == "snippet_list") {
      answer.emplace("entries", Value::List{});
    } else if (op == "history_add") {
      adds.push_back(request);
      Value::Map row{{"id", static_cast<std::int64_t>(entries.size() + 1)},
                     {"text", *request.find("text")},
                     {"created_at", *request.find("now")},
                     {"lang", *request.find("lang")},
                     {"mode", *request.find("mode")}};
      if (const Value* raw = request.find("raw")) row.emplace("raw", *raw);
      entries.insert(entries.begin(), Value(std::move(row)));
    } else if (op == "history_list") {
      answer.emplace("entries", entries);
    } else if (op == "history_prune_older_than") {
      answer.emplace("deleted", 0);
    }
    return FakeReply{native::toJsonText(Value(std::move(answer))), {}};
  }
};

class DictationStoreTest : public DictationFixtureOn<FacadeFixture> {
 protected:
  DictationStoreTest() {
    native::testing::freshFakeCore().setScript(
        [this](const FakeCall& call) { return rows.answer(call); });
    openFacade(native::testing::fakeCoreFile());
  }
  ~DictationStoreTest() override {
    if (state) {
      settle();
      state.reset();
    }
    if (facade) {
      run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
      facade.reset();
    }
    native::testing::freshFakeCore();
  }

  HistoryRows rows;
};

TEST_F(DictationStoreTest, AFinishedDictationLandsInTheStoredHistory) {
  ASSERT_TRUE(api);
  state = std::make_unique<AppState>(*api, channel, std::string("en"), marks, clock, companions());
  ASSERT_TRUE(await(state->load()).ok());
  ASSERT_EQ(state->loadState(), LoadState::ready) << state->settingsPart().error().value_or("");
  ASSERT_NE(state->settingsPart().settings()->history, "off") << "the stored default keeps history";
  EXPECT_TRUE(state->dictationPart().history().empty());

  for (const char* step : {"listening", "processing"}) sendState({{"state", step}});
  native.sendEvent("state", Value::map({{"state", "finished"},
                                        {"text", "Meet me at noon."},
                                        {"raw", "um meet me at noon"},
                                        {"outcome", "inserted"}}));
  ASSERT_TRUE(spinUntil([&] { return !state->dictationPart().history().empty(); }));

  ASSERT_EQ(state->dictationPart().history().size(), 1u);
  EXPECT_EQ(state->dictationPart().history()[0].text, "Meet me at noon.");
  EXPECT_EQ(state->dictationPart().history()[0].raw,
            std::optional<std::string>("um meet me at noon"));
  EXPECT_EQ(state->dictationPart().history()[0].lang, state->settingsPart().settings()->language);
  EXPECT_EQ(vaultPasses, 1);

  // The request as the store received it.
  std::lock_guard lock(rows.mutex);
  ASSERT_EQ(rows.adds.size(), 1u);
  const Value& add = rows.adds[0];
  EXPECT_EQ(*add.find("account"), Value());
  EXPECT_EQ(*add.find("text"), Value("Meet me at noon."));
  EXPECT_EQ(*add.find("raw"), Value("um meet me at noon"));
  EXPECT_EQ(*add.find("lang"), Value("en"));
  EXPECT_EQ(*add.find("mode"), Value(state->settingsPart().settings()->processing));
  EXPECT_TRUE(add.find("now")->isInt()) << "whole Unix seconds";
}

}  // namespace
}  // namespace quendrile::ui::state::testing
