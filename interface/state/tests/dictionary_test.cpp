// Corrections learned from the native panel and the dictionary and snippet changes the
// screens make: the language written, the reload, the push, the suggestions and the sync.
#include <gtest/gtest.h>

#include <stdexcept>

#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Reply;
using channel::Value;

// Leaves both optional fields empty, so an entry made here adds nothing but its own text to the
// vocabulary push: term(3, "color") is pushed as the single word "color".
native::DictionaryEntry term(std::int64_t id, const char* text) {
  return native::DictionaryEntry{id, std::string(text), std::nullopt, std::nullopt};
}

// Each note gets the same id, so origin and title are what tell these notes apart. The title is
// optional because a note without one is among the cases tested below.
native::NoteSummary note(const char* origin, std::optional<std::string> title) {
  native::NoteSummary made;
  made.id = "n";
  made.origin = origin;
  made.title = std::move(title);
  return made;
}

class DictionaryTest : public DictationFixture {};

// --- Corrections ---

struct CorrectionCase {
  const char* name;
  std::optional<std::string> language;  // none: the state never loaded its settings
  // The language expected in the stored correction, where "*" covers every language.
  std::string sentLanguage;
};

class CorrectionLanguageTest : public DictationFixture,
                               public ::testing::WithParamInterface<CorrectionCase> {};

// The fake store answers with one learned pair, so the outcome is 1 in each case, whatever the
// language. What varies is the language written: a fixed setting is passed on as it is, "auto"
// becomes "*", and without loaded settings it is "en".
TEST_P(CorrectionLanguageTest, SendsTheLanguageWithAutoAsEveryLanguage) {
  store.learnedAnswer = {{"kolor", "color"}};
  if (GetParam().language) {
    // The row is written before ready() so that the state finds it when it loads its settings.
    store.rows["language"] = *GetParam().language;
    ready();
  } else {
    // Makes the state without loading it, which is how the no_settings case reaches the "en"
    // fallback.
    make(companions());
  }
  const auto outcome = await(state->vocabularyPart().learnCorrection("kolor", "color"));
  EXPECT_EQ(outcome.value, std::optional<std::int64_t>(1));
  ASSERT_EQ(store.corrections.size(), 1u);
  EXPECT_EQ(store.corrections[0].lang, GetParam().sentLanguage);
  EXPECT_EQ(store.corrections[0].before, "kolor");
  EXPECT_EQ(store.corrections[0].after, "color");
}

INSTANTIATE_TEST_SUITE_P(Languages, CorrectionLanguageTest,
                         ::testing::Values(CorrectionCase{"english", "en", "en"},
                                           CorrectionCase{"korean", "ko", "ko"},
                                           CorrectionCase{"automatic", "auto", "*"},
                                           CorrectionCase{"no_settings", std::nullopt, "en"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The number answered is the count of learned pairs, while the work that follows runs once per
// correction: two pairs still give one list call, one vocabulary push and one scheduled sync.
TEST_F(DictionaryTest, TwoLearnedPairsAnswerTwoAndReloadTheDictionaryOnce) {
  store.learnedAnswer = {{"kolor", "color"}, {"colr", "color"}};
  notes = {note("meeting", "Color review")};
  store.candidatesAnswer = {"review"};
  ready();
  // Put into the store after ready(), so the term can appear in the state through the reload
  // alone. Set earlier, it would already be there and the size check below would prove nothing.
  store.terms["en"] = {term(3, "color")};
  // Drops the calls recorded during start, so the counts below belong to the correction.
  forgetCalls();
  const int before = notifications;
  EXPECT_EQ(await(state->vocabularyPart().learnCorrection("kolor colr", "color color")).value,
            std::optional<std::int64_t>(2));
  // The prefix ends in a space and is cut off the matching lines: "store:dict_list en" comes back
  // as "en". One element therefore means one reload, made for that language.
  EXPECT_EQ(log->only("store:dict_list "), std::vector<std::string>{"en"});
  ASSERT_EQ(state->vocabularyPart().terms().size(), 1u);
  EXPECT_EQ(native.callsOf("setVocabulary").size(), 1u);
  EXPECT_EQ(native.callsOf("setVocabulary")[0], Value::map({{"terms", Value::list({"color"})}}));
  EXPECT_EQ(state->vocabularyPart().termCandidates(), std::vector<std::string>{"review"});
  EXPECT_EQ(lexiconSchedules, 1);
  EXPECT_GT(notifications, before);
}

struct NothingLearnedCase {
  const char* name;
  // When false, the store answers normally but with no learned pair, because the test leaves
  // learnedAnswer unset.
  bool fails;
};

class NothingLearnedTest : public DictationFixture,
                           public ::testing::WithParamInterface<NothingLearnedCase> {};

// A failing store and a correction without a usable pair look the same to the caller: the answer
// is 0 and no error comes out. Neither may reload, push, schedule a sync or notify listeners.
TEST_P(NothingLearnedTest, AnswersZeroAndChangesNothing) {
  ready();
  if (GetParam().fails) store.failWithCore("correction_learn", 1, "database is locked");
  forgetCalls();
  const int before = notifications;
  EXPECT_EQ(await(state->vocabularyPart().learnCorrection("a", "b")).value,
            std::optional<std::int64_t>(0));
  EXPECT_TRUE(log->only("store:dict_list").empty());
  EXPECT_TRUE(native.callsOf("setVocabulary").empty());
  EXPECT_EQ(lexiconSchedules, 0);
  EXPECT_EQ(notifications, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingLearnedTest,
                         ::testing::Values(NothingLearnedCase{"no_pair", false},
                                           NothingLearnedCase{"store_failure", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the pair is learned and the reload after it throws. The answer is 0 rather than 1, so 0
// does not prove that the store was left untouched.
TEST_F(DictionaryTest, AFailingReloadAfterLearningAnswersZero) {
  store.learnedAnswer = {{"kolor", "color"}};
  ready();
  // Armed after ready(), so that loading the dictionary at start does not run into it. A plain
  // runtime_error is used here, where the case above fails with a core error; both end in the
  // answer 0.
  store.failOn("dict_list", 1, [] { throw std::runtime_error("gone"); });
  EXPECT_EQ(await(state->vocabularyPart().learnCorrection("kolor", "color")).value,
            std::optional<std::int64_t>(0));
}

// Takes the route of the native panel: a "correction" event carries the two texts, and the count
// comes back as the reply to that event.
TEST_F(DictionaryTest, TheNativePanelGetsTheNumberOfLearnedPairs) {
  store.learnedAnswer = {{"kolor", "color"}, {"colr", "color"}};
  ready();
  // Shared because the answer may arrive after sendEvent returns. The optional stays empty until
  // then, which is what spinUntil watches.
  auto reply = std::make_shared<std::optional<Reply>>();
  native.sendEvent("correction", Value::map({{"before", "kolor colr"}, {"after", "color"}}), reply);
  spinUntil([&] { return reply->has_value(); });
  ASSERT_TRUE(reply->has_value());
  EXPECT_EQ(**reply, Reply(Value(2)));
  // One correction was stored although the reply says 2: the reply counts the pairs the store
  // found, not the calls made.
  ASSERT_EQ(store.corrections.size(), 1u);
}

// Once the state is destroyed, the event is still answered, with the same 0 that means nothing was
// learned, and the store is not asked.
TEST_F(DictionaryTest, TheCorrectionHandlerLeavesWithTheState) {
  ready();
  state.reset();
  auto reply = std::make_shared<std::optional<Reply>>();
  native.sendEvent("correction", Value::map({{"before", "a"}, {"after", "b"}}), reply);
  spinUntil([&] { return reply->has_value(); });
  EXPECT_EQ(**reply, Reply(Value(0)));
  EXPECT_TRUE(store.corrections.empty());
}

// --- Terms ---

struct AddTermCase {
  const char* name;
  const char* language;
  // The language the caller names for this one term. It matters when the setting is "auto" and is
  // ignored otherwise.
  std::optional<std::string> named;
  std::string written;
};

class AddTermTest : public DictationFixture, public ::testing::WithParamInterface<AddTermCase> {};

// A fixed setting wins over the named language: "ko" with "en" named writes "ko". Under "auto" the
// named language is written, and with none named the term goes to "*".
TEST_P(AddTermTest, WritesForTheRequestLanguage) {
  store.rows["language"] = GetParam().language;
  ready();
  forgetCalls();
  // The last argument holds two replaced spellings parted by a line break. They reach the store as
  // one unchanged string.
  EXPECT_TRUE(
      await(state->vocabularyPart().addTerm("Quendrile", std::string("kwendril"), GetParam().named,
                                            std::string("quen drill\nkwen dril")))
          .ok());
  ASSERT_EQ(store.termWrites.size(), 1u);
  const auto& write = store.termWrites[0];
  EXPECT_EQ(write.lang, GetParam().written);
  EXPECT_EQ(write.term, "Quendrile");
  EXPECT_EQ(write.reading, std::optional<std::string>("kwendril"));
  EXPECT_EQ(write.replaces, std::optional<std::string>("quen drill\nkwen dril"));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, AddTermTest,
    ::testing::Values(AddTermCase{"english", "en", std::nullopt, "en"},
                      AddTermCase{"named_language_only_for_auto", "ko", "en", "ko"},
                      AddTermCase{"auto_without_name", "auto", std::nullopt, "*"},
                      AddTermCase{"auto_with_name", "auto", "ko", "ko"}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one added term through the whole chain and fixes its order, from the store write to the
// suggestions, the sync and the notification.
TEST_F(DictionaryTest, AnAddedTermIsReloadedPushedSuggestedAndSynchronised) {
  // One of the four notes yields a title. The others drop out because the title is blank after
  // trimming, the origin is not a meeting, or there is no title.
  notes = {note("meeting", "  Quendrile roadmap  "), note("meeting", "   "),
           note("quicknote", "Shopping"), note("meeting", std::nullopt)};
  store.candidatesAnswer = {"roadmap"};
  ready();
  forgetCalls();
  const int before = notifications;
  ASSERT_TRUE(await(state->vocabularyPart().addTerm("Quendrile", std::string("kwendril"),
                                                    std::nullopt, std::string("quen drill")))
                  .ok());
  // The order matters: the write has to precede the lists, or the reload would miss the new term,
  // and the pushes follow the lists because they send what was just read. Suggestions come last,
  // after the native side is up to date.
  EXPECT_EQ(log->lines, (std::vector<std::string>{"store:dict_add en", "store:dict_list en",
                                                  "store:snippet_list en", "native:setVocabulary",
                                                  "native:setReplacements", "native:setSnippets",
                                                  "store:dict_candidates"}));
  ASSERT_EQ(state->vocabularyPart().terms().size(), 1u);
  EXPECT_EQ(state->vocabularyPart().terms()[0].term, "Quendrile");
  // The reading is pushed as a word of its own beside the term, so one entry gives two vocabulary
  // items.
  EXPECT_EQ(native.callsOf("setVocabulary").back(),
            Value::map({{"terms", Value::list({"Quendrile", "kwendril"})}}));
  // The replaced spelling becomes a pair that points to the term, "quen drill" to "Quendrile".
  EXPECT_EQ(
      native.callsOf("setReplacements").back(),
      Value::map(
          {{"pairs", Value::list({Value::map({{"from", "quen drill"}, {"to", "Quendrile"}})})}}));
  ASSERT_EQ(store.candidateRequests.size(), 1u);
  EXPECT_EQ(store.candidateRequests[0], std::vector<std::string>{"Quendrile roadmap"});
  EXPECT_EQ(state->vocabularyPart().termCandidates(), std::vector<std::string>{"roadmap"});
  EXPECT_EQ(lexiconSchedules, 1);
  EXPECT_GT(notifications, before);
}

// Unlike a failed correction, a failed add hands the store's message to the caller. The list keeps
// its one old term and nothing is pushed or scheduled.
TEST_F(DictionaryTest, AFailedAddReachesTheCallerAndChangesNothing) {
  store.terms["en"] = {term(1, "alpha")};
  ready();
  store.failWithCore("dict_add", 1, "term too long");
  forgetCalls();
  const auto outcome = await(state->vocabularyPart().addTerm("beta"));
  // Searches for the message instead of comparing it whole, so text around it does not matter.
  EXPECT_NE(outcome.failure().find("term too long"), std::string::npos) << outcome.failure();
  EXPECT_EQ(state->vocabularyPart().terms().size(), 1u);
  EXPECT_TRUE(native.calls().empty());
  EXPECT_EQ(lexiconSchedules, 0);
}

// The push after a removal carries the full remaining list, not the difference: with alpha gone it
// is just "beta".
TEST_F(DictionaryTest, ARemovedTermLeavesTheListAndThePush) {
  store.terms["en"] = {term(1, "alpha"), term(2, "beta")};
  ready();
  forgetCalls();
  ASSERT_TRUE(await(state->vocabularyPart().removeTerm(1)).ok());
  EXPECT_EQ(store.removedTerms, std::vector<std::int64_t>{1});
  ASSERT_EQ(state->vocabularyPart().terms().size(), 1u);
  EXPECT_EQ(state->vocabularyPart().terms()[0].id, 2);
  EXPECT_EQ(native.callsOf("setVocabulary").back(), Value::map({{"terms", Value::list({"beta"})}}));
  EXPECT_TRUE(store.candidateRequests.empty()) << "no meeting titles, no request";
  EXPECT_TRUE(state->vocabularyPart().termCandidates().empty());
  EXPECT_EQ(lexiconSchedules, 1);
}

struct CandidateCase {
  const char* name;
  std::vector<native::NoteSummary> notes;
  // One inner list for each call the store recorded. An empty outer list means no recorded
  // request, which differs from a request without titles.
  std::vector<std::vector<std::string>> requests;
  bool fails;
  std::vector<std::string> candidates;
};

class CandidateTest : public DictationFixture,
                      public ::testing::WithParamInterface<CandidateCase> {};

// Titles are trimmed and sent together in note order, so "Roadmap" and " Budget\t" make one
// request with two entries. A failing request leaves no suggestions, yet the change that caused it
// still succeeds.
TEST_P(CandidateTest, MeetingTitlesBecomeSuggestions) {
  notes = GetParam().notes;
  store.candidatesAnswer = {"Roadmap"};
  ready();
  if (GetParam().fails) store.failWithCore("dict_candidates", 1, "busy");
  // No term has this id; the removal serves to set off the steps that follow a change. The notes
  // were there before ready(), and one request is still expected in all, so start itself makes
  // none.
  ASSERT_TRUE(await(state->vocabularyPart().removeTerm(99)).ok());
  EXPECT_EQ(store.candidateRequests, GetParam().requests);
  EXPECT_EQ(state->vocabularyPart().termCandidates(), GetParam().candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, CandidateTest,
    ::testing::Values(CandidateCase{"meetings_in_order",
                                    {note("meeting", "Roadmap"), note("meeting", " Budget\t")},
                                    {{"Roadmap", "Budget"}},
                                    false,
                                    {"Roadmap"}},
                      CandidateCase{"blank_and_other_origins",
                                    {note("meeting", " "), note("quicknote", "Roadmap"),
                                     note("meeting", std::nullopt)},
                                    {},
                                    false,
                                    {}},
                      CandidateCase{
                          "failure_gives_none", {note("meeting", "Roadmap")}, {}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Snippets ---

struct SnippetLanguageCase {
  const char* name;
  const char* language;
  std::string written;
};

class AddSnippetTest : public DictationFixture,
                       public ::testing::WithParamInterface<SnippetLanguageCase> {};

// Snippets follow the same language rule as terms, with "auto" stored as "*", but addSnippet takes
// no named language.
TEST_P(AddSnippetTest, StoresPushesAndSynchronises) {
  store.rows["language"] = GetParam().language;
  ready();
  forgetCalls();
  ASSERT_TRUE(await(state->vocabularyPart().addSnippet("sig", "Best regards")).ok());
  ASSERT_EQ(store.snippetWrites.size(), 1u);
  EXPECT_EQ(store.snippetWrites[0].lang, GetParam().written);
  EXPECT_EQ(store.snippetWrites[0].trigger, "sig");
  EXPECT_EQ(store.snippetWrites[0].body, "Best regards");
  ASSERT_EQ(state->vocabularyPart().snippets().size(), 1u);
  // Read back from the state because the store gives out the id; the pushed rule must carry the
  // same one.
  const auto id = state->vocabularyPart().snippets()[0].id;
  EXPECT_EQ(
      native.callsOf("setSnippets").back(),
      Value::map({{"rules", Value::list({Value::map(
                                {{"id", id}, {"trigger", "sig"}, {"body", "Best regards"}})})}}));
  EXPECT_TRUE(log->only("store:dict_list").empty()) << "a snippet change leaves the terms";
  EXPECT_EQ(lexiconSchedules, 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, AddSnippetTest,
                         ::testing::Values(SnippetLanguageCase{"english", "en", "en"},
                                           SnippetLanguageCase{"automatic", "auto", "*"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rules are pushed as a full list too, so removing snippet 4 sends the rule of snippet 5 and
// nothing about 4.
TEST_F(DictionaryTest, ARemovedSnippetLeavesThePushedRules) {
  store.snippets["en"] = {native::SnippetEntry{4, "sig", "Best", 0},
                          native::SnippetEntry{5, "addr", "Street 1", 0}};
  ready();
  forgetCalls();
  ASSERT_TRUE(await(state->vocabularyPart().removeSnippet(4)).ok());
  EXPECT_EQ(store.removedSnippets, std::vector<std::int64_t>{4});
  ASSERT_EQ(state->vocabularyPart().snippets().size(), 1u);
  EXPECT_EQ(native.callsOf("setSnippets").back(),
            Value::map({{"rules", Value::list({Value::map(
                                      {{"id", 5}, {"trigger", "addr"}, {"body", "Street 1"}})})}}));
  EXPECT_EQ(lexiconSchedules, 1);
}

// The removal fails in the store, so the snippet must stay in the state's list and the native side
// must not hear of a change.
TEST_F(DictionaryTest, AFailedSnippetRemovalReachesTheCaller) {
  store.snippets["en"] = {native::SnippetEntry{4, "sig", "Best", 0}};
  ready();
  store.failWithCore("snippet_remove", 1, "database is locked");
  forgetCalls();
  EXPECT_FALSE(await(state->vocabularyPart().removeSnippet(4)).ok());
  EXPECT_EQ(state->vocabularyPart().snippets().size(), 1u);
  EXPECT_TRUE(native.calls().empty());
  EXPECT_EQ(lexiconSchedules, 0);
}

}  // namespace
}  // namespace quendrile::ui::state::testing
