/*
 * Checks the Unicode property predicates, using ICU's answers as the reference for ASCII and
 * hand-written tables elsewhere. ASCII and White_Space are covered by exhaustive loops, while the
 * other properties are sampled with characters on which two similar properties give different
 * answers. The tests share no state, and failure messages print the code point as a number because
 * many of these characters are invisible or not valid characters at all.
 */
#include "core/unicode/properties.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <set>
#include <utility>

namespace quendrile::unicode {
namespace {

// The ASCII answers are written out by hand; they must be what ICU's tables say.
TEST(Properties, AsciiShortCutsMatchIcu) {
  for (char32_t c = 0; c < 0x80; ++c) {
    // ICU takes its code points as the signed type UChar32, so the loop variable is converted once
    // for the calls below.
    const auto u = static_cast<UChar32>(c);
    EXPECT_EQ(is_white_space(c), u_isUWhiteSpace(u) != 0) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(is_alphabetic(c), u_isUAlphabetic(u) != 0) << static_cast<std::uint32_t>(c);
    // The first macro turns the general category into a single bit and the second holds the bits
    // of Nd, Nl and No, so a non-zero overlap means category N.
    EXPECT_EQ(is_number(c), (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(is_uppercase(c), u_isUUppercase(u) != 0) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(is_lowercase(c), u_isULowercase(u) != 0) << static_cast<std::uint32_t>(c);
    // ICU is asked for the numeric type, not the value, because U_NT_NONE alone means that the
    // character has no number. A digit whose value is 0 still counts.
    EXPECT_EQ(has_numeric_value(c), u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
        << static_cast<std::uint32_t>(c);
  }
}

TEST(Properties, WhiteSpaceIsExactlyTheWhiteSpaceProperty) {
  // The 25 code points with the property. U+200B is absent although its name calls it a space, so
  // the loop below requires false for it.
  const std::set<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                       0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                       0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                       0x2029, 0x202F, 0x205F, 0x3000};
  // The upper bound is inclusive, so the last code point is tested, and surrogates are passed
  // through as well. ASSERT stops at the first mismatch, where EXPECT could report a broken table
  // over a million times.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), expected.contains(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// A character with its expected answers. There is no column for is_alphanumeric, which the test
// derives from the first two.
struct PropertyCase {
  char32_t c;
  bool alphabetic, number, uppercase, lowercase;
};

TEST(Properties, NonAsciiCharacters) {
  const PropertyCase cases[] = {
      {U'\u00E9', true, false, false, true},   // é
      {U'\u03A3', true, false, true, false},   // Σ
      {U'\u00AA', true, false, false, true},   // ª: Lowercase without being Ll
      {U'\u0663', false, true, false, false},  // Arabic-Indic three (Nd)
      {U'\u216B', true, true, true, false},    // Roman numeral twelve (Nl)
      {U'\u00BD', false, true, false, false},  // ½ (No)
      {U'\u5B57', true, false, false, false},  // 字
      {U'\uAC00', true, false, false, false},  // 가
      {U'\u200B', false, false, false, false},  {U'\uFFFD', false, false, false, false},
      {0x110000, false, false, false, false},  // beyond Unicode
      {0xFFFFFFFF, false, false, false, false},
  };
  for (const PropertyCase& p : cases) {
    EXPECT_EQ(is_alphabetic(p.c), p.alphabetic) << std::hex << static_cast<std::uint32_t>(p.c);
    EXPECT_EQ(is_number(p.c), p.number) << std::hex << static_cast<std::uint32_t>(p.c);
    // Alphanumeric must equal the union of the two columns: U+216B is both, U+00BD qualifies by
    // number alone, and U+200B is neither.
    EXPECT_EQ(is_alphanumeric(p.c), p.alphabetic || p.number)
        << std::hex << static_cast<std::uint32_t>(p.c);
    EXPECT_EQ(is_uppercase(p.c), p.uppercase) << std::hex << static_cast<std::uint32_t>(p.c);
    EXPECT_EQ(is_lowercase(p.c), p.lowercase) << std::hex << static_cast<std::uint32_t>(p.c);
    // Holds for the whole table, so a row with a white space character cannot be added without
    // changing this check.
    EXPECT_FALSE(is_white_space(p.c)) << std::hex << static_cast<std::uint32_t>(p.c);
  }
}

TEST(Properties, NothingBetweenAsciiAndFeminineOrdinalIsLowercase) {
  // The bound is exclusive because U+00AA itself is Lowercase, as the table above expects.
  for (char32_t c = 0x80; c < 0xAA; ++c)
    EXPECT_FALSE(is_lowercase(c)) << std::hex << static_cast<std::uint32_t>(c);
}

// A numeric value is wider than general category N: CJK numerals are letters with values.
TEST(Properties, NumericValue) {
  const std::pair<char32_t, bool> cases[] = {
      {U'7', true},       {U'\u0663', true},  // Arabic-Indic three
      {U'\u00BD', true},  {U'\u216B', true},  // ½, Roman numeral twelve
      {U'\u4E00', true},  {U'\u4E07', true},  // 一, 万: Alphabetic, not category N
      {U'\u5B57', false}, {U'x', false},       {U'\uFFFD', false},
      {0x110000, false},  {0xFFFFFFFF, false},
  };
  for (const auto& [c, numeric] : cases) {
    EXPECT_EQ(has_numeric_value(c), numeric) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Properties, ScriptsWrittenWithoutSpaces) {
  // Punctuation and the ideographic space are expected to be true too, so the answer is not
  // limited to letters. Hangul shows that being East Asian is not enough.
  const std::pair<char32_t, bool> cases[] = {
      {U'a', false},
      {U'7', false},
      {U'.', false},
      {U'\u00E9', false},  // é
      {U'\uAC00', false},  // 가: Korean puts spaces between words
      {U'\u0416', false},  // Ж
      {U'\u5B57', true},   // 字
      {U'\u3042', true},   // あ
      {U'\u30A2', true},   // ア
      {U'\u0E01', true},   // ก
      {U'\u3002', true},   // 。
      {U'\uFF01', true},   // ！
      {U'\u3000', true},   // ideographic space
      {char32_t{0x110000}, false},
  };
  for (const auto& [c, expected] : cases) {
    EXPECT_EQ(is_written_without_spaces(c), expected) << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace quendrile::unicode
