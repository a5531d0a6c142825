/*
 * Runs one table of inputs through the whitespace normaliser and its checker. Each row is used
 * twice: for the exact output, and for whether the checker agrees that the input needed no change.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cleanup/cleanup.h"
#include "core/cleanup/src/steps.h"
#include "core/unicode/utf32.h"

namespace quendrile::cleanup {
namespace {

struct WhitespaceCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and free of
  // spaces and punctuation.
  const char* name;
  std::string input;
  std::string expected;
};

class NormalizeWhitespace : public ::testing::TestWithParam<WhitespaceCase> {};

TEST_P(NormalizeWhitespace, GivesExpectedText) {
  EXPECT_EQ(normalize_whitespace(GetParam().input), GetParam().expected);
  // The expected verdict is derived from the row: "hello world" maps to itself and must be
  // accepted, "hello   world" does not and must be refused.
  EXPECT_EQ(is_whitespace_normalized(unicode::to_utf32(GetParam().input)),
            GetParam().input == GetParam().expected);
}

// A run inside a line shrinks to its first character, so "a\t  b" keeps the tab. Whitespace at
// line edges goes, including "\r", and several blank lines become one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeWhitespace,
    ::testing::Values(WhitespaceCase{"Empty", "", ""},
                      WhitespaceCase{"Unchanged", "hello world", "hello world"},
                      WhitespaceCase{"SpacesCollapse", "hello   world", "hello world"},
                      WhitespaceCase{"RunKeepsItsFirstCharacter", "a\t  b", "a\tb"},
                      WhitespaceCase{"SingleNoBreakSpaceStays", "a\u00a0b", "a\u00a0b"},
                      WhitespaceCase{"IdeographicSpaceRun", "a\u3000\u3000b", "a\u3000b"},
                      WhitespaceCase{"LinesTrimmed", "  a  \n\t b \t", "a\nb"},
                      WhitespaceCase{"BlankLinesShrinkToOne", "a\n\n\n\nb", "a\n\nb"},
                      WhitespaceCase{"OneBlankLineStays", "a\n\nb", "a\n\nb"},
                      WhitespaceCase{"WhitespaceOnlyLinesAreBlank", "a\n  \n\t\n \nb", "a\n\nb"},
                      WhitespaceCase{"LeadingAndTrailingBlankLinesGo", "\n\n  \na\nb\n\n\n",
                                     "a\nb"},
                      WhitespaceCase{"CarriageReturnsTrimmed", "a\r\nb\r\n", "a\nb"},
                      WhitespaceCase{"OnlyWhitespace", " \n\t\n\u3000 ", ""},
                      WhitespaceCase{"NormalisedPrefixThenMore", "a\nb\n", "a\nb"},
                      WhitespaceCase{"TwoBlankLinesBetweenLinesShrink", "a\n\n\nb", "a\n\nb"},
                      WhitespaceCase{"LineSeparatorIsInlineSpace", "a\u2028\u2028b", "a\u2028b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrile::cleanup
