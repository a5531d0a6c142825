/*
 * Pins the colour records to a table that repeats each token's name and its value in both
 * palettes. The tests compare the table with the library's token list, check that lookups by
 * brightness hand out shared instances, and check that deriving a record changes the named tokens
 * and leaves its source alone. A new or changed token therefore has to be entered here as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "interface/design/qd_colors.h"

namespace quendrile::design {
namespace {

// Colours are 0xAARRGGBB. An alpha of 0x9C is 156 of 255, or about 61 percent.
struct PaletteRow {
  const char* token;
  QRgb light;
  QRgb dark;
};

// Declaration order matters: it is the order of the record's fields.
constexpr PaletteRow kPalettes[] = {
    {"canvas", 0xFFF6F7F9, 0xFF14161B},        {"sunken", 0xFFEDEFF3, 0xFF16181D},
    {"surface", 0xFFFFFFFF, 0xFF1B1E24},       {"text", 0xFF14161B, 0xFFF5F6F8},
    {"textSecondary", 0xE014161B, 0xE0F5F6F8}, {"textMuted", 0x9C14161B, 0x9CF5F6F8},
    {"textFaint", 0x4714161B, 0x47F5F6F8},     {"line", 0x1414161B, 0x17FFFFFF},
    {"outline", 0x8514161B, 0x5CF5F6F8},       {"accent", 0xFF4A6CF7, 0xFF5E7DF8},
    {"accentText", 0xFF3450C4, 0xFFA9BCFF},    {"primary", 0xFF3F5CE6, 0xFF3F5CE6},
    {"primaryDeep", 0xFF3A5CE0, 0xFF3A5CE0},   {"live", 0xFF17C3A8, 0xFF3FD9C0},
    {"liveText", 0xFF097060, 0xFF3FD9C0},      {"warning", 0xFFE3A53B, 0xFFE6B457},
    {"warningText", 0xFF8A5A0E, 0xFFE6B457},   {"negativeText", 0xFFC0353E, 0xFFF08A8F},
    {"negative", 0xFFC0353E, 0xFFC0353E},      {"positiveText", 0xFF17703F, 0xFF4FD08A},
    {"accentSoft", 0xFFE9EDFD, 0xFF1C2340},    {"positiveSoft", 0xFFE9F6EF, 0xFF15291C},
    {"warningSoft", 0xFFFCF4E4, 0xFF2C2413},   {"negativeSoft", 0xFFFBEAEB, 0xFF2E1719},
    {"liveSoft", 0xFFE5F8F3, 0xFF0F2622},      {"fill", 0x0B14161B, 0x0FFFFFFF},
    {"fillStrong", 0x1714161B, 0x1FFFFFFF},    {"hover", 0xFFF7F8FA, 0xFF20232A},
    {"raised", 0xFFFFFFFF, 0xFF22242B},
};

TEST(QdColors, BothPalettesHoldEveryTokenInDeclarationOrder) {
  // An assertion that stops the test, because the loop reads both arrays with the same index.
  ASSERT_EQ(std::size(kPalettes), std::size(kQdColorTokens));
  for (size_t i = 0; i < std::size(kPalettes); ++i) {
    const PaletteRow& row = kPalettes[i];
    SCOPED_TRACE(row.token);
    EXPECT_EQ(kQdColorTokens[i].name, row.token);
    // The token list stores pointers to members, so this also proves that a name is tied to the
    // right field and not just to some field of equal value elsewhere in the list.
    EXPECT_EQ(QdColors::lightDesktop().*kQdColorTokens[i].member, row.light);
    EXPECT_EQ(QdColors::darkDesktop().*kQdColorTokens[i].member, row.dark);
  }
  // Every token is a field of the record, none left out of the token list.
  EXPECT_EQ(sizeof(QdColors), std::size(kPalettes) * sizeof(QRgb));
}

// Addresses are compared, not values, so returning an equal copy would fail.
TEST(QdColors, OfAnswersTheSharedInstanceOfEachBrightness) {
  EXPECT_EQ(&QdColors::of(QdBrightness::light), &QdColors::lightDesktop());
  EXPECT_EQ(&QdColors::of(QdBrightness::light), &QdColors::of(QdBrightness::light));
  EXPECT_EQ(&QdColors::of(QdBrightness::dark), &QdColors::darkDesktop());
}

TEST(QdColors, WithReplacesOnlyTheGivenAdjustableTokens) {
  const QdColors& light = QdColors::lightDesktop();
  // With no tokens given the result is equal to the source but is a separate object.
  const QdColors same = light.with();
  EXPECT_EQ(same, light);
  EXPECT_NE(&same, &light);

  const QdColors derived = light.with({.canvas = light.surface, .hover = 0xFF010203});
  EXPECT_EQ(derived.canvas, light.surface);
  EXPECT_EQ(derived.hover, 0xFF010203u);
  // Comparing whole records shows that no other token moved, which the two single checks above
  // cannot.
  QdColors expected = light;
  expected.canvas = light.surface;
  expected.hover = 0xFF010203;
  EXPECT_EQ(derived, expected);

  // The values 1 to 6 are all different, so two tokens swapped inside with() would be noticed.
  const QdColors all = QdColors::darkDesktop().with(
      {.canvas = 1, .line = 2, .fill = 3, .fillStrong = 4, .hover = 5, .raised = 6});
  EXPECT_EQ(all.canvas, 1u);
  EXPECT_EQ(all.line, 2u);
  EXPECT_EQ(all.fill, 3u);
  EXPECT_EQ(all.fillStrong, 4u);
  EXPECT_EQ(all.hover, 5u);
  EXPECT_EQ(all.raised, 6u);
  EXPECT_EQ(all.primary, QdColors::darkDesktop().primary);
  EXPECT_EQ(all.negative, QdColors::darkDesktop().negative);
}

}  // namespace
}  // namespace quendrile::design
