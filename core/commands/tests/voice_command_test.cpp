/*
 * Tests the path from an utterance to a decision in three layers: `normalize` gives the form used
 * for comparison, `is_scratch_phrase` looks that form up among the phrases of a language, and
 * `classify` decides whether to run, refuse or dictate. Each layer has its own test, so a failure
 * in the first often explains those after it.
 */
#include "core/commands/voice_command.h"

#include <gtest/gtest.h>

namespace quendrile::commands {
namespace {

// Trimming and the removal of marks work at the ends, so the two inner spaces stay. The closing
// "!" goes, but the opening "¡" is not among the trailing marks and remains.
TEST(Normalize, KeepsInnerWhiteSpaceAndLeadingMarks) {
  EXPECT_EQ(normalize("  Scratch  That. "), "scratch  that");
  EXPECT_EQ(normalize("¡Borra eso!"), "¡borra eso");
}

TEST(IsScratchPhrase, DependsOnPrimaryLanguageCode) {
  struct Case {
    const char* text;
    const char* lang;
    bool expected;
  };
  // A region after "-" or "_" is ignored, so "en_GB" uses the English phrases. "fr" and "eng"
  // count as unknown and match against all languages, whereas a known code restricts the search:
  // the Chinese phrase fails under "ja". Text that normalizes to nothing, such as "...", matches
  // no phrase even then.
  const Case cases[] = {
      {"scratch that", "en", true},
      {"Scrap that.", "en", true},
      {"scratch that", "ko", false},
      {"scratch that", "en-US", true},
      {"scratch that", "en_GB", true},
      {"scratch that", "EN", true},  // unknown code: every language's phrases
      {"scratch that", "auto", true},
      {"scratch that", "", true},
      {"scratch that", "eng", true},
      {"scratch that", "fr", true},
      {"borra eso", "en", false},
      {"Borra eso.", "es", true},
      {"olvida eso", "es-MX", true},
      {"방금 거 취소", "ko", true},
      {"방금 말한 거 지워", "ko-KR", true},
      {"今のなし！", "ja", true},
      {"今のを取り消して", "ja", true},
      {"刚才那句不要", "zh", true},
      {"取消刚才那句。", "zh-Hans", true},
      {"取消刚才那句", "ja", false},
      {"", "en", false},
      {"   ", "", false},
      {"...", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_scratch_phrase(c.text, c.lang), c.expected) << c.text << " / " << c.lang;
  }
}

TEST(Classify, RoutesWholeUtteranceCommandsOnly) {
  using enum AppCategory;
  struct Case {
    const char* text;
    const char* lang;
    bool verbatim;
    AppCategory category;
    bool undoable;
    Route expected;
  };
  // `undoable` matters once a phrase has matched: it chooses between run and refuse, and an empty
  // text is dictated even when nothing can be undone. Verbatim mode and the code and terminal
  // categories dictate the phrase itself. The whole utterance must match, so an extra word, a
  // doubled inner space or a closing U+2026, which is not a stripped mark, makes it ordinary text.
  const Case cases[] = {
      {"Scratch that.", "en", false, other, true, Route::run},
      {"Scratch that.", "en", false, other, false, Route::refuse},
      {"  SCRATCH THAT?! ", "en", false, chat, true, Route::run},
      {"scratch that please", "en", false, other, true, Route::dictate},
      {"please scratch that", "en", false, other, true, Route::dictate},
      {"scratch  that", "en", false, other, true, Route::dictate},
      {"scratch that\u2026", "en", false, other, true, Route::dictate},
      {"¡Borra eso!", "es", false, other, true, Route::dictate},
      {"Borra eso.", "es", false, writing, true, Route::run},
      {"scratch that", "ko", false, other, true, Route::dictate},
      {"取消刚才那句。", "zh-Hans", false, other, true, Route::run},
      {"今のなし！", "ja", false, other, false, Route::refuse},
      {"scratch that", "en", false, code, true, Route::dictate},
      {"scratch that", "en", false, terminal, true, Route::dictate},
      {"scratch that", "en", true, other, true, Route::dictate},
      {"", "en", false, other, true, Route::dictate},
      {" \t ", "en", false, other, false, Route::dictate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify(c.text, c.lang, c.verbatim, c.category, c.undoable), c.expected)
        << c.text << " / " << c.lang;
  }
}

}  // namespace
}  // namespace quendrile::commands
