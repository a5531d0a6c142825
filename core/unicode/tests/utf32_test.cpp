/*
 * Checks conversion between UTF-8 and UTF-32, then trimming, splitting and case mapping on UTF-32
 * text. The tables pair an input with its exact output, including what happens to ill-formed bytes
 * and to values that are not scalars. The tests are independent of each other.
 */
#include "core/unicode/utf32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile::unicode {
namespace {

TEST(ToUtf32, ReadsEachIllFormedMaximalSubpartAsOneReplacement) {
  // The number of replacements depends on how far a sequence could still have become valid. F0 9F
  // 98 lacks only its last byte and gives one, while ED cannot be followed by A0, so ED A0 80
  // gives three.
  const std::pair<std::string, std::u32string> cases[] = {
      {"", U""},
      {"abc", U"abc"},
      {"d\xC3\xA9j\xC3\xA0 \xED\x95\x9C \xF0\x9F\x98\x80", U"d\u00E9j\u00E0 \uD55C \U0001F600"},
      {"\xE2\x82"
       "a",
       U"\uFFFDa"},                             // a cut sequence is one U+FFFD
      {"\xF0\x9F\x98", U"\uFFFD"},              // cut at the end
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong: no byte starts a valid sequence
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& [utf8, utf32] : cases) EXPECT_EQ(to_utf32(utf8), utf32) << utf8;
}

TEST(ToUtf8, WritesScalarsAndReplacesEverythingElse) {
  // The second row sits on the encoder's length limits: U+0800 is the first three-byte scalar,
  // U+FFFF the last, and U+10000 the first of four bytes. Surrogates are built from numbers
  // because a character literal cannot name them.
  const std::pair<std::u32string, std::string> cases[] = {
      {U"", ""},
      {U"a\u00E9\u0800\uFFFF\U00010000\U0010FFFF",
       "a\xC3\xA9\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {std::u32string{U'a', char32_t{0xD800}, U'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {std::u32string{char32_t{0xDFFF}}, "\xEF\xBF\xBD"},
      {std::u32string{char32_t{0x110000}}, "\xEF\xBF\xBD"},
  };
  for (const auto& [utf32, utf8] : cases) EXPECT_EQ(to_utf8(utf32), utf8);
}

TEST(ToUtf8, RoundTripsWellFormedText) {
  // Holds sequences of one to four bytes. Only well-formed text can round-trip, since ill-formed
  // bytes come back as U+FFFD.
  const std::string text =
      "plain, \xD0\x9F\xD1\x80\xD0\xB8, \xE4\xB8\xAD\xE6\x96\x87, \xF0\x9F\x98\x80";
  EXPECT_EQ(to_utf8(to_utf32(text)), text);
}

TEST(TrimWhiteSpaceUtf32, TrimsWhiteSpaceCharactersOnly) {
  const std::pair<std::u32string, std::u32string> cases[] = {
      {U"", U""},
      {U" \t\n", U""},
      {U"\u3000a b\u0085", U"a b"},
      {U"\u200Bx\u00A0", U"\u200Bx"},  // ZERO WIDTH SPACE is not White_Space
      {U"\uFFFD ", U"\uFFFD"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed);
}

TEST(SplitAtWhiteSpace, GivesTheRunsBetweenWhiteSpace) {
  using Words = std::vector<std::u32string>;
  // Empty and blank texts give no words at all, not one empty word.
  EXPECT_EQ(split_at_white_space(U""), Words{});
  EXPECT_EQ(split_at_white_space(U" \u3000 "), Words{});
  EXPECT_EQ(split_at_white_space(U"one"), Words{U"one"});
  // The no-break space splits, the two newlines form one gap without an empty word between them,
  // and U+200B stays inside its word.
  EXPECT_EQ(split_at_white_space(U"  um,\u00A0so\n\nwe\u200Bgo "),
            (Words{U"um,", U"so", U"we\u200Bgo"}));
}

TEST(CaseMappingUtf32, FullRootLocaleMappings) {
  EXPECT_EQ(lower_case(U""), U"");
  EXPECT_EQ(lower_case(U"ABC xyz"), U"abc xyz");
  // Only the last sigma takes the final form U+03C2, because it follows a letter and none comes
  // after it. The first becomes U+03C3.
  EXPECT_EQ(lower_case(U"\u03A3\u0391\u03A3"), U"\u03C3\u03B1\u03C2");  // final sigma
  EXPECT_EQ(lower_case(U"\u0130I"), U"i\u0307i");                       // not Turkish
  EXPECT_EQ(lower_case(U"\U00010400"), U"\U00010428");                  // outside the BMP

  EXPECT_EQ(first_of_lower_case(U'A'), U'a');
  EXPECT_EQ(first_of_lower_case(U'\u0130'), U'i');  // full mapping "i\u0307"
  // A sigma taken alone has no letter before it, so the final form does not apply.
  EXPECT_EQ(first_of_lower_case(U'\u03A3'), U'\u03C3');
  EXPECT_EQ(first_of_lower_case(U'\u4E2D'), U'\u4E2D');
  EXPECT_EQ(first_of_lower_case(U'\U00010400'), U'\U00010428');

  EXPECT_EQ(upper_case(U'a'), U"A");
  EXPECT_EQ(upper_case(U'1'), U"1");
  // One character can grow to two, which is why this overload returns a string.
  EXPECT_EQ(upper_case(U'\u00DF'), U"SS");
  EXPECT_EQ(upper_case(U'\u00E9'), U"\u00C9");
  EXPECT_EQ(upper_case(U'i'), U"I");  // never the Turkish dotted capital
}

}  // namespace
}  // namespace quendrile::unicode
