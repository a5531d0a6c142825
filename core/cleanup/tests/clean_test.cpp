/*
 * Checks clean() from the outside with tables of cases, grouped by the kind of change they
 * exercise. A CleanCase holds the request and the expected outcome, a parameterised suite feeds it
 * to expect_clean, and that compares the text, the names of the applied rules and the rejected
 * lines. The requests carry no rule lists, so the expectations depend on the words the library
 * itself supplies, and an edit to those words can change a result here. Two plain tests at the end
 * cover the language tags written without spaces and the codes and names of AppliedRule.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/cleanup/cleanup.h"

namespace quendrile::cleanup {
namespace {

// One request to clean() with its expected result. The tables fill it by position, so moving a
// field changes the meaning of the rows.
struct CleanCase {
  // Becomes part of the test's name, so it must be unique within its suite and made of letters,
  // digits and underscores only.
  const char* name;
  std::string raw;
  std::string lang;
  std::string expected;
  // Compared in order, so a row lists the names in the sequence in which clean() reports them.
  std::vector<std::string> applied;
  // Removed lines as clean() reports them, without the white space around them. The default lets a
  // row that expects none stop early.
  std::vector<std::string> rejected = {};
  std::vector<Replacement> replacements = {};
  // Comes last, so a row that sets it also has to spell out the rejected lines and the
  // replacements, even when both are empty.
  bool verbatim = false;
};

// GoogleTest finds this overload through the namespace of CleanCase and shows the case name in its
// messages, in place of a dump of the object's bytes.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

// Comparing names rather than enum values makes a failure readable, and the order of the rules is
// kept.
std::vector<std::string> names_of(const std::vector<AppliedRule>& applied) {
  std::vector<std::string> names;
  for (AppliedRule rule : applied) names.emplace_back(names::of(rule));
  return names;
}

void expect_clean(const CleanCase& c) {
  // The request is filled by position as well: text, language tag, replacements, verbatim flag.
  const CleanupResult result = clean({c.raw, c.lang, c.replacements, c.verbatim});
  // EXPECT rather than ASSERT lets all three comparisons run, so one failing case shows every
  // difference at once.
  EXPECT_EQ(result.text, c.expected);
  EXPECT_EQ(names_of(result.applied), c.applied);
  EXPECT_EQ(result.rejected, c.rejected);
}

// Gives readable names such as Cases/ArtefactLines.Clean/BlankAudioAlone in place of a running
// number.
std::string case_name(const ::testing::TestParamInfo<CleanCase>& info) { return info.param.name; }

// --- Artefact lines --------------------------------------------------------------------------

class ArtefactLines : public ::testing::TestWithParam<CleanCase> {};
// The fixture is empty and only separates the suites. That lets a case name such as Korean appear
// in several tables and lets a filter pick one group.
TEST_P(ArtefactLines, Clean) { expect_clean(GetParam()); }

// A line goes only when it consists of known annotations and nothing else: "(applause) [laughter]"
// is rejected as one line, while "[Music] (applause) yes" stays because speech follows. The
// brackets have to match, and the Japanese case keeps the full-width pair. A removed line shows up
// among the rejected lines and not as an applied rule. In EmptyLinesAreKept the removal brings two
// empty lines together; they shrink to one, yet WS is not reported, because the raw text had no
// surplus white space of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArtefactLines,
    ::testing::Values(
        CleanCase{"BlankAudioAlone", "[BLANK_AUDIO]", "en", "", {}, {"[BLANK_AUDIO]"}},
        CleanCase{"ParenthesisedMusic", "(Music)", "en", "", {}, {"(Music)"}},
        CleanCase{"NoteSignPair", "♪ music ♪", "en", "", {}, {"♪ music ♪"}},
        CleanCase{"BracesAndInnerSpaces", "{ Applause }", "en", "", {}, {"{ Applause }"}},
        CleanCase{
            "SeveralAnnotations", "(applause) [laughter]", "en", "", {}, {"(applause) [laughter]"}},
        CleanCase{
            "LineBetweenSpeech", "hello\n(Music)\nworld", "en", "hello\nworld", {}, {"(Music)"}},
        CleanCase{"TrimmedLineIsRejected",
                  "hi\n  [Music]  \nthere",
                  "en",
                  "hi\nthere",
                  {"WS"},
                  {"[Music]"}},
        CleanCase{
            "AnnotationBeforeSpeechKept", "(Music) welcome back", "en", "(Music) welcome back", {}},
        CleanCase{"BareWordKept", "music", "en", "music", {}},
        CleanCase{"UnclosedBracketKept", "[Music", "en", "[Music", {}},
        CleanCase{"MismatchedCloserKept", "(Music]", "en", "(Music]", {}},
        CleanCase{"UnknownAnnotationKept", "[door slams]", "en", "[door slams]", {}},
        CleanCase{"SpeechAfterSecondAnnotationKept",
                  "[Music] (applause) yes",
                  "en",
                  "[Music] (applause) yes",
                  {}},
        CleanCase{"MultiWordEntry",
                  "(speaking in foreign language)",
                  "en",
                  "",
                  {},
                  {"(speaking in foreign language)"}},
        CleanCase{
            "OtherLanguageUsesEnglishList", "[Music]\nbonjour", "fr", "bonjour", {}, {"[Music]"}},
        CleanCase{"EnglishListNotUsedForJapanese",
                  "[Music]\nこんにちは",
                  "ja",
                  "[Music]\nこんにちは",
                  {}},
        CleanCase{"Korean", "(박수)\n안녕하세요", "ko", "안녕하세요", {}, {"(박수)"}},
        CleanCase{"Spanish", "[Música]\nhola", "es", "hola", {}, {"[Música]"}},
        CleanCase{"SpanishSubtitleCredit",
                  "hola\n(Subtítulos realizados por la comunidad de Amara.org)",
                  "es",
                  "hola",
                  {},
                  {"(Subtítulos realizados por la comunidad de Amara.org)"}},
        CleanCase{"Japanese", "（拍手）\n[拍手]\n今日は", "ja", "（拍手）\n今日は", {}, {"[拍手]"}},
        CleanCase{"Chinese", "[音乐]\n你好", "zh", "你好", {}, {"[音乐]"}},
        CleanCase{"EmptyLinesAreKept", "a\n\n[Music]\n\nb", "en", "a\n\nb", {}, {"[Music]"}},
        CleanCase{"EmptyRaw", "", "en", "", {}}),
    case_name);

// --- Subtitle phrases ------------------------------------------------------------------------

class SubtitleLines : public ::testing::TestWithParam<CleanCase> {};
TEST_P(SubtitleLines, Clean) { expect_clean(GetParam()); }

// A subtitle phrase is removed only when another line remains as speech, so a text made of such
// phrases alone comes back whole. Artefact lines are gone before that decision: in "[音乐]\n谢谢观看"
// the phrase is then the only line left and stays. The phrase must fill the whole line, apart from
// white space around it. Rejected phrases are expected from the last line to the first, which is
// why RejectedLastLineFirst lists the closing line ahead of the opening one. The tag "JA" is not
// the key "ja", so it brings no subtitle list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubtitleLines,
    ::testing::Values(
        CleanCase{"OnlyPhraseIsKept",
                  "ご視聴ありがとうございました",
                  "ja",
                  "ご視聴ありがとうございました",
                  {}},
        CleanCase{"PhraseAfterSpeechRemoved",
                  "今日は晴れです\nご視聴ありがとうございました",
                  "ja",
                  "今日は晴れです",
                  {},
                  {"ご視聴ありがとうございました"}},
        CleanCase{"TrimmedPhraseMatches",
                  "今日は晴れです\n  ご視聴ありがとうございました  ",
                  "ja-JP",
                  "今日は晴れです",
                  {"WS"},
                  {"ご視聴ありがとうございました"}},
        CleanCase{"RejectedLastLineFirst",
                  "チャンネル登録お願いします\n本文\nご視聴ありがとうございました",
                  "ja",
                  "本文",
                  {},
                  {"ご視聴ありがとうございました", "チャンネル登録お願いします"}},
        CleanCase{"AllPhrasesKept",
                  "谢谢观看\n\n请订阅我们的频道",
                  "zh",
                  "谢谢观看\n\n请订阅我们的频道",
                  {}},
        CleanCase{"ChinesePromotion",
                  "今天天气很好\n请不吝点赞 订阅 转发 打赏支持明镜与点点栏目",
                  "zh_CN",
                  "今天天气很好",
                  {},
                  {"请不吝点赞 订阅 转发 打赏支持明镜与点点栏目"}},
        CleanCase{"ChineseCreditIgnoresCase",
                  "你好\n字幕由amara.org社区提供",
                  "zh",
                  "你好",
                  {},
                  {"字幕由amara.org社区提供"}},
        CleanCase{
            "ArtefactsDoNotCountAsSpeech", "[音乐]\n谢谢观看", "zh", "谢谢观看", {}, {"[音乐]"}},
        CleanCase{"PhraseInsideLineKept",
                  "皆さんご視聴ありがとうございました",
                  "ja",
                  "皆さんご視聴ありがとうございました",
                  {}},
        CleanCase{"NoSubtitleRuleForUppercaseKey",
                  "hello\nご視聴ありがとうございました",
                  "JA",
                  "hello\nご視聴ありがとうございました",
                  {}},
        CleanCase{"NoSubtitleRuleForEnglish", "hello\n谢谢观看", "en", "hello\n谢谢观看", {}}),
    case_name);

// --- Dictionary ------------------------------------------------------------------------------

class Dictionary : public ::testing::TestWithParam<CleanCase> {};
TEST_P(Dictionary, Clean) { expect_clean(GetParam()); }

// Matching ignores case and, where words are spaced, needs a word boundary on both sides: "(teh)."
// changes, "tehran" and "pteh" do not. The longest source text wins wherever it stands in the
// request, so "new york" beats "new"; equal lengths fall back to request order. Inserted text is
// not searched again, so with a to b and b to c the text "a" ends as "b". Japanese and Chinese
// have no boundaries, and there a source of one character is ignored, so 東 leaves 東京都 alone while
// 東京 matches inside it. The last row shows that fillers are removed after the dictionary has run.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dictionary,
    ::testing::Values(
        CleanCase{"IgnoresCaseKeepsTo", "Teh cat", "en", "the cat", {"DICT"}, {}, {{"teh", "the"}}},
        CleanCase{"WordBoundaryAfter", "tehran", "en", "tehran", {}, {}, {{"teh", "the"}}},
        CleanCase{"WordBoundaryBefore", "pteh", "en", "pteh", {}, {}, {{"teh", "the"}}},
        CleanCase{
            "PunctuationIsABoundary", "(teh).", "en", "(the).", {"DICT"}, {}, {{"teh", "the"}}},
        CleanCase{
            "EveryOccurrence", "teh and TEH", "en", "the and the", {"DICT"}, {}, {{"teh", "the"}}},
        CleanCase{"LongestFromWins",
                  "new york",
                  "en",
                  "New York City",
                  {"DICT"},
                  {},
                  {{"york", "Yorkshire"}, {"new york", "New York City"}}},
        CleanCase{"LongerFromWinsOverEarlierPrefix",
                  "new york",
                  "en",
                  "New York City",
                  {"DICT"},
                  {},
                  {{"new", "NEW"}, {"new york", "New York City"}}},
        CleanCase{"EqualLengthsKeepRequestOrder",
                  "abc",
                  "en",
                  "first",
                  {"DICT"},
                  {},
                  {{"abc", "first"}, {"ABC", "second"}}},
        CleanCase{"OutputNotRescanned", "a", "en", "b", {"DICT"}, {}, {{"a", "b"}, {"b", "c"}}},
        CleanCase{"MultiWordFrom",
                  "meet at open ai today",
                  "en",
                  "meet at OpenAI today",
                  {"DICT"},
                  {},
                  {{"open ai", "OpenAI"}}},
        CleanCase{
            "NonAsciiCaseFolding", "ÉCOLE", "en", "école", {"DICT"}, {}, {{"école", "école"}}},
        CleanCase{"EmptyFromIgnored", "cat", "en", "cat", {}, {}, {{"", "x"}}},
        CleanCase{"MayEmptyTheText", "hello", "en", "", {"DICT"}, {}, {{"hello", ""}}},
        CleanCase{"JapaneseOneCharacterIgnored", "東京都", "ja", "東京都", {}, {}, {{"東", "西"}}},
        CleanCase{"JapaneseMatchesInsideWords",
                  "東京都に行く",
                  "ja",
                  "トウキョウ都に行く",
                  {"DICT"},
                  {},
                  {{"東京", "トウキョウ"}}},
        CleanCase{"ChineseNoWordBoundary",
                  "我用微信聊天",
                  "zh",
                  "我用WeChat聊天",
                  {"DICT"},
                  {},
                  {{"微信", "WeChat"}}},
        CleanCase{"AppliedAfterArtefactLines",
                  "[Music]\nteh end",
                  "en",
                  "the end",
                  {"DICT"},
                  {"[Music]"},
                  {{"teh", "the"}}},
        CleanCase{"FillerIntroducedByDictionaryIsRemoved",
                  "well x today",
                  "en",
                  "well today",
                  {"DICT", "FILLER"},
                  {},
                  {{"x", "um"}}}),
    case_name);

// --- Verbatim --------------------------------------------------------------------------------

class Verbatim : public ::testing::TestWithParam<CleanCase> {};
TEST_P(Verbatim, Clean) { expect_clean(GetParam()); }

// Verbatim keeps what the speaker said: fillers, doubled words and closing tags stay. Artefact
// lines, subtitle phrases, dictionary pairs and surplus white space are still handled, so "teh
// cat, you know" loses its second space and its misspelling but not its tag. KeepsTabs has a
// counterpart among the white space cases, where the same "a\tb" without the flag comes out with a
// space.
INSTANTIATE_TEST_SUITE_P(
    Cases, Verbatim,
    ::testing::Values(CleanCase{"KeepsFillersNormalisesSpace",
                                "um hello  world",
                                "en",
                                "um hello world",
                                {"WS"},
                                {},
                                {},
                                true},
                      CleanCase{"StillRemovesArtefacts",
                                "[Music]\nthe the cat",
                                "en",
                                "the the cat",
                                {},
                                {"[Music]"},
                                {},
                                true},
                      CleanCase{"StillAppliesDictionary",
                                "teh  cat, you know",
                                "en",
                                "the cat, you know",
                                {"DICT", "WS"},
                                {},
                                {{"teh", "the"}},
                                true},
                      CleanCase{"StillRemovesSubtitles",
                                "えーと今日は\nご視聴ありがとうございました",
                                "ja",
                                "えーと今日は",
                                {},
                                {"ご視聴ありがとうございました"},
                                {},
                                true},
                      CleanCase{"KeepsTabs", "a\tb", "en", "a\tb", {}, {}, {}, true}),
    case_name);

// --- Fillers ---------------------------------------------------------------------------------

class Fillers : public ::testing::TestWithParam<CleanCase> {};
TEST_P(Fillers, Clean) { expect_clean(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Fillers,
    ::testing::Values(
        CleanCase{"LeadingLowercase", "um, so we start now", "en", "so we start now", {"FILLER"}},
        CleanCase{
            "LeadingCapitalRepaired", "Um, so we start now", "en", "So we start now", {"FILLER"}},
        CleanCase{
            "CapitalRepairKeepsMixedCase", "Um, iPhone sales", "en", "iPhone sales", {"FILLER"}},
        CleanCase{"NoCapitalRepairWhenIncomingLower", "uh, Bob said", "en", "Bob said", {"FILLER"}},
        CleanCase{"CommaRepair", "I, um, think so", "en", "I think so", {"FILLER"}},
        CleanCase{"NoCommaRepairWithoutComma", "I, um think so", "en", "I, think so", {"FILLER"}},
        CleanCase{"NoCommaRepairOnBareComma", "yes , um, fine", "en", "yes , fine", {"FILLER"}},
        CleanCase{"FillerOnlyLineKept", "Um", "en", "Um", {}},
        CleanCase{"FillersOnlyLineKept", "um uh", "en", "um uh", {}},
        CleanCase{"AllCapsKept", "We met UM today", "en", "We met UM today", {}},
        CleanCase{"CapitalisedInsideLineKept", "We met Um today", "en", "We met Um today", {}},
        CleanCase{"HmmFirst", "Hmm, okay", "en", "Okay", {"FILLER"}},
        CleanCase{"SeveralInsideLine", "so uh we umm go", "en", "so we go", {"FILLER"}},
        CleanCase{"PunctuationAroundCore", "well... uh... yes", "en", "well... yes", {"FILLER"}},
        CleanCase{"OtherLanguageUsesEnglish", "uh bonjour", "fr", "bonjour", {"FILLER"}},
        CleanCase{"ContextWordsKept",
                  "like, so, you know what I mean",
                  "en",
                  "like, so, you know what I mean",
                  {}},
        CleanCase{"PerLineDecision", "um\nuh, hello", "en", "um\nhello", {"FILLER"}},
        CleanCase{"Korean", "음 오늘 회의는 으음 세 시", "ko", "오늘 회의는 세 시", {"FILLER"}},
        CleanCase{"KoreanOrdinaryWordsKept", "어 그 사람", "ko", "어 그 사람", {}},
        CleanCase{"Spanish", "Eh, creo que sí", "es", "Creo que sí", {"FILLER"}},
        CleanCase{"SpanishAccentedFiller", "bien ajá claro", "es", "bien claro", {"FILLER"}},
        CleanCase{"SpanishLiveWordsKept",
                  "pues no lo sé, este documento",
                  "es",
                  "pues no lo sé, este documento",
                  {}},
        CleanCase{"Japanese", "えーと、今日は晴れ", "ja", "今日は晴れ", {"FILLER"}},
        CleanCase{"JapaneseAloneKept", "えーと", "ja", "えーと", {}},
        CleanCase{"JapaneseOnlySeparatorsLeftKept", "えーと、", "ja", "えーと、", {}},
        CleanCase{"JapaneseLongestFirst", "えーっと明日", "ja", "明日", {"FILLER"}},
        CleanCase{"JapaneseEveryOccurrence",
                  "うーん、それは、あのー、難しい",
                  "ja",
                  "それは、、難しい",
                  {"FILLER"}},
        CleanCase{
            "JapaneseDemonstrativeKept", "あの人はまあまあです", "ja", "あの人はまあまあです", {}},
        CleanCase{"Chinese", "嗯，我觉得呃可以", "zh-Hans", "我觉得可以", {"FILLER"}},
        CleanCase{"ChineseDemonstrativeKept", "那个人就是老师", "zh", "那个人就是老师", {}},
        CleanCase{"UppercaseJapaneseKeyUsesWordPath", "um えーと", "JA", "えーと", {"FILLER"}}),
    case_name);

// --- Doubled words and sentence-final phrases ------------------------------------------------

class DoublesAndTags : public ::testing::TestWithParam<CleanCase> {};
TEST_P(DoublesAndTags, Clean) { expect_clean(GetParam()); }

// Exactly two equal words collapse; three in a row stay. Case and punctuation count in the
// comparison, so "to, to," collapses and "the, the" does not. Fillers go first, which is how "the
// um the cat" becomes a double. A closing tag needs a comma before it and the end of the line
// after it; the comma goes with the tag and the final marks stay, so "Ready, you know?!" gives
// "Ready?!". Tags are reported as FILLER too. In AllFlagsInOrder "teh" becomes "the" and then
// doubles the next word, and FILLER appears once although both "um" and the tag are removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoublesAndTags,
    ::testing::Values(
        CleanCase{"DoubleCollapsed", "the the cat", "en", "the cat", {"REPEAT"}},
        CleanCase{"TripleKept", "the the the cat", "en", "the the the cat", {}},
        CleanCase{"WordNotInSetKept", "dog dog", "en", "dog dog", {}},
        CleanCase{"CaseMustMatch", "The the cat", "en", "The the cat", {}},
        CleanCase{"PunctuationMustMatch", "the, the cat", "en", "the, the cat", {}},
        CleanCase{"SameWordWithPunctuationCollapses",
                  "I think, to, to, go",
                  "en",
                  "I think, to, go",
                  {"REPEAT"}},
        CleanCase{"OtherLanguageUsesEnglishSet", "it is is fine", "de", "it is fine", {"REPEAT"}},
        CleanCase{"SpanishNoSet", "el el perro", "es", "el el perro", {}},
        CleanCase{"Korean", "그 그 사람이 저 저 왔어요", "ko", "그 사람이 저 왔어요", {"REPEAT"}},
        CleanCase{"KoreanOtherWordsKept", "사람 사람", "ko", "사람 사람", {}},
        CleanCase{
            "DoubleAfterFillerRemoval", "the um the cat", "en", "the cat", {"FILLER", "REPEAT"}},
        CleanCase{"TagRemoved", "It works, you know.", "en", "It works.", {"FILLER"}},
        CleanCase{"TagNeedsComma", "It works you know.", "en", "It works you know.", {}},
        CleanCase{"TagAloneKept", "You know.", "en", "You know.", {}},
        CleanCase{"TagMustEndLine", "you know what I mean", "en", "you know what I mean", {}},
        CleanCase{"TagWithoutCommaAtEnd", "I like you know", "en", "I like you know", {}},
        CleanCase{"TagKeepsQuestionMarks", "Ready, you know?!", "en", "Ready?!", {"FILLER"}},
        CleanCase{"TagRemovedPerLine",
                  "Fine, you know\nGood, you know.",
                  "en",
                  "Fine\nGood.",
                  {"FILLER"}},
        CleanCase{
            "NoTagForOtherLanguage", "C'est bon, you know.", "fr", "C'est bon, you know.", {}},
        CleanCase{"SpanishTag", "Sí, sabes.", "es", "Sí.", {"FILLER"}},
        CleanCase{"SpanishTwoWordTag", "Es así, me entiendes", "es", "Es así", {"FILLER"}},
        CleanCase{"SpanishQuestionKept", "¿sabes qué pasó?", "es", "¿sabes qué pasó?", {}},
        CleanCase{"AllFlagsInOrder",
                  "um  teh the end, you know",
                  "en",
                  "the end",
                  {"DICT", "FILLER", "REPEAT", "WS"},
                  {},
                  {{"teh", "the"}}}),
    case_name);

// --- White space and language keys ----------------------------------------------------------

class WhitespaceAndKeys : public ::testing::TestWithParam<CleanCase> {};
TEST_P(WhitespaceAndKeys, Clean) { expect_clean(GetParam()); }

// WS stands for surplus white space in the raw text, not for every space that changes. A tab
// turned into a space is not reported, nor is the gap that a removed filler leaves between its two
// spaces. The tag "eng" is not the key "en": the shared English doubles still collapse, but the
// closing tag stays because Other has no list of them. The byte 0xFF cannot occur in UTF-8, so it
// comes back as U+FFFD, encoded as EF BF BD, with no rule reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhitespaceAndKeys,
    ::testing::Values(
        CleanCase{"BlankLinesShrink", "a\n\n\n\nb", "en", "a\n\nb", {"WS"}},
        CleanCase{"LeadingTrailingBlankLines", "\n\nhello\n\n", "en", "hello", {"WS"}},
        CleanCase{"CleanTextNotFlagged", "hello world", "en", "hello world", {}},
        CleanCase{"WordPathTurnsTabsIntoSpacesUnreported", "a\tb", "en", "a b", {}},
        CleanCase{
            "LeftoverSpaceNotReported", "今日は えーと 晴れ", "ja", "今日は 晴れ", {"FILLER"}},
        CleanCase{"WhitespaceOnlyRaw", "  \n ", "en", "", {"WS"}},
        CleanCase{"JapaneseLineSpacesKept", "今日は 晴れ", "ja", "今日は 晴れ", {}},
        CleanCase{"RegionSubtagSelectsRules", "uh, hi", "en-US", "hi", {"FILLER"}},
        CleanCase{"ThreeLetterKeyIsOther",
                  "the the cat, you know",
                  "eng",
                  "the cat, you know",
                  {"REPEAT"}},
        CleanCase{"InvalidUtf8BecomesReplacement", "ok \xff", "en", "ok \xEF\xBF\xBD", {}}),
    case_name);

// The answer depends only on the part of the tag before the first '-' or '_'.
TEST(ScriptioContinua, OnlyJapaneseAndChineseKeys) {
  for (const char* tag : {"ja", "zh", "ja-JP", "zh_Hans", "zh-Hant-TW"}) {
    // Streaming the tag names the failing one, since the loop shares a single line of code.
    EXPECT_TRUE(is_scriptio_continua(tag)) << tag;
  }
  // The near misses are an empty key in "" and "-ja", wrong case in "JA", keys that are too long,
  // too short or different, and "es_ja", where only the first part counts.
  for (const char* tag : {"", "en", "ko", "JA", "jap", "jp", "z", "-ja", "es_ja"}) {
    EXPECT_FALSE(is_scriptio_continua(tag)) << tag;
  }
  // An empty remainder after the separator does not matter, because the key is already complete.
  EXPECT_TRUE(is_scriptio_continua("zh-"));
}

TEST(AppliedRuleName, NamesEveryCode) {
  // The rows stand in the order of the enum's numeric values, because the loop compares the row
  // index with the code.
  const std::vector<std::pair<AppliedRule, std::string>> names = {
      {AppliedRule::Ws, "WS"},
      {AppliedRule::Filler, "FILLER"},
      {AppliedRule::Repeat, "REPEAT"},
      {AppliedRule::Restart, "RESTART"},
      {AppliedRule::Correct, "CORRECT"},
      {AppliedRule::Punct, "PUNCT"},
      {AppliedRule::KoSpacing, "KO_SPACING"},
      {AppliedRule::Num, "NUM"},
      {AppliedRule::Recover, "RECOVER"},
      {AppliedRule::Dict, "DICT"}};
  // The loop covers just the rows above, so a new code needs its own row to be checked.
  for (size_t code = 0; code < names.size(); ++code) {
    // Pins the numbers as well as the names: Ws has to stay 0 and Dict 9, so inserting a code in
    // the middle of the enum fails here.
    EXPECT_EQ(static_cast<size_t>(names[code].first), code);
    EXPECT_EQ(names::of(names[code].first), names[code].second);
  }
}

}  // namespace
}  // namespace quendrile::cleanup
