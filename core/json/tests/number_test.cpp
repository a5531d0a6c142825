// Number classes and integer widths: what each type accepts and the failure it gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json.h"

namespace quendrile::json {
namespace {

// Fixes how the text of a number decides its Kind before any target type is involved. The integer
// widths tested further down build on these classes.
TEST(NumberClasses, IntegersFloatsAndSpecialForms) {
  struct Case {
    const char* text;
    Kind kind;
  };
  // An integer stays one while it fits 64 bits: up to 18446744073709551615 as Unsigned, down to
  // -9223372036854775808 as Negative. One step further it becomes Floating. A fraction or exponent
  // makes it Floating even when the value is whole, as with 1e3, and so does -0, since an integer
  // cannot keep that sign.
  const std::vector<Case> cases = {
      {"0", Kind::Unsigned},
      {"18446744073709551615", Kind::Unsigned},
      {"18446744073709551616", Kind::Floating},
      {"-1", Kind::Negative},
      {"-9223372036854775808", Kind::Negative},
      {"-9223372036854775809", Kind::Floating},
      {"-0", Kind::Floating},
      {"1.0", Kind::Floating},
      {"1e3", Kind::Floating},
      {"1E-3", Kind::Floating},
      {"-0.0", Kind::Floating},
      {"1e-400", Kind::Floating},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_held(c.text).kind, c.kind) << c.text;

  EXPECT_EQ(parse_held("18446744073709551615").unsigned_value, UINT64_MAX);
  EXPECT_EQ(parse_held("-9223372036854775808").negative_value, INT64_MIN);
  // The sign bit is checked because -0.0 == 0.0 holds, so comparing values would not notice a lost
  // sign.
  EXPECT_TRUE(std::signbit(parse_held("-0").floating));
  // Too small a number reads as zero, whereas too large a one such as 1e400 is a failure.
  EXPECT_EQ(parse_held("1e-400").floating, 0.0);
  EXPECT_DOUBLE_EQ(parse_held("123.456e-2").floating, 1.23456);
  EXPECT_EQ(parse_held("5e-324").floating, 4.9406564584124654e-324);
}

// Reads through the held form and insists that the failure has no position, so the texts below are
// complete as written. A syntax error in the input would carry one and fail that check.
template <class T>
std::string read_failure(const char* text) {
  try {
    from_held<T>(parse_held(text));
  } catch (const Error& e) {
    EXPECT_FALSE(e.position().has_value());
    return e.what();
  }
  return "read";
}

// The wording separates two causes: an integer outside the target's range is an invalid value,
// while anything that is not held as an integer is an invalid type. So 1e0 is refused for i64 even
// though it equals 1.
TEST(IntegerWidths, RangesAndWords) {
  EXPECT_EQ(read_failure<std::uint8_t>("255"), "read");
  EXPECT_EQ(read_failure<std::uint8_t>("256"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_failure<std::uint32_t>("4294967295"), "read");
  EXPECT_EQ(read_failure<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_failure<std::uint64_t>("-1"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read_failure<std::uint64_t>("1.5"), "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(read_failure<std::int64_t>("9223372036854775807"), "read");
  EXPECT_EQ(read_failure<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(read_failure<std::int32_t>("-2147483649"),
            "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(read_failure<std::int64_t>("true"), "invalid type: boolean `true`, expected i64");
  EXPECT_EQ(read_failure<std::int64_t>("1e0"), "invalid type: floating point `1.0`, expected i64");
  EXPECT_EQ(read_failure<std::uint64_t>("18446744073709551616"),
            "invalid type: floating point `1.8446744073709552e19`, expected u64");
  EXPECT_EQ(read_failure<double>("\"1\""), "invalid type: string \"1\", expected f64");
  EXPECT_EQ(read_failure<double>("null"), "invalid type: null, expected f64");
  EXPECT_EQ(from_held<double>(parse_held("5")), 5.0);
  EXPECT_EQ(from_held<float>(parse_held("0.1")), 0.1f);
  EXPECT_EQ(from_held<float>(parse_held("3.4028235e38")), 3.4028235e38f);
  // 1e39 fits a double but not a float, and narrowing gives infinity where an integer type would
  // refuse the value.
  EXPECT_EQ(from_held<float>(parse_held("1e39")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(from_held<float>(parse_held("-1e300")), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_failure<float>("[]"), "invalid type: sequence, expected f32");
  EXPECT_EQ(from_held<double>(parse_held("-5")), -5.0);
  EXPECT_EQ(from_held<std::int64_t>(parse_held("-5")), -5);
}

TEST(Describe, FloatingValuesInFailureTexts) {
  const std::vector<std::pair<double, const char*>> cases = {
      {1.5, "floating point `1.5`"},
      {1000.0, "floating point `1000.0`"},
      {-0.0, "floating point `-0.0`"},
      {1e300, "floating point `1e300`"},
      {1e16, "floating point `1e16`"},
      {1234567890123456.0, "floating point `1234567890123456.0`"},
      {0.0001, "floating point `0.0001`"},
      {0.00001, "floating point `0.00001`"},
      {0.000001, "floating point `1e-6`"},
      {1.5e-7, "floating point `1.5e-7`"},
      {0.1, "floating point `0.1`"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(describe::floating(value), text);
}

TEST(Describe, StringsAreQuotedWithEscapes) {
  EXPECT_EQ(describe::string("a\"b\\c\nd\te\rf"), R"(string "a\"b\\c\nd\te\rf")");
  // The length is passed because the text starts with a NUL byte, which would otherwise end it at
  // once.
  EXPECT_EQ(describe::string(std::string("\0\x1b", 2)), R"(string "\0\u{1b}")");
  EXPECT_EQ(describe::string("\xED\x95\x9C/"), "string \"\xED\x95\x9C/\"");
  EXPECT_EQ(describe::quoted("mac os"), "\"mac os\"");
}

// Only well-formed characters are escaped; an ill-formed byte stands for no character and
// is copied (an overlong NUL is not "\0", a stray 0x85 is not NEXT LINE).
TEST(Describe, QuotedEscapesCharactersAndCopiesIllFormedBytes) {
  // The literal with the zero width space is split before the b, since b is a hex digit and would
  // be taken into the \x8B escape. In the surrogate case the three bytes are copied, yet the
  // newline after them is still escaped: reading resumes right after an ill-formed byte.
  const std::pair<std::string, std::string> cases[] = {
      {"\x7f", R"("\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},
      {"a\xE2\x80\x8B"
       "b",
       R"("a\u{200b}b")"},
      {"\xEF\xBB\xBF", R"("\u{feff}")"},
      {"\xC0\x80", "\"\xC0\x80\""},
      {"\x85", "\"\x85\""},
      {"\xED\xA0\x80\n", "\"\xED\xA0\x80\\n\""},
      {"cut \xE2\x80", "\"cut \xE2\x80\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(describe::quoted(text), quoted) << text;
}

}  // namespace
}  // namespace quendrile::json
