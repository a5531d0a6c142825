// The dictionary and snippets of the current language and the vocabulary push.
#include <gtest/gtest.h>

#include "interface/state/tests/log_capture.h"
#include "interface/state/tests/state_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Reply;
using channel::Value;

// Checks what one full load leaves behind: which languages were read from the store, which terms
// and snippets the vocabulary part holds, what was pushed to the native end and which history
// cutoff was pruned. Each test scripts the store rows, terms, snippets or settings first and calls
// loaded() afterwards, because the load is what consumes them. Results are then read from the
// state's parts, the shared call log, the recorded native calls or the store's prune list. The
// parameterized suites run the same steps over tables of inputs and expected values.
native::DictionaryEntry term(std::int64_t id, const char* text,
                             std::optional<std::string> reading = std::nullopt,
                             std::optional<std::string> replaces = std::nullopt) {
  return native::DictionaryEntry{id, std::string(text), std::move(reading), std::move(replaces)};
}

class VocabularyTest : public StateFixture {
 protected:
  // Starting rows for every test here; a test that needs another language overwrites the row
  // before loaded().
  VocabularyTest() { store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}}; }
};

TEST_F(VocabularyTest, AutomaticLanguageReadsEveryPlanLanguageAndListsAnEntryOnce) {
  store.rows[std::string("language")] = std::string("auto");
  store.terms[std::string("en")] = {term(1, "alpha"), term(5, "shared (en)")};
  store.terms[std::string("ko")] = {term(5, "shared (ko)"), term(9, "beta")};
  loaded();

  // The expected codes come from the loaded plan itself, without the "auto" choice, so the
  // comparison also fixes the order of the reads.
  std::vector<std::string> expectedReads;
  for (const auto& option : state->readinessPart().plan()->settings.languageOptions) {
    if (option.code != "auto") expectedReads.push_back(option.code);
  }
  ASSERT_GE(expectedReads.size(), 2u) << "the plan offers several languages";
  EXPECT_EQ(log->only("store:dict_list "), expectedReads);

  // Four entries are read but id 5 occurs in both languages, so three remain: it keeps the
  // position of its first read and takes the text of the later one.
  ASSERT_EQ(state->vocabularyPart().terms().size(), 3u);
  EXPECT_EQ(state->vocabularyPart().terms()[0].id, 1);
  EXPECT_EQ(state->vocabularyPart().terms()[1].id, 5);
  EXPECT_EQ(state->vocabularyPart().terms()[1].term, "shared (ko)")
      << "the later read replaces the value in place";
  EXPECT_EQ(state->vocabularyPart().terms()[2].id, 9);
}

TEST_F(VocabularyTest, AutomaticLanguageWithoutAPlanReadsOnlyEnglish) {
  store.rows[std::string("language")] = std::string("auto");
  loaded();
  const auto& lines = log->lines;
  const auto plan = std::find(lines.begin(), lines.end(), "store:onboarding_plan");
  // Without this stop, a missing plan line would let the loop below run over the whole log and
  // count reads from any time.
  ASSERT_NE(plan, lines.end());
  std::vector<std::string> before;
  // Only reads logged ahead of the plan count; once the plan is there, "auto" can cover more
  // languages.
  for (auto line = lines.begin(); line != plan; ++line) {
    if (line->starts_with("store:snippet_list")) before.push_back(*line);
  }
  EXPECT_EQ(before, std::vector<std::string>{"store:snippet_list en"});
}

// `terms` is what the store holds; `vocabulary` and `pairs` are the payloads expected from it.
struct VocabularyCase {
  const char* name;
  std::vector<native::DictionaryEntry> terms;
  Value vocabulary;
  Value pairs;
};

class VocabularyPushTest : public VocabularyTest,
                           public ::testing::WithParamInterface<VocabularyCase> {};

TEST_P(VocabularyPushTest, SendsTermsReadingsAndReplacementPairs) {
  const VocabularyCase& row = GetParam();
  store.terms[std::string("en")] = row.terms;
  loaded();
  // Compares the last push, so an earlier one during the same load does not matter.
  EXPECT_EQ(native.callsOf("setVocabulary").back(), Value::map({{"terms", row.vocabulary}}));
  EXPECT_EQ(native.callsOf("setReplacements").back(), Value::map({{"pairs", row.pairs}}));
}

Value pair(const char* from, const char* to) { return Value::map({{"from", from}, {"to", to}}); }

// In the heard forms case, "colour\n\n  color  \ncolor" splits into four lines: the blank one
// goes, the two that trim to the term itself go, and only colour to color is left. Inner spaces
// survive trimming, as "Q T" shows.
INSTANTIATE_TEST_SUITE_P(
    Terms, VocabularyPushTest,
    ::testing::Values(
        VocabularyCase{"reading_equal_to_term_once",
                       {term(1, "Quendrile", std::string("Quendrile"))},
                       Value::list({"Quendrile"}),
                       Value::List{}},
        VocabularyCase{"reading_after_its_term",
                       {term(1, "東京", std::string("とうきょう")), term(2, "Kyoto")},
                       Value::list({"東京", "とうきょう", "Kyoto"}),
                       Value::List{}},
        VocabularyCase{"same_word_twice_is_kept",
                       {term(1, "Rust"), term(2, "Rust")},
                       Value::list({"Rust", "Rust"}),
                       Value::List{}},
        VocabularyCase{"heard_forms_trimmed_without_blanks_or_the_term",
                       {term(1, "color", std::nullopt, std::string("colour\n\n  color  \ncolor"))},
                       Value::list({"color"}),
                       Value::list({pair("colour", "color")})},
        VocabularyCase{
            "pairs_in_term_order",
            {term(1, "Qt", std::nullopt, std::string("cute\nQ T")),
             term(2, "QCoro", std::nullopt, std::string(" cue coro "))},
            Value::list({"Qt", "QCoro"}),
            Value::list({pair("cute", "Qt"), pair("Q T", "Qt"), pair("cue coro", "QCoro")})}),
    [](const ::testing::TestParamInfo<VocabularyCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here, and names must be unique
      // within the suite.
      return std::string(info.param.name);
    });

TEST_F(VocabularyTest, SnippetRulesFollowTheSnippetsOfTheLanguage) {
  store.snippets[std::string("en")] = {
      native::SnippetEntry{4, std::string("my address"), std::string("1 Main St"), 2}};
  loaded();
  // The pushed rule carries id, trigger and body; the fired count stays on the interface's side.
  EXPECT_EQ(native.callsOf("setSnippets").back(),
            Value::map(
                {{"rules", Value::list({Value::map(
                               {{"id", 4}, {"trigger", "my address"}, {"body", "1 Main St"}})})}}));
  ASSERT_EQ(state->vocabularyPart().snippets().size(), 1u);
  EXPECT_EQ(state->vocabularyPart().snippets()[0].firedCount, 2);
}

TEST_F(VocabularyTest, AShortfallOfTheNativeSideLeavesADiagnosticLine) {
  store.terms[std::string("en")] = {term(1, "color", std::nullopt, std::string("colour"))};
  store.snippets[std::string("en")] = {
      native::SnippetEntry{4, std::string("sig"), std::string("Best, Ann"), 0}};
  // With no answer, none of the one pair sent counts as loaded, which gives the "1 sent, 0 loaded"
  // line expected below.
  native.unanswered("setReplacements");
  // One snippet is sent and one is reported loaded, so no shortfall arises.
  native.answer("setSnippets", Value(1));
  // Has to exist before the load, which writes the lines.
  LogCapture capture;
  loaded();
  const auto& lines = LogCapture::lines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "[quendrile] replacements: 보낸 1건 중 0건만 실렸다"),
      lines.end());
  for (const auto& line : lines) {
    EXPECT_FALSE(line.starts_with("[quendrile] snippets:")) << "all snippets were loaded";
  }
}

// --- History pruning ---

struct RetentionCase {
  const char* retention;
  // Unix seconds handed to the prune; nothing means that no prune may happen.
  std::optional<std::int64_t> cutoff;
};

class RetentionTest : public VocabularyTest, public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(RetentionTest, PrunesOnlyForAWholeNumberOfDays) {
  store.adjustSettings = [retention = GetParam().retention](native::AppSettings& settings) {
    settings.history = std::string(retention);
  };
  loaded();
  if (GetParam().cutoff) {
    EXPECT_EQ(store.prunes, std::vector<std::int64_t>{*GetParam().cutoff});
  } else {
    EXPECT_TRUE(store.prunes.empty());
  }
}

// "30d" gives 1772704800 - 2592000 = 1770112800. "99999999d" reaches back further than the epoch,
// so its cutoff is held at 0 instead of going negative. Zero days, a sign, missing digits and
// plain words prune nothing.
INSTANTIATE_TEST_SUITE_P(
    Retentions, RetentionTest,
    ::testing::Values(RetentionCase{"30d", kFixedNow - 30 * 86400},
                      RetentionCase{"1d", kFixedNow - 86400},
                      RetentionCase{"forever", std::nullopt}, RetentionCase{"off", std::nullopt},
                      RetentionCase{"0d", std::nullopt}, RetentionCase{"abcd", std::nullopt},
                      RetentionCase{"+5d", std::nullopt}, RetentionCase{"d", std::nullopt},
                      RetentionCase{"99999999d", 0}));

}  // namespace
}  // namespace quendrile::ui::state::testing
