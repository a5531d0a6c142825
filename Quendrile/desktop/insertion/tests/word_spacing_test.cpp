/*
 * Checks the rule for the space in front of a dictated text on pairs of texts, each with the
 * answer expected for the place where the two meet.
 */
#include "Quendrile/desktop/insertion/word_spacing.h"

#include <gtest/gtest.h>

namespace quendrile::desktop {
namespace {

TEST(WordSpacing, ASpaceSetsADictationApartFromAWordOrSentenceBeforeIt) {
  struct Case {
    const char* before;
    const char* text;
    bool space;
  };
  // Rows that need a space come first. Accented, Cyrillic and Korean letters and typographic
  // quotes put a character of several bytes at the join, so a check that looked at single bytes
  // would fail on them.
  const Case cases[] = {
      {"the quick brown fox", "the lazy dog", true},
      {"fox", "The", true},
      {"Done.", "Next", true},
      {"Really?", "yes", true},
      {"Wait!", "no", true},
      {"first,", "second", true},
      {"as follows:", "one", true},
      {"and so\u2026", "on", true},
      {"(aside)", "then", true},
      {"\u201Cquoted\u201D", "after", true},
      {"room 101", "please", true},
      {"caf\u00E9", "au lait", true},
      {"\u0416", "\u0416", true},
      {"\uC548\uB155", "\uD558\uC138\uC694", true},  // Korean: words are spaced
      {"word", "\u201Cquote\u201D", true},
      {"word", "(aside)", true},
      {"", "start of the field", false},
      {"ends in a space ", "next", false},
      {"ends in a line\n", "next", false},
      {"open (", "aside", false},
      {"a hyphen-", "ated", false},
      {"word", ", and", false},
      {"word", ".", false},
      {"word", " leading space", false},
      {"\u5B57", "\u5B57", false},        // Chinese after Chinese
      {"\u6587\u3002", "\u65B0", false},  // after a full stop of Chinese
      {"word", "\u65E5\u672C", false},    // Japanese after a Latin word
      {"\u3042", "abc", false},
  };
  for (const Case& c : cases) {
    // The rows carry no names, so a failure prints both texts.
    EXPECT_EQ(needsSpaceBetween(c.before, c.text), c.space)
        << "before \"" << c.before << "\", text \"" << c.text << "\"";
  }
}

// The table holds the opposite case, nothing before the text.
TEST(WordSpacing, AnEmptyTextNeedsNoSpace) { EXPECT_FALSE(needsSpaceBetween("word", "")); }

}  // namespace
}  // namespace quendrile::desktop
