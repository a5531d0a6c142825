/*
 * Checks channel values from four sides: the kind each constructor gives and how describe prints
 * it, equality across kinds, conversion to a 64-bit integer, and reads that treat another kind as
 * absent. The first and third tests walk tables and print the row's text on failure, which tells
 * the failing row from its neighbours. Values are built inside each test, so the order of the
 * tests does not matter.
 */
#include "platform/channel/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quendrile::channel {
namespace {

TEST(ChannelValue, KeepsEveryKindApart) {
  struct Case {
    Value value;
    Value::Kind kind;
    std::string shown;
  };
  // The map is written with b before a yet shown with a first, because std::map keeps its keys
  // sorted.
  const Case cases[] = {
      {Value(), Value::Kind::null, "null"},
      {Value(nullptr), Value::Kind::null, "null"},
      {Value(true), Value::Kind::boolean, "true"},
      {Value(7), Value::Kind::integer, "7"},
      {Value(std::int64_t{-9}), Value::Kind::integer, "-9"},
      {Value(7.0), Value::Kind::floating, "7.0"},
      {Value(0.5), Value::Kind::floating, "0.5"},
      {Value("text"), Value::Kind::text, "\"text\""},
      {Value::list({1, 1.0, "a"}), Value::Kind::list, "[1, 1.0, \"a\"]"},
      {Value::map({{"b", false}, {"a", Value()}}), Value::Kind::map, "{a: null, b: false}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.kind(), c.kind) << c.shown;
    EXPECT_EQ(describe(c.value), c.shown);
  }
}

TEST(ChannelValue, IntegerAndDoubleNeverCompareEqual) {
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_EQ(Value(1), Value(std::int64_t{1}));
  // The variant compares the kind before the payload, and containers compare element by element,
  // so the difference between 1 and 1.0 also holds inside lists and maps.
  EXPECT_NE(Value::list({1}), Value::list({1.0}));
  EXPECT_NE(Value::map({{"n", 0}}), Value::map({{"n", 0.0}}));
  EXPECT_EQ(Value::map({{"n", 0}, {"t", "x"}}), Value::map({{"t", "x"}, {"n", 0}}));
  EXPECT_NE(Value(true), Value(1));
  EXPECT_NE(Value(), Value(0));
}

TEST(ChannelValue, Int64ValueTakesIntegersAndOnlyExactDoubles) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value value;
    std::optional<std::int64_t> expected;
  };
  // Doubles just below 2^63 lie 1024 apart, and the largest int64 turned into a double rounds up
  // to 2^63. A range check written as "not above the maximum" would let 2^63 through. The lower
  // bound -2^63 is exact and belongs to the range.
  const Case cases[] = {
      {Value(42), 42},
      {Value(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::int64_t>::min()},
      {Value(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max()},
      {Value(3.0), 3},
      {Value(-0.0), 0},
      {Value(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
      {Value(9223372036854775808.0), std::nullopt},         // 2^63 is out of range
      {Value(9223372036854774784.0), 9223372036854774784},  // largest double below 2^63
      {Value(2.5), std::nullopt},
      {Value(nan), std::nullopt},
      {Value(inf), std::nullopt},
      {Value(-inf), std::nullopt},
      {Value("3"), std::nullopt},
      {Value(true), std::nullopt},
      {Value(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.int64Value(), c.expected) << describe(c.value);
  }
}

TEST(ChannelValue, TypedReadsAndFindCountOtherKindsAsAbsent) {
  const Value arguments = Value::map({{"flag", true}, {"name", "en"}, {"n", 1}});
  // Fatal on failure, because the next line dereferences the pointer.
  ASSERT_NE(arguments.find("flag"), nullptr);
  EXPECT_EQ(arguments.find("flag")->boolValue(), true);
  EXPECT_EQ(arguments.find("name")->textValue(), "en");
  EXPECT_EQ(arguments.find("n")->boolValue(), std::nullopt);
  EXPECT_EQ(arguments.find("n")->textValue(), std::nullopt);
  EXPECT_EQ(arguments.find("missing"), nullptr);
  EXPECT_EQ(Value::list({1}).find("n"), nullptr);
  EXPECT_EQ(Value("x").find("x"), nullptr);
}

}  // namespace
}  // namespace quendrile::channel
