/*
 * Checks that the fake clock moves uptime and wall time together and refuses to go back, that the
 * system clock's uptime does not decrease, and that fractional seconds convert to exact nanosecond
 * counts and back.
 */
#include "platform/dispatch/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quendrile::dispatch {
namespace {

TEST(FakeClock, MovesOnlyForwardAndCarriesWallTime) {
  const WallTime wallStart{std::chrono::seconds(1'000)};
  FakeClock clock(seconds(5), wallStart);
  EXPECT_EQ(clock.uptime(), seconds(5));
  EXPECT_EQ(clock.wallNow(), wallStart);

  clock.advance(seconds(0.35));
  EXPECT_DOUBLE_EQ(clock.uptimeSeconds(), 5.35);
  EXPECT_EQ(clock.wallNow(), wallStart + std::chrono::milliseconds(350));

  clock.set(seconds(900));
  EXPECT_EQ(clock.uptime(), seconds(900));
  // Both refused calls must leave the clock untouched, which the last check confirms at 900 s.
  EXPECT_THROW(clock.set(seconds(899)), std::invalid_argument);
  EXPECT_THROW(clock.advance(-seconds(1)), std::invalid_argument);
  EXPECT_EQ(clock.uptime(), seconds(900));
}

TEST(SystemClock, UptimeNeverGoesBackwards) {
  const Clock& clock = SystemClock::shared();
  Duration previous = clock.uptime();
  for (int i = 0; i < 1000; ++i) {
    const Duration now = clock.uptime();
    // Equal readings pass, since two calls may fall within one tick of the clock.
    ASSERT_GE(now, previous);
    previous = now;
  }
  EXPECT_GT(clock.wallNow().time_since_epoch().count(), 0);
}

TEST(Seconds, ConvertsTheDictationIntervals) {
  struct Case {
    double value;
    std::int64_t nanos;
  };
  for (const Case& c : {Case{0.05, 50'000'000}, Case{0.35, 350'000'000}, Case{2, 2'000'000'000},
                        Case{840, 840'000'000'000}, Case{900, 900'000'000'000}}) {
    // 0.05 and 0.35 have no exact binary form, so the count is compared as a whole number of
    // nanoseconds.
    EXPECT_EQ(seconds(c.value).count(), c.nanos) << c.value;
    EXPECT_DOUBLE_EQ(toSeconds(seconds(c.value)), c.value);
  }
}

}  // namespace
}  // namespace quendrile::dispatch
