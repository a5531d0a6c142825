// The local engine controller that the state makes on the first read: its engine, its
// persistence through the settings, its place in the full push and in the disposal order.
#include <gtest/gtest.h>

#include "interface/state/tests/state_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Reply;
using channel::Value;
using native::LocalAsrEngine;
using native::LocalAsrFailure;

// Runs the state's local engine controller against a scripted store and a scripted native side. A
// test sets the stored rows and the native answers first, lets the state load, and then reads
// localAsr(), which makes the controller. existingLocalAsr() looks at it without making it, so the
// order of these two calls matters. Choices are checked in three places: the stored row, the
// state's settings and the calls sent to the native side. The disposal tests compare what the
// controller tells before, during and after the state's dispose().
Value asrStatus(const char* selected) {
  return Value::map({{"supported", true}, {"selected", selected}, {"qwenModelState", "ready"}});
}

class LocalEngineTest : public StateFixture {
 protected:
  LocalEngineTest() {
    store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}};
    native.answer("asrStatus", asrStatus("whisper"));
  }
};

TEST_F(LocalEngineTest, OneControllerMadeOnTheFirstReadWithTheStoredEngine) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    LocalAsrEngine expected;
  };
  const Case cases[] = {
      {"qwen", std::string("qwen"), LocalAsrEngine::qwen},
      {"whisper", std::string("whisper"), LocalAsrEngine::whisper},
      {"unset", std::nullopt, LocalAsrEngine::whisper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old state goes before the rows change, so each round loads a new state from its own
    // rows. The store belongs to the fixture and outlives it.
    state.reset();
    if (c.stored) {
      store.rows[std::string("local_asr_engine")] = *c.stored;
    } else {
      // Without the erase, the last round would still find "whisper" from the round before and
      // would pass without testing the default.
      store.rows.erase(std::string("local_asr_engine"));
    }
    make();
    loaded();
    // This look has to come before localAsr(), which makes the controller and would end the null
    // result.
    EXPECT_EQ(state->existingLocalAsr(), nullptr) << "nothing is made before the first read";
    native::LocalAsrController& first = state->localAsr();
    EXPECT_EQ(&state->localAsr(), &first);
    EXPECT_EQ(state->existingLocalAsr(), &first);
    EXPECT_EQ(first.engine(), c.expected);
    EXPECT_FALSE(first.disposed());
  }
}

TEST_F(LocalEngineTest, AChoiceIsStoredThroughTheSettings) {
  loaded();
  native::LocalAsrController& controller = state->localAsr();
  // Replaces the fixture's "whisper" answer before the choice, so a status read during select()
  // agrees with the new engine.
  native.answer("asrStatus", asrStatus("qwen"));
  await(controller.select(LocalAsrEngine::qwen));
  EXPECT_EQ(store.rows[std::string("local_asr_engine")], "qwen");
  EXPECT_EQ(state->settingsPart().settings()->localAsrEngine, "qwen")
      << "the state took the stored choice";
  EXPECT_EQ(native.callsOf("setAsrEngine").back(), Value::map({{"engine", "qwen"}}));
  EXPECT_FALSE(controller.failure().has_value());
}

TEST_F(LocalEngineTest, AChoiceTheStoreDoesNotKeepIsAPersistenceFailure) {
  loaded();
  native::LocalAsrController& controller = state->localAsr();
  // The store refuses the write: nothing is sent to the native side.
  store.failWithCore("settings_set", 1, "disk I/O error");
  await(controller.select(LocalAsrEngine::qwen));
  EXPECT_EQ(controller.failure(), LocalAsrFailure::persistence);
  // No engine row is stored here, so the engine before the choice is the default, whisper. A
  // refused write leaves both the controller and the settings there.
  EXPECT_EQ(controller.engine(), LocalAsrEngine::whisper);
  EXPECT_TRUE(native.callsOf("setAsrEngine").empty());
  EXPECT_EQ(state->settingsPart().settings()->localAsrEngine, "whisper");
}

TEST_F(LocalEngineTest, TheFullPushRefreshesTheControllerOnlyOnceItExists) {
  store.rows[std::string("local_asr_engine")] = std::string("whisper");
  loaded();
  EXPECT_TRUE(native.callsOf("asrStatus").empty()) << "no controller, no engine refresh";

  native::LocalAsrController& controller = state->localAsr();
  // The row changes without the state being told. Only the load() below brings it to the
  // controller that already exists.
  store.rows[std::string("local_asr_engine")] = std::string("qwen");
  native.answer("asrStatus", asrStatus("qwen"));
  // Drops the calls made so far, so the count of one status read belongs to this push alone.
  forgetCalls();
  await(state->load());
  ASSERT_EQ(native.callsOf("asrStatus").size(), 1u);
  EXPECT_EQ(controller.engine(), LocalAsrEngine::qwen) << "the engine follows the settings";
  ASSERT_TRUE(controller.status().has_value());
  EXPECT_EQ(controller.status()->selected, LocalAsrEngine::qwen);
  // The refresh is the push's last step: after launch at login was reconciled.
  const auto calls = log->only("native:");
  const auto refresh = std::find(calls.begin(), calls.end(), "asrStatus");
  const auto login = std::find(calls.begin(), calls.end(), "launchAtLogin");
  ASSERT_NE(login, calls.end());
  EXPECT_LT(login - calls.begin(), refresh - calls.begin());
}

TEST_F(LocalEngineTest, TheControllerIsDisposedAfterTheFlagAndBeforeTheRecordings) {
  std::vector<std::string> steps;
  // A controller that does not exist also reads as "live", so the word "disposed" proves both that
  // it exists and that it was disposed.
  auto controllerState = [this] {
    const native::LocalAsrController* controller = state->existingLocalAsr();
    return std::string(controller && controller->disposed() ? "disposed" : "live");
  };
  AppStateCompanions companions;
  companions.cancelModelDownload = [&] { steps.push_back("download:" + controllerState()); };
  companions.disposeRecordingController = [&] {
    steps.push_back("recordings:" + controllerState());
  };
  make(std::move(companions));
  loaded();
  // The controller must be made before dispose(). Otherwise the recordings step would find none
  // and record "live".
  native::LocalAsrController& controller = state->localAsr();
  state->dispose();
  EXPECT_EQ(steps, (std::vector<std::string>{"download:live", "recordings:disposed"}));
  EXPECT_TRUE(controller.disposed());
  EXPECT_EQ(&state->localAsr(), &controller) << "kept after disposal";
}

TEST_F(LocalEngineTest, AControllerFirstReadAfterDisposalIsBornDisposed) {
  loaded();
  state->dispose();
  // localAsr() still makes a controller after disposal, so callers get a reference in either case
  // and have to look at disposed().
  EXPECT_TRUE(state->localAsr().disposed());
}

}  // namespace
}  // namespace quendrile::ui::state::testing
