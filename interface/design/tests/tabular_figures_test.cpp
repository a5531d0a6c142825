/*
 * Checks the font family whose digits share one width and the code that derives such a font from a
 * font file's bytes. The first two tests measure digits through QFontMetricsF, using spread() as
 * the yardstick, and ask QFontInfo which face is really in use. The last feeds damaged bytes to
 * derive(), which must answer with an empty result. The fonts are registered once before the
 * tests, since the families are looked up by name.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_tabular_figures.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::design {
namespace {

QByteArray bundled(const char* file) {
  QFile source(QdFontFaces::bundledDirectory() + "/" + file);
  // A failed open marks the test as failed but does not stop it; the empty result is then caught
  // by the caller's assertion.
  EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << file;
  return source.readAll();
}

QFont sized(const QString& family, int weight = 400) {
  QFont font(family);
  // At 100 pixels the differences between digits are large enough to stand clear of rounding.
  font.setPixelSize(100);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

double spread(const QFont& font) {
  QFontMetricsF metrics(font);
  // Starts above any real advance, so the first digit replaces it; the widest starts at 0 for the
  // same reason.
  double narrowest = 1e9;
  double widest = 0;
  for (QChar digit : QStringLiteral("0123456789")) {
    narrowest = std::min(narrowest, metrics.horizontalAdvance(digit));
    widest = std::max(widest, metrics.horizontalAdvance(digit));
  }
  return widest - narrowest;
}

class TabularFiguresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureApp();
    QdFontFaces::registerAll();
  }
};

TEST_F(TabularFiguresTest, TwinDrawsEveryDigitAtOneWidthAndKeepsOtherGlyphs) {
  EXPECT_GT(spread(sized("Pretendard")), 5.0);  // the bundled default figures are proportional
  EXPECT_EQ(QdTabularFigures::twinOf("Pretendard"), kQdTabularFamily);
  for (int weight : {400, 600, 700}) {
    SCOPED_TRACE(weight);
    const QFont twin = sized(kQdTabularFamily, weight);
    // QFontInfo names the face found, not the one asked for, so a missing twin replaced by another
    // family fails here.
    EXPECT_EQ(QFontInfo(twin).family(), kQdTabularFamily);
    EXPECT_EQ(QFontInfo(twin).weight(), weight);
    EXPECT_LT(spread(twin), 0.01);
    // Letters are the family's own.
    EXPECT_DOUBLE_EQ(QFontMetricsF(twin).horizontalAdvance("Quendrile"),
                     QFontMetricsF(sized("Pretendard", weight)).horizontalAdvance("Quendrile"));
  }
}

TEST_F(TabularFiguresTest, TabularStylesLeadWithTheTwin) {
  struct Case {
    const char* name;
    QdTextStyle (*style)();
    bool tabular;
  };
  const Case cases[] = {{"display", &QdScale::display, true},
                        {"mono", &QdScale::mono, true},
                        {"meta", &QdScale::meta, true},
                        {"body", &QdScale::body, false},
                        {"caption", &QdScale::caption, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QFont font = c.style().font();
    EXPECT_EQ(font.families().front(), c.tabular ? kQdTabularFamily : "Pretendard");
    // Checked both ways: styles that are not tabular must really have digits of different widths.
    EXPECT_EQ(spread(font) < 0.01, c.tabular);
  }
}

TEST_F(TabularFiguresTest, RefusesWhatItCannotRead) {
  const QByteArray font = bundled("Pretendard-Regular.otf");
  ASSERT_FALSE(font.isEmpty());
  // The intact bytes must work first; otherwise the refusals below would prove nothing about the
  // damage.
  EXPECT_FALSE(QdTabularFigures::derive(font, "Twin").isEmpty());
  struct Case {
    const char* name;
    QByteArray data;
  };
  QByteArray badDirectory = font;
  // A 12-byte header comes first, then table records holding a 4-byte tag, a 4-byte checksum and
  // the offset. Byte 12 + 8 = 20 is therefore the offset's highest byte, as numbers are stored
  // big-endian.
  badDirectory[12 + 8] = '\x7F';  // first table's offset far beyond the end
  // The header alone announces tables whose records are absent, while the cut font keeps the start
  // of the file and loses its last two thirds.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"header only", font.left(12)},
      {"truncated", font.left(font.size() / 3)},
      {"not a font", QByteArray(4096, 'x')},
      {"table beyond the end", badDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(QdTabularFigures::derive(c.data, "Twin").isEmpty());
  }
}

}  // namespace
}  // namespace quendrile::design
