/*
 * Checks how a language tag selects the interface font family and how that choice reaches text
 * styles and QFont. familyFor maps a tag to a family, resolve stores the result and reports
 * whether it changed, and apply puts the family and its fallbacks on a style. The state tests each
 * build their own QdFontState, while the scale test reads the family from the shared
 * QdFont::state().
 */
#include <gtest/gtest.h>

#include "interface/design/qd_font.h"
#include "interface/design/qd_scale.h"

namespace quendrile::design {
namespace {

// Order matters: the tests compare whole lists, and QStringList equality is positional.
const QStringList kSystemFallbacks{"Hiragino Sans",    "PingFang SC",      "Apple SD Gothic Neo",
                                   "Noto Sans CJK JP", "Noto Sans CJK SC", "Noto Sans JP",
                                   "Noto Sans SC",     "Arial Unicode MS"};

// Only the part before the first hyphen or underscore decides, ignoring case, and it must match
// whole. So "JA_jp" gives QdCJKJa, while "jav" and "-ja", whose first part is empty, end at
// Pretendard.
TEST(QdFont, FamilyForLanguageTags) {
  struct Case {
    const char* tag;
    const char* family;
  };
  const Case cases[] = {
      {"ja-JP", "QdCJKJa"},      {"ja", "QdCJKJa"},        {"JA_jp", "QdCJKJa"},
      {"zh_Hant_TW", "QdCJKZh"}, {"ZH", "QdCJKZh"},        {"zh-Hans", "QdCJKZh"},
      {"pt-BR", "Pretendard"},   {"en", "Pretendard"},     {"", "Pretendard"},
      {"ko-KR", "Pretendard"},   {"es_419", "Pretendard"}, {"-ja", "Pretendard"},
      {"jav", "Pretendard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(QdFontState::familyFor(QString::fromUtf8(c.tag)), QString::fromUtf8(c.family));
  }
}

TEST(QdFont, StartsWithPretendardAndTheInitialFallbacks) {
  QdFontState state;
  EXPECT_EQ(state.family(), "Pretendard");
  // Before a change of family the list still begins with the current family itself.
  EXPECT_EQ(state.fallback(), QStringList{"Pretendard"} + kSystemFallbacks);
  // A Pretendard language changes nothing at first.
  EXPECT_FALSE(state.resolve("en-US"));
  EXPECT_EQ(state.fallback(), QStringList{"Pretendard"} + kSystemFallbacks);
}

TEST(QdFont, ResolveSequencesRebuildTheFallbackListOnlyOnChange) {
  struct Step {
    const char* tag;
    bool changed;
    const char* family;
    QStringList fallback;
  };
  // Each expected list holds the two bundled families not in use, in the order Pretendard,
  // QdCJKJa, QdCJKZh, and then the system ones.
  const QStringList afterJapanese = QStringList{"Pretendard", "QdCJKZh"} + kSystemFallbacks;
  const QStringList afterChinese = QStringList{"Pretendard", "QdCJKJa"} + kSystemFallbacks;
  const QStringList afterBack = QStringList{"QdCJKJa", "QdCJKZh"} + kSystemFallbacks;
  const Step steps[] = {
      {"ja-JP", true, "QdCJKJa", afterJapanese},  {"ja", false, "QdCJKJa", afterJapanese},
      {"zh_Hant", true, "QdCJKZh", afterChinese}, {"ZH", false, "QdCJKZh", afterChinese},
      {"ko", true, "Pretendard", afterBack},      {"pt-BR", false, "Pretendard", afterBack},
      {"ja", true, "QdCJKJa", afterJapanese},
  };
  // One state runs through all steps, so each row depends on the one before it: "ja" reports no
  // change in the second row but a change in the last.
  QdFontState state;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tag);
    EXPECT_EQ(state.resolve(QString::fromUtf8(step.tag)), step.changed);
    EXPECT_EQ(state.family(), step.family);
    EXPECT_EQ(state.fallback(), step.fallback);
    // Holds only once a resolve has changed the family, so the first step has to be a changing
    // one.
    EXPECT_FALSE(state.fallback().contains(state.family()));
  }
}

TEST(QdFont, ApplyCarriesTheCurrentFamilyAndFallbacks) {
  QdFontState state;
  state.resolve("zh");
  QdTextStyle style;
  style.family = "Pretendard";
  style.size = 12;
  const QdTextStyle applied = state.apply(style);
  EXPECT_EQ(applied.family, "QdCJKZh");
  EXPECT_EQ(applied.fallback, state.fallback());
  EXPECT_EQ(applied.size, 12);
  // families() puts the family ahead of the fallbacks, giving a single list in order of
  // preference.
  const QStringList expected = QStringList{"QdCJKZh"} + state.fallback();
  EXPECT_EQ(applied.families(), expected);
}

TEST(QdScale, StylesHaveTheirMetrics) {
  struct Row {
    const char* name;
    QdTextStyle (*style)();
    double size;
    int weight;
    double letterSpacing;
    double lineBox;
    bool tabular;
  };
  const Row rows[] = {
      {"display", &QdScale::display, 22, 700, -0.4, 26, true},
      {"title", &QdScale::title, 17, 600, -0.2, 22, false},
      {"heading", &QdScale::heading, 14, 600, -0.1, 18, false},
      {"body", &QdScale::body, 13, 400, -0.08, 18, false},
      {"bodyStrong", &QdScale::bodyStrong, 13, 600, -0.08, 18, false},
      {"button", &QdScale::button, 13, 400, -0.08, 16, false},
      {"caption", &QdScale::caption, 12, 400, 0, 16, false},
      {"bodySm", &QdScale::bodySm, 12, 400, 0, 16, false},
      {"mono", &QdScale::mono, 12, 400, 0, 16, true},
      {"label", &QdScale::label, 11, 600, 0, 14, false},
      {"meta", &QdScale::meta, 11, 400, 0, 14, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QdTextStyle style = row.style();
    EXPECT_EQ(style.size, row.size);
    EXPECT_EQ(style.weight, row.weight);
    EXPECT_DOUBLE_EQ(style.letterSpacing, row.letterSpacing);
    EXPECT_DOUBLE_EQ(style.lineBox(), row.lineBox);
    EXPECT_EQ(style.tabular, row.tabular);
    EXPECT_FALSE(style.color.has_value());
    // Compared with the shared state instead of a literal, so the row holds whichever family is
    // current.
    EXPECT_EQ(style.family, QdFont::state().family());
    // The metrics must also survive conversion. A spacing of -0.08 is -5.12 steps of 1/64; kept as
    // -5 steps it reads -0.078125, inside the tolerance below.
    const QFont font = style.font();
    EXPECT_EQ(font.pixelSize(), row.size);
    EXPECT_EQ(font.weight(), row.weight);
    // QFont keeps letter spacing in 1/64 pixel steps.
    EXPECT_NEAR(font.letterSpacing(), row.letterSpacing, 1.0 / 64);
  }
}

}  // namespace
}  // namespace quendrile::design
