// A first start on a machine without a network: the application runs without its speech model,
// a damaged file copied into the models folder is reported as there and not loading, and once a
// good model file is copied there, loading it again (what "Check again" asks for) makes
// dictation work in the same run, with no restart.
// clang-format off
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/app/tests/desktop_suite.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/testing/fixture_gate.h"
// clang-format on

namespace quendrile::app {
namespace {

using channel::Value;
using testing::DesktopHarness;
using testing::speechHeldOnTheHotkeyIsPasted;

class DesktopFirstRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    harness = new DesktopHarness(platform::testing::testFolder("app-first-run"),
                                 QUENDRILE_TEXT_TARGET);
    harness->startWithoutModel();
    if (harness->ready()) failure = harness->startApplication();
  }
  static void TearDownTestSuite() {
    delete harness;
    harness = nullptr;
  }
  void SetUp() override {
    QUENDRILE_REQUIRE_FIXTURE(harness->ready(), harness->why());
    ASSERT_FALSE(failure) << *failure << ::testing::PrintToString(harness->shellLog());
  }
  static std::string trace() {
    return ::testing::PrintToString(harness->stateWords()) +
           ::testing::PrintToString(harness->shellLog());
  }
  // The model facts of the status: present, loads.
  static std::pair<bool, bool> model() {
    const auto status = harness->call("status");
    if (!status) return {false, false};
    return {status->asMap().at("modelPresent") == Value(true),
            status->asMap().at("modelLoads") == Value(true)};
  }
  // What "Check again" asks of the native side: load the chosen engine's model again.
  static std::optional<Value> checkAgain() {
    return harness->call("activate", Value::map({{"localAsrEngine", "whisper"}}));
  }

  static inline DesktopHarness* harness = nullptr;
  static inline std::optional<std::string> failure;
};

TEST_F(DesktopFirstRun, ACopiedModelIsTakenWithoutARestart) {
  const auto placed = dictation::ModelCatalog::path();
  // Started without a model: nothing to load, nothing fetched.
  EXPECT_EQ(model(), std::make_pair(false, false)) << trace();

  struct Step {
    const char* name;
    std::function<void()> copy;
    bool answer;
    std::pair<bool, bool> after;
  };
  const Step steps[] = {
      {"nothing copied yet", [] {}, false, {false, false}},
      {"a damaged file",
       [&] {
         std::filesystem::create_directories(placed.parent_path());
         std::ofstream(placed, std::ios::binary | std::ios::trunc) << "not a model";
       },
       false,
       {true, false}},
      {"the good file over it", [] { harness->placeModel(); }, true, {true, true}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.copy();
    EXPECT_EQ(checkAgain(), Value(step.answer)) << trace();
    EXPECT_EQ(model(), step.after) << trace();
  }
  harness->clearStates();
  speechHeldOnTheHotkeyIsPasted(harness, trace);
}

}  // namespace
}  // namespace quendrile::app
