#include "core/commands/text_form.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::text {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceOnBothSides) {
  EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
  // NO-BREAK SPACE, IDEOGRAPHIC SPACE, NEXT LINE, NARROW NO-BREAK SPACE.
  EXPECT_EQ(trim_white_space("\u00A0\u3000x\u0085\u202F"), "x");
  EXPECT_EQ(trim_white_space(" \u2028 "), "");
  // ZERO WIDTH SPACE is not White_Space.
  EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx");
}

TEST(TrimWhiteSpace, StopsAtMalformedBytes) {
  const std::string text = std::string(" \xFF") + " ";
  EXPECT_EQ(trim_white_space(text), "\xFF");
  EXPECT_EQ(trim_white_space(std::string("\xE2\x82 ")), std::string("\xE2\x82"));
}

TEST(ScalarCount, CountsScalarsAndMalformedBytes) {
  EXPECT_EQ(scalar_count(""), 0u);
  EXPECT_EQ(scalar_count("abc"), 3u);
  EXPECT_EQ(scalar_count("한국어"), 3u);
  EXPECT_EQ(scalar_count("😀"), 1u);
  EXPECT_EQ(scalar_count(std::string("a\xC3")), 2u);
  EXPECT_EQ(scalar_count(std::string("\xED\xA0\x80")), 3u);  // encoded surrogate: malformed
}

TEST(LowerCase, UsesFullMappingWithFinalSigma) {
  EXPECT_EQ(lower_case("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(lower_case("İ"), "i\u0307");  // full mapping, not the Turkish locale
  EXPECT_EQ(lower_case("ABC déF"), "abc déf");
}

TEST(ComparisonForm, TrimsStripsTrailingMarksAndLowerCases) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"  SCRATCH THAT?! ", "scratch that"},
      {"My Signature.", "my signature"},
      {"hi .", "hi"},
      {"...", ""},
      {"¡Borra eso!", "¡borra eso"},
      {"scratch that…", "scratch that…"},
      {"wait:", "wait:"},
      {"今のなし！", "今のなし"},
      {"取消刚才那句。、，？", "取消刚才那句"},
      {"a  b", "a  b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(comparison_form(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace quendrile::text
