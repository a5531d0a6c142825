/*
 * Follows the rule lists from their text form to their effect on a transcript. Text is parsed into
 * lower-case entries or word sequences, a language tag is reduced to a key, and the key selects
 * the embedded lists. The last group passes hand-built LanguageRules to clean_with_rules, so its
 * results do not depend on what the embedded lists contain.
 */
#include "core/cleanup/src/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cleanup/src/rule_texts.h"
#include "core/cleanup/src/steps.h"

namespace quendrile::cleanup {
namespace {

using Entries = std::vector<std::u32string>;

// A "#" starts a comment only as the first visible character of a line, so "a # b" stays whole.
// Order and duplicates are kept ("music" appears twice), lower-casing reaches beyond ASCII, the
// "\r" is trimmed, and a last line without a newline still counts.
TEST(ParseRuleText, SkipsCommentsAndBlankLinesTrimsAndLowerCases) {
  const std::string text =
      "# explains the list\n"
      "   # indented comment\n"
      "\n"
      "  \t \n"
      "  Music \r\n"
      "a # b\n"
      "ÉCOLE\n"
      "Blank_Audio\n"
      "music\n"
      "last-without-newline";
  EXPECT_EQ(parse_rule_text(text), (Entries{U"music", U"a # b", U"école", U"blank_audio", U"music",
                                            U"last-without-newline"}));
}

TEST(ParseRuleText, CommentsOnlyGivesEmptyList) {
  EXPECT_TRUE(parse_rule_text("# only\n# comments\n\n   \n").empty());
  EXPECT_TRUE(parse_rule_text("").empty());
}

TEST(ParsePhraseText, SplitsAtAnyWhiteSpaceRun) {
  const std::vector<WordSequence> phrases =
      parse_phrase_text("# tags\nYou   know\nyou\tknow\nme entiendes\u3000ya\nsabes\n");
  // Fatal on purpose: the lines below index up to 3 and would read past the end of a shorter
  // vector.
  ASSERT_EQ(phrases.size(), 4u);
  EXPECT_EQ(phrases[0], (WordSequence{U"you", U"know"}));
  EXPECT_EQ(phrases[1], phrases[0]);
  // The ideographic space separates words just as a plain space does, which gives three words
  // here.
  EXPECT_EQ(phrases[2], (WordSequence{U"me", U"entiendes", U"ya"}));
  EXPECT_EQ(phrases[3], (WordSequence{U"sabes"}));
}

// The key is the part before the first "-" or "_", compared exactly and with case: "zh-Hant_TW"
// gives "zh", while "EN", "eng" and "en " fall back to Other. "-en" does too, as nothing precedes
// its separator.
TEST(LanguageKey, OnlyExactTwoLetterKeys) {
  const std::vector<std::pair<std::string, LanguageKey>> cases = {
      {"en", LanguageKey::En},         {"en-GB", LanguageKey::En}, {"ko_KR", LanguageKey::Ko},
      {"es-419", LanguageKey::Es},     {"ja", LanguageKey::Ja},    {"zh_Hans", LanguageKey::Zh},
      {"zh-Hant_TW", LanguageKey::Zh}, {"EN", LanguageKey::Other}, {"eng", LanguageKey::Other},
      {"fr", LanguageKey::Other},      {"", LanguageKey::Other},   {"-en", LanguageKey::Other},
      {"e", LanguageKey::Other},       {"en ", LanguageKey::Other}};
  for (const auto& [tag, key] : cases) EXPECT_EQ(language_key(tag), key) << tag;
}

TEST(CompiledRules, EveryFileHasEntriesAndIsLowerCase) {
  // Adding or removing an embedded list means changing this count.
  ASSERT_EQ(embedded_rule_texts().size(), 14u);
  for (const EmbeddedRuleText& file : embedded_rule_texts()) {
    EXPECT_FALSE(parse_rule_text(file.text).empty()) << file.file_name;
    EXPECT_EQ(file.text.substr(0, 1), "#") << file.file_name << " opens with a comment";
  }
  EXPECT_FALSE(rule_text("asr_artifacts.txt").empty());
  // An unknown file name yields empty text, not an error.
  EXPECT_TRUE(rule_text("missing.txt").empty());
}

// Other shares the English artefacts, fillers and doubled words but has no sentence-final phrases,
// so a change to one of those shared English lists also reaches tags such as "fr".
TEST(CompiledRules, EachLanguageGetsItsLists) {
  const LanguageRules& en = rules_for(LanguageKey::En);
  const LanguageRules& other = rules_for(LanguageKey::Other);
  EXPECT_EQ(en.artefacts.front(), U"blank_audio");
  EXPECT_EQ(en.artefacts, other.artefacts);
  EXPECT_EQ(en.fillers, other.fillers);
  EXPECT_EQ(en.doubled_words, other.doubled_words);
  EXPECT_EQ(en.sentence_final, (std::vector<WordSequence>{{U"you", U"know"}}));
  EXPECT_TRUE(other.sentence_final.empty());
  EXPECT_EQ(rules_for(LanguageKey::Ko).doubled_words, (Entries{U"그", U"저"}));
  EXPECT_TRUE(rules_for(LanguageKey::Es).doubled_words.empty());
  EXPECT_EQ(rules_for(LanguageKey::Es).sentence_final,
            (std::vector<WordSequence>{{U"sabes"}, {U"me", U"entiendes"}}));
  // Only Japanese and Chinese carry subtitle lines; the two loops together cover all six keys.
  for (LanguageKey key : {LanguageKey::En, LanguageKey::Ko, LanguageKey::Es, LanguageKey::Other}) {
    EXPECT_TRUE(rules_for(key).subtitles.empty());
  }
  for (LanguageKey key : {LanguageKey::Ja, LanguageKey::Zh}) {
    EXPECT_FALSE(rules_for(key).subtitles.empty());
    EXPECT_TRUE(rules_for(key).doubled_words.empty());
    EXPECT_TRUE(rules_for(key).sentence_final.empty());
  }
}

// Words that carry meaning in some context must never be treated as fillers.
TEST(CompiledRules, FillerListsLeaveOutLiveWords) {
  // Some of these words do belong to other lists: "you know" is an English sentence-final phrase,
  // and 그 and 저 are Korean doubled words. They are barred only from the filler lists.
  const std::vector<std::pair<LanguageKey, Entries>> forbidden = {
      {LanguageKey::En, {U"you know", U"like", U"so", U"well"}},
      {LanguageKey::Ko, {U"어", U"그", U"저"}},
      {LanguageKey::Es, {U"bueno", U"pues", U"o sea", U"vale", U"este", U"esta", U"eso"}},
      {LanguageKey::Ja, {U"あの", U"その", U"まあ", U"なんか", U"ええ", U"ま"}},
      {LanguageKey::Zh, {U"那个", U"这个", U"就是", U"然后"}}};
  for (const auto& [key, words] : forbidden) {
    const Entries& fillers = rules_for(key).fillers;
    for (const std::u32string& word : words) {
      // The search compares whole entries, so a longer filler that merely contains one of these
      // words does not fail.
      EXPECT_EQ(std::find(fillers.begin(), fillers.end(), word), fillers.end());
    }
  }
}

TEST(RulesInUse, EmptyListsRemoveNothing) {
  // The input holds an annotation, a filler, a doubled word, a closing phrase and a subtitle line,
  // but its whitespace is already normalised. With empty lists no step has anything to change, so
  // even applied must stay empty.
  const LanguageRules none;
  const CleanupRequest request{
      "[Music]\num, the the cat, you know\nご視聴ありがとうございました", "en", {}, false};
  const CleanupResult result = clean_with_rules(request, LanguageKey::En, none);
  EXPECT_EQ(result.text, request.raw);
  EXPECT_TRUE(result.applied.empty());
  EXPECT_TRUE(result.rejected.empty());

  const CleanupResult ja = clean_with_rules(
      {"えーと\n今日\nご視聴ありがとうございました", "ja", {}, false}, LanguageKey::Ja, none);
  EXPECT_EQ(ja.text, "えーと\n今日\nご視聴ありがとうございました");
  EXPECT_TRUE(ja.rejected.empty());
}

TEST(RulesInUse, CapitalisedEntryMatchesLikeLowerCase) {
  LanguageRules rules;
  // The lists go through the parser because that is where capitals are folded: "DOOR Slams" is
  // stored as "door slams" and then matches the bracketed line.
  rules.artefacts = parse_rule_text("# annotations\nDOOR Slams\n");
  rules.fillers = parse_rule_text("Ahem\n");
  rules.subtitles = parse_rule_text("Thanks For Watching\n");
  const CleanupResult result = clean_with_rules(
      {"[door slams]\nahem, hello\nthanks for watching", "ja", {}, false}, LanguageKey::Ja, rules);
  EXPECT_EQ(result.text, "hello");
  // Rejected lines are reported in input order, with their brackets, while the filler "ahem," is
  // cut out of its line and not reported.
  EXPECT_EQ(result.rejected, (std::vector<std::string>{"[door slams]", "thanks for watching"}));

  const CleanupResult words =
      clean_with_rules({"so ahem we go", "en", {}, false}, LanguageKey::En, rules);
  // A filler in mid-sentence takes one of its surrounding spaces with it, leaving a single space
  // between "so" and "we".
  EXPECT_EQ(words.text, "so we go");
}

TEST(RulesInUse, FirstApplicableSentenceFinalPhraseWins) {
  LanguageRules rules;
  // "right" does not apply (no comma right before it), so the next phrase gets its chance.
  rules.sentence_final = parse_phrase_text("right\nall   right\n");
  // The comma before "all right" goes with the phrase, and the closing full stop stays.
  EXPECT_EQ(clean_with_rules({"Fine, all right.", "en", {}, false}, LanguageKey::En, rules).text,
            "Fine.");
  // Both apply: list order decides, and only one phrase is removed.
  rules.sentence_final = parse_phrase_text("right\nyes right\n");
  EXPECT_EQ(clean_with_rules({"OK, yes, right", "en", {}, false}, LanguageKey::En, rules).text,
            "OK, yes");
  // With the order reversed the longer phrase is tried first. It matches "yes, right" despite the
  // comma between its words, so only "OK" is left.
  rules.sentence_final = parse_phrase_text("yes right\nright\n");
  EXPECT_EQ(clean_with_rules({"OK, yes, right", "en", {}, false}, LanguageKey::En, rules).text,
            "OK");
}

}  // namespace
}  // namespace quendrile::cleanup
