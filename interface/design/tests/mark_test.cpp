/*
 * Renders the mark into images and checks single pixels, the painted bounds and the stroke's
 * width, then counts the widget's repaints. Points are given on a 32-unit grid and mapped to
 * pixels by at(), so the same tables serve several image sizes. The pixel tests drive
 * ResolvePainter directly through render(); only the repaint test creates a widget and needs the
 * application.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "interface/design/quendrile_mark.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::design {
namespace {

const QColor kInk(0x14, 0x16, 0x1B);

// The background goes in before the painter starts, so whatever the mark leaves unpainted keeps
// that colour, or stays at alpha 0 by default.
QImage render(int width, int height, QColor background = Qt::transparent) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  ResolvePainter(kInk).paint(painter, QSizeF(width, height));
  return image;
}

// The pixel covering a point of the 32-unit grid.
QRgb at(const QImage& image, double gx, double gy) {
  // Grid x 21.2 lands in pixel 10 at width 16, 21 at width 32 and 42 at width 64. Coordinates must
  // stay from 0 to below 32, or the pixel falls outside the image.
  const int x = static_cast<int>(std::floor(gx * image.width() / 32.0));
  const int y = static_cast<int>(std::floor(gy * image.height() / 32.0));
  return image.pixel(x, y);
}

// At size 16 a pixel spans two grid units, so a point near an edge may share its pixel with the
// other side; fromSize leaves such a point out at small sizes.
struct Point {
  const char* what;
  double x;
  double y;
  int fromSize = 0;  // sampled only from this size up, where a pixel is small enough
};

// Well inside the disc and away from the cut-out.
constexpr Point kDisc[] = {
    {"upper middle", 16, 5},    {"upper left", 9, 9}, {"lower left", 10, 24},
    {"bottom", 16, 27},         {"right", 25, 19},    {"left of the stroke", 17, 22},
    {"below the wave", 14, 20},
};
// On the wave and on the stroke's rounded end.
constexpr Point kCutOut[] = {
    {"opening at the disc edge", 3.2, 17.1}, {"trough", 7.2, 18.8},           {"crest", 17.2, 10.4},
    {"vertical stroke", 21.2, 20},           {"rounded end", 21.2, 24.4, 32},
};
// Outside the disc.
constexpr Point kOutside[] = {
    {"top left corner", 1, 1}, {"right of the disc", 30.5, 16}, {"above", 16, 1.5},
    {"below", 16, 31},         {"bottom right", 27, 28},
};

TEST(QuendrileMark, DiscIsOpaqueWhileCutOutAndOutsideStayTransparent) {
  for (int size : {16, 32, 64}) {
    SCOPED_TRACE(size);
    const QImage image = render(size, size);
    // A thinner stroke leaves more of its edge pixels partly covered.
    const int clearAlpha = size <= 16 ? 64 : 24;
    for (const Point& p : kDisc) {
      SCOPED_TRACE(p.what);
      EXPECT_GE(qAlpha(at(image, p.x, p.y)), 250);
      // rgb() drops the alpha, so this compares the colour alone; the line above covers opacity.
      EXPECT_EQ(QColor::fromRgba(at(image, p.x, p.y)).rgb(), kInk.rgb());
    }
    for (const Point& p : kCutOut) {
      if (size < p.fromSize) continue;
      SCOPED_TRACE(p.what);
      EXPECT_LE(qAlpha(at(image, p.x, p.y)), clearAlpha);
    }
    for (const Point& p : kOutside) {
      SCOPED_TRACE(p.what);
      // Exactly zero, with no allowance for antialiasing, as these points lie well clear of the
      // disc.
      EXPECT_EQ(qAlpha(at(image, p.x, p.y)), 0);
    }
  }
}

TEST(QuendrileMark, DiscBoundsAndStrokeWidthScaleWithTheSize) {
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    const QImage image = render(size, size);
    // Bounds start inverted so that the first painted pixel sets all four. Right and bottom are
    // exclusive, hence the x + 1 and y + 1 below.
    int left = size, top = size, right = -1, bottom = -1;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (qAlpha(image.pixel(x, y)) == 0) continue;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
    }
    // Partly covered edge pixels count as painted, so bounds round outwards: at size 16 a unit is
    // 0.5 pixels, and 3 to 29 units becomes 1.5 to 14.5, found as 1 to 15.
    const double unit = size / 32.0;
    EXPECT_EQ(left, std::floor(3 * unit));
    EXPECT_EQ(top, std::floor(3 * unit));
    EXPECT_EQ(right, std::ceil(29 * unit));
    EXPECT_EQ(bottom, std::ceil(29 * unit));

    // Across the vertical stroke, the missing coverage adds up to the stroke's width.
    const int row = static_cast<int>(20 * unit);
    // Summing coverage measures the width even when edges fall between pixels. At size 16 this
    // reads columns 9 to 11 of row 10 and expects 1.35 cleared pixels. The range must hold the
    // whole stroke with only solid disc on either side.
    double cleared = 0;
    for (int x = static_cast<int>(18 * unit); x < static_cast<int>(25 * unit); ++x) {
      cleared += 1.0 - qAlpha(image.pixel(x, row)) / 255.0;
    }
    EXPECT_NEAR(cleared, 2.7 * unit, 0.08);
  }
}

TEST(QuendrileMark, CutOutShowsTheBackgroundBehindTheMark) {
  const QColor background(0x4A, 0x6C, 0xF7);
  const QImage image = render(32, 32, background);
  // The cut-out has to be left unpainted; erasing it after filling the disc would wipe out the
  // background too.
  EXPECT_EQ(QColor::fromRgba(at(image, 21.2, 20)).rgb(), background.rgb());
  EXPECT_EQ(QColor::fromRgba(at(image, 1, 1)).rgb(), background.rgb());
  EXPECT_EQ(QColor::fromRgba(at(image, 16, 6)).rgb(), kInk.rgb());
}

TEST(QuendrileMark, NonSquareSizesStretchTheMark) {
  // Here a grid unit is 2 pixels wide and 1 high. A mark kept round and centred would span columns
  // 19 to 45 and leave the pixel at (10, 10) empty.
  const QImage image = render(64, 32);
  EXPECT_GE(qAlpha(at(image, 16, 6)), 250);
  EXPECT_EQ(qAlpha(at(image, 30.5, 16)), 0);
  EXPECT_EQ(qAlpha(image.pixel(5, 16)), 0);     // the disc starts at x = 6 when twice as wide
  EXPECT_GE(qAlpha(image.pixel(10, 10)), 250);  // grid (5, 10) lies inside the widened disc
}

// Counts the paints the widget receives.
class CountedMark : public QuendrileMark {
 public:
  using QuendrileMark::QuendrileMark;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    QuendrileMark::paintEvent(event);
  }
};

TEST(QuendrileMark, RepaintsOnlyWhenTheColourChanges) {
  const ResolvePainter ink(kInk);
  EXPECT_FALSE(ResolvePainter(kInk).shouldRepaint(ink));
  EXPECT_TRUE(ResolvePainter(Qt::white).shouldRepaint(ink));

  // Qt requires a QApplication before the first widget is constructed.
  testing::ensureApp();
  CountedMark mark(32, kInk);
  EXPECT_EQ(mark.size(), QSize(32, 32));
  mark.show();
  QApplication::processEvents();
  // Showing may paint more than once, so later counts are taken relative to this one.
  const int shown = mark.paints;
  EXPECT_GE(shown, 1);
  mark.setColor(kInk);
  QApplication::processEvents();
  EXPECT_EQ(mark.paints, shown);
  mark.setColor(Qt::white);
  QApplication::processEvents();
  // Exactly one more paint: the new colour must schedule an update, and processing events delivers
  // it.
  EXPECT_EQ(mark.paints, shown + 1);
}

}  // namespace
}  // namespace quendrile::design
