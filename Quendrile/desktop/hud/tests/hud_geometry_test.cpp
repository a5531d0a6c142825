/*
 * Checks the HUD's arithmetic without any widget: level shaping, bar heights and order, clause
 * cutting, capsule layout, panel placement and timing curves. The tests share no state, and most
 * compare a function's result with fixed numbers. Those numbers are the contract the drawing code
 * leans on, so a changed constant in the geometry shows up here first.
 */
#include "Quendrile/desktop/hud/hud_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quendrile::desktop::hud {
namespace {

// The expected values fit 1 + 20 * log10(level) / 45, cut to 0 to 1. A level of 0.1 is -20 dB and
// gives 25 / 45; 0.005 is about -46 dB, below the floor. Non-finite input counts as silence, so
// infinity gives 0 although 2 gives 1.
TEST(HudGeometryTest, ShapedMapsLevelsOnADecibelScale) {
  struct Case {
    double level;
    double expected;
  };
  const std::vector<Case> cases = {
      {1, 1},
      {0.0001, 0},
      {0.005, 0},
      {0.1, 25.0 / 45},
      {2, 1},
      {-0.5, 0},
      {0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {std::pow(10, -22.5 / 20), 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_NEAR(shaped(c.level), c.expected, 1e-9);
  }
}

// The numbers fit a full height of 8, 13.856, 16, 13.856 and 8 times 0.3 + 0.7 * level, with a
// floor of 4. At level 0 the outer bars would be 2.4 and are raised to 4, while the middle one is
// 4.8. The last case shows levels cut to 0 to 1 and NaN taken as 0.
TEST(HudGeometryTest, HeightsFollowTheEnvelope) {
  struct Case {
    std::array<double, 5> levels;
    std::array<double, 5> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0}, {4, 4.156922, 4.8, 4.156922, 4}},
      {kRestingLevels, {4.808, 8.327700, 9.616, 8.327700, 4.808}},
      {{1, 1, 1, 1, 1}, {8, 13.856406, 16, 13.856406, 8}},
      {{5, -1, nan, 1, 0}, {8, 4.156922, 4.8, 13.856406, 4}},
  };
  for (const auto& c : cases) {
    const auto h = heights(c.levels);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(h[i], c.expected[i], 1e-5) << i;
  }
}

// Input runs from oldest to newest, as HudWave keeps it. Older levels move outwards, right before
// left: 0.4, 0.3, 0.2, then 0.1.
TEST(HudGeometryTest, NewestLevelStandsInTheMiddle) {
  EXPECT_EQ(barLevels({0.1, 0.2, 0.3, 0.4, 0.5}), (std::array<double, 5>{0.1, 0.3, 0.5, 0.4, 0.2}));
}

TEST(HudGeometryTest, LeadingClauseCutsAtTheFirstSeparator) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Leading separators are skipped, and blanks around the clause are dropped. One literal is split
  // before its B because a hex escape would otherwise take that letter in as another digit.
  const std::vector<Case> cases = {
      {"Could not finish", "Could not finish"},
      {"Copied \xE2\x80\x94 paste with \xE2\x8C\x98V", "Copied"},
      {"Model missing: download it in Settings", "Model missing"},
      {"One. Two", "One"},
      {"\xE4\xB8\x80\xE3\x80\x82\xE4\xBA\x8C", "\xE4\xB8\x80"},
      {"A\xE2\x80\x94\xE2\x80\x94"
       "B",
       "A"},
      {"  trailing stop. ", "trailing stop"},
      {"...dots...", "dots"},
      {"Wait\xE3\x80\x82", "Wait"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(leadingClause(c.text), c.expected);
  }
}

TEST(HudGeometryTest, CapsuleLayoutCentresItemsWithinLimits) {
  // A wave alone gives the smallest capsule.
  auto wave = layoutCapsule({{27, 16}}, 440);
  EXPECT_EQ(wave.width, 64);
  EXPECT_DOUBLE_EQ(wave.x[0], (64 - 27) / 2.0);
  EXPECT_EQ(wave.y[0], 10);
  // Icon, text and two keycaps: 16 + 8 + 50 + 8 + 43 = 125, plus padding 28 = 153.
  auto row = layoutCapsule({{16, 16}, {50, 17}, {43, 20}}, 440);
  EXPECT_EQ(row.width, 153);
  // Padding of 14, then 14 + 16 + 8 = 38, then 38 + 50 + 8 = 96.
  EXPECT_DOUBLE_EQ(row.x[0], 14);
  EXPECT_DOUBLE_EQ(row.x[1], 38);
  EXPECT_DOUBLE_EQ(row.x[2], 96);
  EXPECT_EQ(row.y, (std::vector<double>{10, 10, 8}));  // 9.5 rounds away from zero
  // Fractional totals round the capsule up; the limit caps it.
  EXPECT_EQ(layoutCapsule({{100.2, 16}}, 440).width, 129);
  EXPECT_EQ(layoutCapsule({{600, 16}}, 200).width, 200);
  EXPECT_DOUBLE_EQ(textRoom(440, 16, 1), 440 - 28 - 24);
  // 40 - 28 - 24 is negative, and the room stops at 0.
  EXPECT_DOUBLE_EQ(textRoom(40, 16, 1), 0);
}

TEST(HudGeometryTest, ElapsedTextAndLimitsAndPlacement) {
  EXPECT_EQ(elapsedText(75), "1:15 \xE2\x8E\x8B");
  // Negative times show as zero, and minutes run on past 59 without an hour field.
  EXPECT_EQ(elapsedText(-3), "0:00 \xE2\x8E\x8B");
  EXPECT_EQ(elapsedText(3600), "60:00 \xE2\x8E\x8B");
  // 400 - 32 = 368. For 80 the same sum gives 48, which is raised to the smallest capsule's 64;
  // wide screens stop at 440.
  EXPECT_EQ(widthLimitFor(400), 368);
  EXPECT_EQ(widthLimitFor(80), 64);
  EXPECT_EQ(widthLimitFor(1920), 440);
  // A 1024 by 768 frame below a 32-point top bar: capsule bottom 24 above the frame's bottom.
  const auto origin = panelOrigin({0, 32, 1024, 736});
  EXPECT_EQ(origin[0], 512 - 260);
  EXPECT_EQ(origin[1] + kCapsuleTop + kCapsuleHeight, 768 - 24);
  EXPECT_EQ(capsuleRect(100), (Rect{210, 40, 100, 36}));
  EXPECT_EQ(keycapWidth(5), 20);
  EXPECT_EQ(keycapWidth(17.2), 28);
}

TEST(HudGeometryTest, TimingCurvesRunFromZeroToOne) {
  for (const auto& curve : {kSpring, kEase, kLinear, kEaseInOut}) {
    EXPECT_NEAR(curve.valueAt(0), 0, 1e-9);
    EXPECT_NEAR(curve.valueAt(1), 1, 1e-9);
    // Past its end a curve stays at 1, so a late frame does not overshoot.
    EXPECT_NEAR(curve.valueAt(2), 1, 1e-9);
  }
  EXPECT_NEAR(kLinear.valueAt(0.25), 0.25, 1e-6);
  EXPECT_NEAR(kEaseInOut.valueAt(0.5), 0.5, 1e-6);
  EXPECT_GT(kSpring.valueAt(0.3), 0.7);  // fast start, long settle
}

}  // namespace
}  // namespace quendrile::desktop::hud
