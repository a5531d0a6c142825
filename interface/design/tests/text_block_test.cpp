/*
 * Checks that drawing and measuring text give the right result on every call, whatever was drawn
 * before. Text goes through two helpers: paint() renders it into a transparent image, measure()
 * returns its size, and pictures are compared pixel by pixel or by their inked rows. Fonts and
 * layouts may be kept between calls, so QdTextStyle::fontsChanged() is called where a result has
 * to be worked out afresh. The remaining tests cover wrapping, the fonts made from a style, and
 * line breaks.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "interface/design/qd_font.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_text_style.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::design {
namespace {

class TextBlockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureApp();
    QdFontFaces::registerAll();
  }
};

QdTextStyle bodyStyle() {
  QdTextStyle style;
  style.family = QString::fromLatin1(kPretendardFamily);
  style.fallback = {QStringLiteral("DejaVu Sans")};
  style.size = 14;
  style.weight = 400;
  style.height = 1.4;
  return style;
}

// One call of the text block: what it draws and what it is measured with.
struct Drawn {
  QString text;
  QdTextStyle style;
  double width;
  // Rows that leave this out wrap. It reaches draw() only, as measure() below takes no such flag.
  bool wrap = true;
};

QImage paint(const Drawn& drawn) {
  // Every picture has the same size, so two of them differ only by what was drawn. The widest text
  // used, 400 pixels from x 10, still fits in 420.
  QImage image(420, 160, QImage::Format_ARGB32_Premultiplied);
  // On a transparent ground, any pixel with an alpha above 0 is ink, which inkedRows() relies on.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QdTextBlock::draw(painter, QRectF(10, 10, drawn.width, 140), drawn.text, drawn.style,
                    Qt::black, Qt::AlignLeft | Qt::AlignTop, drawn.wrap);
  // Painting has to be finished before the image is handed to the caller.
  painter.end();
  return image;
}

QSizeF measure(const Drawn& drawn) {
  return QdTextBlock::measure(drawn.text, drawn.style, drawn.width);
}

int inkedRows(const QImage& image) {
  int rows = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) != 0) {
        ++rows;
        // One inked pixel is enough, so a row counts once however much is drawn on it.
        break;
      }
    }
  }
  return rows;
}

// A text drawn and measured once, then again with one thing changed: the second call must
// give what a first call with those values gives, never what was kept from the first.
TEST_F(TextBlockTest, AChangeAfterAPaintGivesTheNewLayout) {
  const QdTextStyle body = bodyStyle();
  QdTextStyle bold = body;
  bold.weight = 700;
  QdTextStyle spaced = body;
  spaced.letterSpacing = 2;
  QdTextStyle tabular = body;
  tabular.tabular = true;
  // This variant changes the colour as well as the line height; the ones above change a single
  // field.
  QdTextStyle tall = body.withColor(qRgb(200, 0, 0));
  tall.height = 2.0;

  struct Case {
    const char* name;
    Drawn before;
    Drawn after;
    // False means that the sizes are not compared, not that they must be equal.
    bool sizeChanges;
  };
  const QString sentence = QStringLiteral("one two three four five six seven");
  // Turning wrap off changes the picture but not the size, because measure() is given the same
  // text, style and width both times. The eliding row does expect another size, since its width
  // drops from 400 to 120.
  const Case cases[] = {
      {"longer text", {"Saved the draft", body, 300}, {"Saved the draft twice", body, 300}, true},
      {"same length text", {"Meeting at ten", body, 300}, {"Meeting at two", body, 300}, false},
      {"narrower width wraps", {sentence, body, 400}, {sentence, body, 90}, true},
      {"wider width unwraps", {sentence, body, 90}, {sentence, body, 400}, true},
      {"narrower width elides", {sentence, body, 400, false}, {sentence, body, 120, false}, true},
      {"wrap turned off", {sentence, body, 90, true}, {sentence, body, 90, false}, false},
      {"larger size", {"Dictation", body, 300}, {"Dictation", body.withSize(22), 300}, true},
      {"heavier weight", {"Dictation", body, 300}, {"Dictation", bold, 300}, true},
      {"letter spacing", {"Dictation", body, 300}, {"Dictation", spaced, 300}, true},
      {"tabular figures", {"1111", body, 300}, {"1111", tabular, 300}, true},
      {"taller line box", {sentence, body, 90}, {sentence, tall, 90}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first values are drawn and measured before the changed ones, so anything kept from them
    // is there to be wrongly reused.
    const QImage before = paint(c.before);
    const QSizeF beforeSize = measure(c.before);

    const QImage after = paint(c.after);
    const QSizeF afterSize = measure(c.after);
    // Without a visible difference the row could not tell a fresh layout from a stale one.
    EXPECT_NE(after, before) << "the change does not show";
    if (c.sizeChanges) {
      EXPECT_NE(afterSize, beforeSize);
    }

    // Everything kept so far is dropped; this is what the changed values give on their own.
    QdTextStyle::fontsChanged();
    // Drawn again with nothing kept, the same values must give an identical picture.
    EXPECT_EQ(after, paint(c.after));
    EXPECT_EQ(afterSize, measure(c.after));
  }
}

TEST_F(TextBlockTest, WrappingAndElidingFollowTheWidthOfEachCall) {
  const QString sentence = QStringLiteral("one two three four five six seven eight");
  const QdTextStyle body = bodyStyle();
  const QSizeF wide = measure({sentence, body, 400});
  const QSizeF narrow = measure({sentence, body, 90});
  EXPECT_DOUBLE_EQ(wide.height(), body.lineBox());
  // The sentence fits on one line at 400 pixels but needs at least three at 90.
  EXPECT_GE(narrow.height(), 3 * body.lineBox());
  EXPECT_LE(narrow.width(), 90);
  // Drawn narrow, the lines reach further down than drawn wide; the same width again gives
  // the same picture.
  EXPECT_GT(inkedRows(paint({sentence, body, 90})), inkedRows(paint({sentence, body, 400})));
  EXPECT_EQ(paint({sentence, body, 90}), paint({sentence, body, 90}));
  // Measured wide once more after the narrow calls, the text must be back to one line.
  EXPECT_DOUBLE_EQ(measure({sentence, body, 400}).height(), body.lineBox());
}

TEST_F(TextBlockTest, FontsFollowTheStyleAndTheRegisteredSubstitutions) {
  const QdTextStyle body = bodyStyle();
  struct Case {
    const char* name;
    QdTextStyle style;
    int pixelSize;
    int weight;
    double letterSpacing;
  };
  QdTextStyle spaced = body;
  spaced.letterSpacing = 1.5;
  // Pixel sizes are whole numbers, so 15.6 becomes 16. The body style comes first and last, to
  // show that the styles between leave no trace on it.
  const Case cases[] = {
      {"body", body, 14, 400, 0},
      {"larger", body.withSize(20), 20, 400, 0},
      {"rounded size", body.withSize(15.6), 16, 400, 0},
      {"heavier", body.withWeight(600), 14, 600, 0},
      {"spaced", spaced, 14, 400, 1.5},
      {"body again", body, 14, 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QFont font = c.style.font();
    EXPECT_EQ(font.pixelSize(), c.pixelSize);
    EXPECT_EQ(font.weight(), c.weight);
    EXPECT_DOUBLE_EQ(font.letterSpacing(), c.letterSpacing);
    // The spacing is a number of pixels added after each letter, not a percentage of its width.
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
  }

  // A family that stands for an installed face is replaced once the substitution is known.
  QdTextStyle alias = body;
  alias.family = QStringLiteral("Quendrile Test Alias");
  // With no substitution known, the family's own name comes first. This call also lets the font be
  // kept, which the next steps must overcome.
  EXPECT_EQ(alias.font().families().first(), alias.family);
  QFont::insertSubstitution(alias.family, QStringLiteral("DejaVu Serif"));
  // Substitutions are global to Qt and the style is not told of them, so the kept fonts are
  // dropped by hand after each change.
  QdTextStyle::fontsChanged();
  const QStringList families = alias.font().families();
  // Undone before the assertions, because a failing ASSERT leaves the test at once and the
  // substitution would stay for later tests.
  QFont::removeSubstitutions(alias.family);
  QdTextStyle::fontsChanged();
  ASSERT_FALSE(families.isEmpty());
  // Qt keeps substitutes in lower case.
  EXPECT_EQ(families.first().toLower(), QStringLiteral("dejavu serif"));
  EXPECT_FALSE(families.contains(alias.family));
  EXPECT_EQ(alias.font().families().first(), alias.family);
}

TEST_F(TextBlockTest, LineBreaksAndEmptyTextKeepTheirShape) {
  const QdTextStyle body = bodyStyle();
  struct Case {
    const char* name;
    QString text;
    int lines;
  };
  // Each line break adds a line box even when nothing stands between two of them, so the third
  // text has 3 lines. Empty text still takes up 1.
  const Case cases[] = {
      {"one line", "Hello", 1},
      {"two lines", "Hello\nworld", 2},
      {"blank line between", "Hello\n\nworld", 3},
      {"empty", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(QdTextBlock::measure(c.text, body).height(), c.lines * body.lineBox());
    EXPECT_DOUBLE_EQ(QdTextBlock::measure(c.text, body, 400).height(),
                     c.lines * body.lineBox());
  }
  QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Empty text is measured as one line high, yet drawing it must leave no pixel behind.
  QdTextBlock::draw(painter, QRectF(0, 0, 50, 50), QString(), body, Qt::black, Qt::AlignLeft);
  painter.end();
  EXPECT_EQ(inkedRows(image), 0);
}

}  // namespace
}  // namespace quendrile::design
