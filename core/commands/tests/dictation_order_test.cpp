#include "core/commands/dictation_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quendrile::commands {
namespace {

TEST(DictationOrder, Decide) {
  struct Case {
    std::uint8_t previous;
    const char* text;
    bool is_final;
    std::uint8_t expected;
  };
  const Case cases[] = {
      // not final: 0 whatever came before
      {0, "hello", false, 0},
      {1, "hello", false, 0},
      {2, "hello", false, 0},
      {3, "", false, 0},
      // final after 2 or 3: kept
      {2, "", true, 2},
      {3, "", true, 3},
      {3, "hello", true, 3},
      // final otherwise: blank or not
      {0, "   ", true, 1},
      {0, "", true, 1},
      {1, "\u3000\u00a0\t\n", true, 1},
      {0, "hello", true, 2},
      {1, " x ", true, 2},
      {0, "\u200b", true, 2},  // a zero-width space is no White_Space character
      {7, "hello", true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dictation_order::decide(c.previous, {c.text, c.is_final}), c.expected)
        << int(c.previous) << " \"" << c.text << "\" " << c.is_final;
  }
}

TEST(LimitsSeconds, ConvertsToTheNearestNanosecond) {
  using limits::Duration;
  const std::pair<double, Duration> cases[] = {
      {0.0, {0, 0}},
      {-0.0, {0, 0}},
      {1.5, {1, 500'000'000}},
      {900.0, {900, 0}},
      {0.35, {0, 350'000'000}},
      {1e-10, {0, 0}},
      {6e-10, {0, 1}},
      {4e-324, {0, 0}},        // the smallest double
      {2.9999999999, {3, 0}},  // rounds up into the next second
      // 999,999,999.4999… ns exactly: a product in doubles would round it to 1 s
      {0.9999999995, {0, 999'999'999}},
      {0.0009765625, {0, 976'562}},    // 2^-10: exactly 976,562.5 ns, a tie to the even one
      {0.0029296875, {0, 2'929'688}},  // 3 × 2^-10: 2,929,687.5 ns, to the even one
      // 2^-30: 0.931322574615478515625 ns
      {9.313225746154785e-10, {0, 1}},
      // 1e-9 as a double is a little above one nanosecond; 1.5e-9 a little below 1.5
      {1e-9, {0, 1}},
      {1.5e-9, {0, 1}},
      {4503599627370495.5, {4503599627370495, 500'000'000}},  // the last binade with halves
      {9.2233720368547748e18, {9223372036854774784, 0}},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(limits::seconds(value), expected) << value;
  }
}

TEST(LimitsSeconds, RefusesWhatIsNoDuration) {
  const double refused[] = {-1.0,
                            -1e-12,
                            -std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            9223372036854775808.0,
                            1e300};
  for (double value : refused) EXPECT_EQ(limits::seconds(value), std::nullopt) << value;
}

}  // namespace
}  // namespace quendrile::commands
