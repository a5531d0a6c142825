// The application's engines with the Qwen helper: unavailable in a build without one, and a
// real bridge dictating through the scripted helper with a test model.
#include <gtest/gtest.h>

#include "Quendrile/app/tests/bridge_fixture.h"
#include "Quendrile/dictation/engines/qwen/qwen_recognizer.h"
#include "Quendrile/dictation/engines/qwen/tests/qwen_engine_support.h"
#include "Quendrile/dictation/engines/qwen/tests/qwen_test_support.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"

namespace quendrile::app::testing {
namespace {

using channel::Value;

class QwenEngineTest : public BridgeFixture {
 protected:
  // Replaces the fixture's bridge with one over the given engines and leaves the other ports as
  // they are. Call it before activating anything, since the state of the earlier bridge is lost.
  void useEngines(std::shared_ptr<StandardLocalEngines> standard) {
    standardEngines = std::move(standard);
    auto p = ports();
    p.engines = standardEngines;
    bridge = DictationBridge::make(messenger->shell(), p);
  }

  // Kept beside the bridge so that a test can question the same engine object the bridge uses.
  std::shared_ptr<StandardLocalEngines> standardEngines;
};

TEST_F(QwenEngineTest, WithoutAHelperQwenIsUnavailableWhateverElseWentWrong) {
  useEngines(std::make_shared<StandardLocalEngines>(std::nullopt));
  EXPECT_FALSE(standardEngines->qwenCanRun());
  // Creating the recogniser must throw, and with this kind. Reaching the line after the call is
  // itself a failure, as a plain return would otherwise pass unnoticed.
  try {
    standardEngines->create(ModelKey::qwen());
    ADD_FAILURE() << "a Qwen recogniser without a helper";
  } catch (const QwenRecognizerFailure& failure) {
    EXPECT_EQ(failure.kind(), QwenRecognizerFailure::Kind::helperUnavailable);
  }
  for (const std::optional<std::string>& problem :
       {std::optional<std::string>(), std::optional<std::string>("busy"),
        std::optional<std::string>("unsupported")}) {
    // Plants a problem from some earlier action. The missing helper has to win over it, because no
    // retry could cure it in this build.
    bridge->engine().qwenProblem = problem;
    const Value status = bridge->asrStatus();
    EXPECT_EQ(*status.find("supported"), Value(false));
    EXPECT_EQ(*status.find("problem"), Value("helper_unavailable"));
  }
  // Activating Qwen fails and still reports the build's reason.
  EXPECT_FALSE(activate(full("qwen"))->value());
  EXPECT_EQ(*bridge->asrStatus().find("problem"), Value("helper_unavailable"));
  // This build has no runner: the installed helper is never offered.
  EXPECT_FALSE(StandardLocalEngines::installedQwenHelper(dictation::QwenModelCatalog::standard()));
}

TEST_F(QwenEngineTest, TheScriptedHelperDictatesWithoutACloudStreamAndEndsWithTheBridge) {
  const auto model = dictation::testing::TestModel::make(1000);
  const auto catalog = model.catalog(folder / "home");
  model.install(catalog);
  std::ofstream(catalog.modelDirectory() / qwen::scriptFileName)
      << R"({"answers":[{"text":" Hello from the helper. ","language":"English"}]})";
  useEngines(std::make_shared<StandardLocalEngines>(
      QwenHelperSetup{QUENDRILE_QWEN_HELPER_SCRIPTED, catalog, nullptr, nullptr}));
  EXPECT_TRUE(standardEngines->qwenCanRun());
  // A streaming client is set on purpose: without one, the missing streamer checked below would
  // prove nothing about Qwen.
  bridge->setSttClient(std::make_shared<dictation::fake::FakeStreamer>());

  ASSERT_TRUE(activate(full("qwen"))->value());
  ASSERT_TRUE(bridge->engine().qwenRecognizer.has_value());
  EXPECT_EQ(bridge->session->streamer(), nullptr);
  EXPECT_EQ(*bridge->asrStatus().find("supported"), Value(true));
  EXPECT_TRUE(bridge->asrStatus().find("problem")->isNull());

  bridge->session->begin();
  captures.back()->deliver(dictation::fixtures::speech("Hello from the helper."));
  bridge->session->end();
  pump();
  ASSERT_EQ(bridge->session->state().word(), "finished");
  // The scripted answer has a space at both ends, and the finished text has neither.
  EXPECT_EQ(bridge->session->state().finishedPayload().text, "Hello from the helper.");
  // The helper names the language as "English"; the recogniser turns this into the code "en".
  EXPECT_EQ(bridge->engine().qwenRecognizer->recognizer->resolvedLanguage(), "en");
  EXPECT_EQ(dictation::testing::childProcesses().size(), 1u) << "the helper stays for the next";

  // Ending the helper takes several steps: the bridge goes, the main queue is drained and the
  // global queue's clock moves on by a second. The child is a real process, so its exit is then
  // awaited in real time.
  bridge.reset();
  main.runUntilIdle();
  global.advanceBy(dispatch::seconds(1));
  EXPECT_TRUE(dictation::testing::waitFor([] {
    return dictation::testing::childProcesses().empty();
  })) << "no helper outlives the bridge";
}

}  // namespace
}  // namespace quendrile::app::testing
