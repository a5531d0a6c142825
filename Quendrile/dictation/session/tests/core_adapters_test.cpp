// The text-tool adapters: the requests they build, how they read answers and failures of
// the C functions (through stand-in functions), and a round trip through the real core.
#include "Quendrile/dictation/session/core_adapters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quendrile::dictation {
namespace {

// A stand-in for the C functions: records each request, answers a scripted text.
struct Script {
  std::vector<std::string> requests;
  std::optional<std::string> answer;  // nothing: NULL
  std::optional<std::string> lastError;
  // Counts the copies handed out; a NULL answer adds nothing, so the balance with `released` holds
  // only if NULL is not released either.
  int allocated = 0;
  int released = 0;
};
// Global because the adapters take plain function pointers, which cannot carry state of their own.
Script script;

// Answers with a heap copy that the adapter must give back through `release`. The request is
// recorded before the answer is chosen, so a call that gets NULL is still seen.
char* answerRequest(const char* request) {
  script.requests.emplace_back(request);
  if (!script.answer) return nullptr;
  ++script.allocated;
  return strdup(script.answer->c_str());
}
// The pointer belongs to the script and stays valid only until `lastError` is next assigned; it is
// not counted or released.
const char* lastError() { return script.lastError ? script.lastError->c_str() : nullptr; }
void release(char* text) {
  ++script.released;
  free(text);
}

class AdapterTest : public ::testing::Test {
 protected:
  // A fresh script for each test keeps requests and counters of one test out of the next.
  void SetUp() override { script = Script{}; }
  // The stand-ins the adapters are handed instead of the core library's functions.
  const CoreFunctions scripted{answerRequest, answerRequest, answerRequest, lastError, release};
};

TEST_F(AdapterTest, CleanRequestCarriesModeLanguageAndReplacementsOnlyWhenStored) {
  script.answer = R"({"text":"Clean.","applied":[]})";
  auto context = std::make_shared<SharedDictationContext>();
  CoreCleaner cleaner(context, scripted);
  EXPECT_EQ(cleaner.clean("raw \"text\"", "en", false), "Clean.");
  EXPECT_EQ(cleaner.clean("", "ko", true), "Clean.") << "an empty text is still sent";
  // Changed after the cleaner was built: the next request must carry the pairs, so the cleaner has
  // to read its context at each call. The pair with an empty `to` is sent like any other.
  context->update([](DictationContext& c) { c.replacements = {{"teh", "the"}, {"gonna", ""}}; });
  cleaner.clean("x", "es", false);
  // Another owner's cleaner sends its own context's pairs (none).
  CoreCleaner(std::make_shared<SharedDictationContext>(), scripted).clean("y", "en", false);
  // Whole strings are compared, so key order matters, and so does the absence of the
  // `replacements` key while no pairs are stored.
  EXPECT_EQ(script.requests, (std::vector<std::string>{
                                 R"({"raw":"raw \"text\"","mode":"exact_clean","lang":"en"})",
                                 R"({"raw":"","mode":"verbatim","lang":"ko"})",
                                 R"({"raw":"x","mode":"exact_clean","lang":"es","replacements":)"
                                 R"([{"from":"teh","to":"the"},{"from":"gonna","to":""}]})",
                                 R"({"raw":"y","mode":"exact_clean","lang":"en"})"}));
  EXPECT_EQ(script.released, script.allocated);
}

TEST_F(AdapterTest, CleanFailuresAreErrors) {
  CoreCleaner cleaner({}, scripted);
  struct Case {
    std::optional<std::string> answer;
    std::optional<std::string> lastError;
    std::string description;  // empty: a JSON reading error
  };
  // NULL answers take their message from the core's last error, or "unknown" without one. Valid
  // JSON of the wrong shape gets one fixed message, and text that is not JSON surfaces as the
  // parser's own error.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "Cleanup failed: unknown"},
      {std::nullopt, "invalid request: missing field `raw`",
       "Cleanup failed: invalid request: missing field `raw`"},
      {"[1]", std::nullopt, "Cleanup returned something unreadable"},
      {R"({"text":5})", std::nullopt, "Cleanup returned something unreadable"},
      {R"({"applied":[]})", std::nullopt, "Cleanup returned something unreadable"},
      {"not json", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    script.answer = c.answer;
    script.lastError = c.lastError;
    try {
      cleaner.clean("hello", "en", false);
      // Reached only when `clean` returned normally.
      ADD_FAILURE() << "no error for " << c.description;
    } catch (const CoreCleaner::CleanerError& error) {
      EXPECT_EQ(error.what(), c.description);
      if (!c.answer) {
        EXPECT_EQ(error.kind(), CoreCleaner::CleanerError::Kind::coreRefused);
      }
    } catch (const std::exception& error) {
      // Only the "not json" case may land here; for the others this fails, since their description
      // is not empty.
      EXPECT_TRUE(c.description.empty()) << error.what();
    }
  }
  EXPECT_EQ(script.released, script.allocated) << "every answer released exactly once";
  // Six cases, two of them NULL, leave four copies, so the failing paths must release their
  // answers too.
  EXPECT_EQ(script.allocated, 4);
}

TEST_F(AdapterTest, ExpandAsksTheCoreOnlyWithRulesAndNeverFails) {
  script.answer = R"({"text":"x","fired":[],"skipped":[]})";
  // Without rules the answer is nothing although the script has one ready, and the core is not
  // asked at all.
  EXPECT_FALSE(CoreSnippets::expandWith("my sig", {}, scripted).has_value());
  EXPECT_TRUE(script.requests.empty());

  const std::vector<snippets::SnippetRule> rules{{-5, "my sig", "Anna"}, {9, "addr", "1 Main St"}};
  // An answer in which no rule fired is still a value. The pipeline tells the two apart by the
  // empty `fired` list and then goes on to polishing.
  auto none = CoreSnippets::expandWith("hello", rules, scripted);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->text, "x");
  EXPECT_TRUE(none->fired.empty());
  EXPECT_EQ(script.requests.back(),
            R"({"text":"hello","rules":[{"id":-5,"trigger":"my sig","body":"Anna"},)"
            R"({"id":9,"trigger":"addr","body":"1 Main St"}]})");

  // The string "7" and null are skipped, while 2.0 is read as 2. Ids are not checked against the
  // rules sent: 2 belongs to none of them and is kept.
  script.answer = R"({"text":"Anna","fired":[-5,"7",2.0,null,9],"skipped":[]})";
  auto fired = CoreSnippets::expandWith("my sig", rules, scripted);
  ASSERT_TRUE(fired.has_value());
  EXPECT_EQ(fired->fired, (std::vector<std::int64_t>{-5, 2, 9}));

  // A `fired` that is not a list counts as nothing fired; the expansion itself survives.
  script.answer = R"({"text":"Anna","fired":"bad"})";
  EXPECT_TRUE(CoreSnippets::expandWith("my sig", rules, scripted)->fired.empty());

  // NULL, broken JSON, an array and an object without `text` all give no expansion instead of
  // throwing, so the caller can carry on with its cleaned text.
  for (std::optional<std::string> broken :
       {std::optional<std::string>(), std::optional<std::string>("{"),
        std::optional<std::string>("[]"), std::optional<std::string>(R"({"fired":[1]})")}) {
    script.answer = broken;
    EXPECT_FALSE(CoreSnippets::expandWith("my sig", rules, scripted).has_value())
        << broken.value_or("NULL");
  }
  EXPECT_EQ(script.released, script.allocated);
}

TEST_F(AdapterTest, ClassifyReadsTheRouteAndDictatesOnAnyProblem) {
  const CommandRequest request{"scratch that", "en", false, AppCategory::terminal, true};
  // Once the route says "run" or "refuse", an unknown, missing or mistyped command or reason still
  // ends in a refusal, so the words are not typed as text. An unknown route, an unreadable answer
  // or NULL means dictation, so ordinary speech is not lost.
  const std::vector<std::pair<std::optional<std::string>, CommandRoute>> cases = {
      {R"({"route":"run","command":"scratch_that","reason":null})",
       CommandRoute::run(SpokenCommand::scratchThat)},
      {R"({"route":"run","command":"undo"})", CommandRoute::refuse(CommandRefusal::nothingToUndo)},
      {R"({"route":"run"})", CommandRoute::refuse(CommandRefusal::nothingToUndo)},
      {R"({"route":"run","command":3})", CommandRoute::refuse(CommandRefusal::nothingToUndo)},
      {R"({"route":"refuse","reason":"whatever"})",
       CommandRoute::refuse(CommandRefusal::nothingToUndo)},
      {R"({"route":"dictate"})", CommandRoute::dictate()},
      {R"({"route":"launch"})", CommandRoute::dictate()},
      {R"({"route":1})", CommandRoute::dictate()},
      {"[]", CommandRoute::dictate()},
      {"nonsense", CommandRoute::dictate()},
      {std::nullopt, CommandRoute::dictate()},
  };
  for (const auto& [answer, expected] : cases) {
    script.answer = answer;
    EXPECT_EQ(CoreCommands::classifyWith(request, scripted), expected) << answer.value_or("NULL");
  }
  // Each case sends the same request, so looking at the first is enough.
  EXPECT_EQ(script.requests.front(),
            R"({"text":"scratch that","lang":"en","verbatim":false,"app_category":"terminal",)"
            R"("has_undoable_insertion":true})");
  EXPECT_EQ(script.released, script.allocated);
}

TEST_F(AdapterTest, PushedListsKeepOnlyUsableEntries) {
  // Three of seven entries survive. An empty `from`, a missing `to`, a number as `from` and a bare
  // string are dropped one by one without spoiling the list; an empty `to` is kept, and the extra
  // `note` key is ignored.
  const auto pairs = json::Tree::parse(
      R"([{"from":"teh","to":"the"},{"from":"","to":"x"},{"from":"gonna","to":""},)"
      R"({"from":"a"},{"from":1,"to":"b"},"junk",{"from":"wanna","to":"want to","note":1}])");
  EXPECT_EQ(
      CoreCleaner::pushedPairs(pairs),
      (std::vector<cleanup::Replacement>{{"teh", "the"}, {"gonna", ""}, {"wanna", "want to"}}));
  EXPECT_TRUE(CoreCleaner::pushedPairs(json::Tree::object()).empty()) << "a malformed list";

  // Unlike an empty `to` above, an empty `body` drops its rule. The string id "3" and the missing
  // id go as well, while 5.0 is accepted as 5, leaving three of six.
  const auto rules = json::Tree::parse(
      R"([{"id":1,"trigger":"sig","body":"Anna"},{"id":2,"trigger":"addr","body":""},)"
      R"({"id":"3","trigger":"t","body":"b"},{"id":-4,"trigger":"x","body":"y"},)"
      R"({"id":5.0,"trigger":"f","body":"g"},{"trigger":"no id","body":"b"}])");
  EXPECT_EQ(
      CoreSnippets::pushedRules(rules),
      (std::vector<snippets::SnippetRule>{{1, "sig", "Anna"}, {-4, "x", "y"}, {5, "f", "g"}}));
}

// The real exports of the core library.
class RealCoreTest : public ::testing::Test {};

// Searches for fragments instead of comparing whole texts, so the core's choice of capitals and
// punctuation does not matter. No other word of the input contains "um", so finding it would mean
// the filler stayed.
TEST_F(RealCoreTest, CleanUpRemovesFillersAndAppliesReplacements) {
  auto context = std::make_shared<SharedDictationContext>();
  context->update([](DictationContext& c) { c.replacements = {{"teh", "the"}}; });
  CoreCleaner cleaner(context);
  const std::string cleaned = cleaner.clean("um so we start teh plan", "en", false);
  EXPECT_EQ(cleaned.find("um"), std::string::npos) << cleaned;
  EXPECT_NE(cleaned.find("the plan"), std::string::npos) << cleaned;
  // In verbatim mode the same filler must remain.
  const std::string verbatim = cleaner.clean("um so we start", "en", true);
  EXPECT_NE(verbatim.find("um"), std::string::npos) << verbatim;
}

TEST_F(RealCoreTest, SnippetsAndCommands) {
  // The trigger matches despite the capital letter and the full stop, and neither is left in the
  // expansion.
  auto expansion = CoreSnippets::expand("My sig.", {{-5, "my sig", "Anna"}});
  ASSERT_TRUE(expansion.has_value());
  EXPECT_EQ(expansion->text, "Anna");
  EXPECT_EQ(expansion->fired, std::vector<std::int64_t>{-5});

  CommandRequest request{"Scratch that.", "en", false, AppCategory::writing, true};
  EXPECT_EQ(CoreCommands::classify(request), CommandRoute::run(SpokenCommand::scratchThat));
  // The same words are now refused: the core relies on this flag, which the session sets from
  // whether `scratchPlan` gave a plan.
  request.hasUndoableInsertion = false;
  EXPECT_EQ(CoreCommands::classify(request), CommandRoute::refuse(CommandRefusal::nothingToUndo));
  // The flag is still false here, yet text that is no command is dictated and not refused.
  request.text = "hello";
  EXPECT_EQ(CoreCommands::classify(request), CommandRoute::dictate());
}

}  // namespace
}  // namespace quendrile::dictation
