#include "Quendrile/recording/stream_clock.h"

#include <gtest/gtest.h>

namespace quendrile::recording {
namespace {

// Blocks of 240 samples (5 ms) from host time 100; each case stamps some of them off.
TEST(StreamClock, AveragesStrayTimesAwayAndFollowsLastingMoves) {
  struct Case {
    const char* name;
    double (*off)(double t);  // how far the block at `t` seconds is stamped off
    double at;                // where to read the clock (seconds of audio)
    double expected;          // how far off its time there is, within 0.5 ms
  };
  const Case cases[] = {
      {"exact times", [](double) { return 0.0; }, 3.0, 0.0},
      {"every block 4 ms late or early in turn",
       [](double t) { return int(t * 200) % 2 ? 0.004 : -0.004; }, 3.0, 0.0},
      {"a burst 60 ms late", [](double t) { return t >= 1 && t < 1.1 ? 0.06 : 0.0; }, 3.0, 0.0},
      {"100 ms late for two seconds", [](double t) { return t >= 1 && t < 3 ? 0.1 : 0.0; }, 4.0,
       0.0},
      {"a lasting move of 200 ms", [](double t) { return t >= 1 ? 0.2 : 0.0; }, 6.5, 0.2},
      {"a lasting move of 30 ms, averaged in over seconds",
       [](double t) { return t >= 1 ? 0.03 : 0.0; }, 12.0, 0.03},
      {"a restart 5 s later, followed at once", [](double t) { return t >= 1 ? 5.0 : 0.0; }, 1.01,
       5.0},
  };
  for (const Case& c : cases) {
    StreamClock clock;
    std::int64_t index = 0;
    for (; double(index) / 48000 < c.at; index += 240) {
      clock.observe(index, 240, 100.0 + double(index) / 48000 + c.off(double(index) / 48000));
    }
    EXPECT_NEAR(clock.time(index) - (100.0 + double(index) / 48000), c.expected, 5e-4) << c.name;
    EXPECT_EQ(clock.index(clock.time(index)), index) << c.name;
  }
}

TEST(StreamClock, AnswersTheJumpsItFollows) {
  StreamClock clock;
  EXPECT_FALSE(clock.started());
  EXPECT_EQ(clock.observe(0, 240, 50.0), 0.0);
  EXPECT_TRUE(clock.started());
  EXPECT_EQ(clock.time(48000), 51.0);
  EXPECT_EQ(clock.observe(240, 240, 50.005), 0.0);
  EXPECT_NEAR(clock.observe(480, 240, 60.01), 10.0, 1e-9);  // a restart
  EXPECT_NEAR(clock.time(480), 60.01, 1e-9);
}

}  // namespace
}  // namespace quendrile::recording
