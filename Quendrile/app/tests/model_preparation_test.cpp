/*
 * Checks how one model preparation is shared by several callers and when a new engine choice is
 * accepted. A caller begins a preparation and gets a generation number, later callers may join it,
 * and completing that generation runs the install step and then answers the waiting callers in
 * order. A completion with an older number, or one after shutdown, must change nothing. The last
 * test covers the separate, stateless decision made for a requested engine while a dictation may
 * be running.
 */
#include "Quendrile/app/model_preparation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::app {
namespace {

using JoinDecision = ModelPreparation::JoinDecision;
using LocalEngineSelection::Decision;

class PreparationTest : public ::testing::Test {
 protected:
  dispatch::ManualQueue main_;
  // Declared after the queue it refers to, so it is set up later and torn down earlier. Swapping
  // the two members would leave the scope holding a queue that no longer exists.
  dispatch::ScopedMainQueue scope_{main_};
  ModelPreparation preparation_;
  std::vector<std::string> answers_;

  // Builds a callback that logs its name with the answer, such as "a=true". The shared log shows
  // the order of the answers and would also reveal a caller answered twice.
  ModelPreparation::Callback answerAs(std::string name) {
    return [this, name](bool value) { answers_.push_back(name + (value ? "=true" : "=false")); };
  }
};

TEST_F(PreparationTest, JoinAcceptsOnlyEngineOnlyRequestsForTheEngineInFlight) {
  struct Case {
    std::optional<std::string> requested;
    bool engineOnly;
    JoinDecision expected;
  };
  const Case cases[] = {
      {std::nullopt, true, JoinDecision::rejectBusy},
      {std::nullopt, false, JoinDecision::rejectBusy},
      {"whisper", true, JoinDecision::joined},
      {"whisper", false, JoinDecision::rejectBusy},
      {"qwen", true, JoinDecision::rejectAndBlock},
      {"qwen", false, JoinDecision::rejectAndBlock},
      {"Whisper", true, JoinDecision::rejectAndBlock},
  };
  for (const auto& c : cases) {
    // A new object for each case, since an accepted join would leave a second waiter behind for
    // the next one.
    ModelPreparation preparation;
    preparation.begin("whisper", [](bool) {});
    EXPECT_EQ(preparation.join(c.requested, c.engineOnly, [](bool) {}), c.expected)
        << c.requested.value_or("(none)") << " engineOnly=" << c.engineOnly;
    // The caller that began the preparation counts as one waiter. A joined caller makes two, while
    // a refused one is not kept and its callback is not stored.
    EXPECT_EQ(preparation.waitingCount(), c.expected == JoinDecision::joined ? 2u : 1u);
  }
}

TEST_F(PreparationTest, CompleteAnswersEveryWaiterInOrderWithTheInstallResult) {
  for (bool installed : {true, false}) {
    answers_.clear();
    ModelPreparation preparation;
    const auto generation = preparation.begin("whisper", answerAs("first"));
    ASSERT_EQ(preparation.join("whisper", true, answerAs("second")), JoinDecision::joined);
    std::string language = "en";
    std::vector<std::string> installedFor;
    // Changed after begin and join, so the install receives "ko" only if the language function is
    // called at completion.
    language = "ko";  // the language is read when the preparation completes
    preparation.complete(
        generation, [&] { return language; },
        [&](const std::string& code) {
          installedFor.push_back(code);
          // The preparation is already marked as over while the install step runs, but the callers
          // still wait. Code called from the install therefore sees a free preparation.
          EXPECT_FALSE(preparation.isPreparing());
          EXPECT_TRUE(answers_.empty()) << "install runs before the callers are answered";
          return installed;
        });
    EXPECT_EQ(installedFor, std::vector<std::string>{"ko"});
    const std::string word = installed ? "=true" : "=false";
    EXPECT_EQ(answers_, (std::vector<std::string>{"first" + word, "second" + word}));
    EXPECT_FALSE(preparation.isPreparing());
    EXPECT_EQ(preparation.waitingCount(), 0u);
  }
}

TEST_F(PreparationTest, AStaleOrLateCompletionDoesNothing) {
  int installs = 0;
  auto install = [&](const std::string&) {
    ++installs;
    return true;
  };
  auto language = [] { return std::string("en"); };

  const auto first = preparation_.begin("whisper", answerAs("a"));
  preparation_.complete(first, language, install);
  preparation_.complete(first, language, install);  // nothing in flight any more
  const auto second = preparation_.begin("qwen", answerAs("b"));
  // Generations rise from one preparation to the next, which is how a late result of "whisper" is
  // told apart from the running "qwen".
  EXPECT_GT(second, first);
  preparation_.complete(first, language, install);  // an older generation
  EXPECT_EQ(installs, 1);
  EXPECT_TRUE(preparation_.isPreparing());
  EXPECT_EQ(answers_, std::vector<std::string>{"a=true"});

  // Shutdown answers the waiting caller false; the preparation's own result comes too late.
  preparation_.shutdown();
  EXPECT_EQ(answers_, (std::vector<std::string>{"a=true", "b=false"}));
  EXPECT_TRUE(preparation_.isStopped());
  EXPECT_FALSE(preparation_.isPreparing());
  preparation_.complete(second, language, install);
  // Even the current generation number is refused after shutdown, so the stop does not depend on
  // the number being outdated.
  preparation_.complete(preparation_.generation(), language, install);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(answers_.size(), 2u);
}

TEST(LocalEngineSelection, DecideFollowsTheTable) {
  struct Case {
    bool dictating;
    std::optional<std::string> requested;
    bool unresolved;
    Decision expected;
  };
  // While dictating, an unresolved choice makes no difference: the result follows from the request
  // alone. Without a dictation it matters only when no engine is named. Names are compared
  // exactly, so "whisper " with a trailing space is a different engine.
  const Case cases[] = {
      {false, std::nullopt, true, Decision::rejectUntilExplicitChoice},
      {false, std::nullopt, false, Decision::proceed},
      {false, "whisper", true, Decision::proceed},
      {false, "qwen", false, Decision::proceed},
      {true, std::nullopt, true, Decision::preserveCurrentAttempt},
      {true, std::nullopt, false, Decision::preserveCurrentAttempt},
      {true, "whisper", true, Decision::acknowledge},
      {true, "whisper", false, Decision::acknowledge},
      {true, "qwen", false, Decision::rejectAndBlock},
      {true, "qwen", true, Decision::rejectAndBlock},
      {true, "whisper ", false, Decision::rejectAndBlock},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalEngineSelection::decide("whisper", c.requested, c.dictating, c.unresolved),
              c.expected)
        << "dictating=" << c.dictating << " requested=" << c.requested.value_or("(none)")
        << " unresolved=" << c.unresolved;
  }
}

}  // namespace
}  // namespace quendrile::app
