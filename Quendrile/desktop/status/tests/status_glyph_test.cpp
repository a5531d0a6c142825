/*
 * Exercises the glyph drawing functions pixel by pixel, then the darkAround helper that reads a
 * panel's brightness. Pure functions (selection, bar heights, frame numbers) are checked with
 * tables of cases; drawn images are sampled through pixelAt, or laid over a plain panel colour and
 * measured. Points are written in the drawing's own coordinates, with y upwards, so the same point
 * works at each scale. The last image test also writes picture sheets into a renders folder for
 * viewing by eye.
 */
#include "Quendrile/desktop/status/status_glyph.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Quendrile/desktop/status/tray_status_icon.h"

namespace quendrile::desktop {
namespace {

using Kind = NativeFeedback::Kind;
namespace glyph = status_glyph;

// Creates the folder before handing out the path, because saving an image does not make missing
// folders. The root comes from the environment, with /tmp as the fallback, and an existing folder
// is left as it is.
std::filesystem::path renderPath(const std::string& name) {
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  const auto path = std::filesystem::path(binary ? binary : "/tmp") / "renders" / name;
  std::filesystem::create_directories(path.parent_path());
  return path;
}

// The pixel at a point given in points, y measured from the bottom as the drawing does.
QColor pixelAt(const QImage& image, double x, double yFromBottom) {
  // Sizes of a QImage are in device pixels, so points are multiplied by the ratio before the flip.
  // At scale 4 a 16-point mark is 64 pixels high, and the point (12.5, 4) is read at column 50,
  // row 64 - 16 = 48. A y of 0 would land one row below the image, so callers stay above it.
  const double scale = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(x * scale),
                          static_cast<int>(image.height() - yFromBottom * scale));
}

TEST(StatusGlyphSelect, PicksTheGlyphForEachFeedback) {
  struct Case {
    NativeFeedback feedback;
    bool recording;
    StatusGlyph expected;
  };
  // A running recording beats the feedback, even a failure or listening. Refusals split by their
  // reason: a secure field leaves the resting glyph, while a microphone refusal or one without a
  // reason asks for attention.
  const Case cases[] = {
      {NativeFeedback::of(Kind::ready), false, StatusGlyph::ready},
      {NativeFeedback::of(Kind::listening), false, StatusGlyph::listening},
      {NativeFeedback::of(Kind::processing), false, StatusGlyph::processing},
      {NativeFeedback::of(Kind::failure), false, StatusGlyph::attention},
      {NativeFeedback::of(Kind::failure), true, StatusGlyph::recording},
      {NativeFeedback::refused("secure_field"), false, StatusGlyph::ready},
      {NativeFeedback::refused("microphone_not_authorized"), false, StatusGlyph::attention},
      {NativeFeedback::refused(std::nullopt), false, StatusGlyph::attention},
      {NativeFeedback::of(Kind::success), false, StatusGlyph::ready},
      {NativeFeedback::of(Kind::clipboard), false, StatusGlyph::ready},
      {NativeFeedback::of(Kind::empty), false, StatusGlyph::ready},
      {NativeFeedback::of(Kind::cancelled), false, StatusGlyph::ready},
      {NativeFeedback::notice("word_added"), false, StatusGlyph::ready},
      {NativeFeedback::of(Kind::listening), true, StatusGlyph::recording},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glyph::select(c.feedback, c.recording), c.expected)
        << kindName(c.feedback.kind()) << (c.recording ? " recording" : "");
}

TEST(StatusGlyphBars, HeightsFollowTheLevelsWithTheNewestInTheMiddle) {
  struct Case {
    const char* name;
    std::vector<double> levels;
    std::array<double, 3> heights;
  };
  // The side bars are 0.72 of the middle one: 12 gives 8.64 and the resting 7.212 gives 5.1926. In
  // silence 0.72 * 4 would be 2.88, but 4 is the lowest height. A list without exactly three
  // levels, as in the first two rows, gives the resting shape.
  const Case cases[] = {
      {"two levels rest", {1, 1}, {5.1926, 7.212, 5.1926}},
      {"none rest", {}, {5.1926, 7.212, 5.1926}},
      {"silence", {0, 0, 0}, {4, 4, 4}},
      {"full", {1, 1, 1}, {8.64, 12, 8.64}},
      {"newest in the middle", {0, 0, 1}, {4, 12, 4}},
      {"oldest on the left", {1, 0, 0}, {8.64, 4, 4}},
      {"out of range", {-3, std::nan(""), 7}, {4, 12, 4}},
  };
  // Levels arrive oldest first but are not drawn in that order: the first goes left, the last goes
  // in the middle and the second goes right. So {-3, NaN, 7} reads as 0 on the left, 1 in the
  // middle and 0 on the right.
  for (const Case& c : cases) {
    const auto heights = glyph::barHeights(c.levels);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(heights[i], c.heights[i], 1e-3) << c.name << " " << i;
  }
}

TEST(StatusGlyphFrames, PhasesAreQuantisedToElevenFrames) {
  // Phases are rounded, not cut: 0.26 is nearest to frame 3 of 0 to 10. Values outside 0 to 1 are
  // held at the end frames, and NaN must give 0 so that it never becomes a wild index.
  const std::pair<double, int> cases[] = {{0.95, 10}, {0.04, 0}, {1.7, 10},        {-0.5, 0},
                                          {0.5, 5},   {0.26, 3}, {std::nan(""), 0}};
  for (const auto& [phase, frame] : cases) EXPECT_EQ(glyph::frameNumber(phase), frame) << phase;
}

class StatusGlyphImages : public ::testing::Test {
 protected:
  // Qt allows one application object per process, so an existing one is reused. The object keeps a
  // reference to argc and uses argv for its whole life, which is why both are static; it is left
  // alive until the process ends.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "status_glyph_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

TEST_F(StatusGlyphImages, SizesMatchTheGlyphsAtEveryScale) {
  // The expected sizes are in points times the scale. squared() takes the longer side for both: 30
  // by 16 becomes 30 by 30, and 24 by 18 becomes 24 by 24.
  for (const double scale : {1.0, 2.0}) {
    EXPECT_EQ(glyph::mark(false, scale).size(), QSize(16, 16) * scale);
    EXPECT_EQ(glyph::listening({0.2, 0.5, 0.9}, false, scale).size(), QSize(30, 16) * scale);
    EXPECT_EQ(glyph::breathing(0.3, true, scale).size(), QSize(16, 16) * scale);
    EXPECT_EQ(glyph::recordingDot(0.3, true, scale).size(), QSize(8, 16) * scale);
    EXPECT_EQ(glyph::attention(false, false, scale).size(), QSize(24, 18) * scale);
    EXPECT_EQ(glyph::squared(glyph::listening({}, false, scale)).size(), QSize(30, 30) * scale);
    EXPECT_EQ(glyph::squared(glyph::attention(false, false, scale)).size(), QSize(24, 24) * scale);
  }
  EXPECT_EQ(glyph::pointSize(StatusGlyph::listening), QSizeF(30, 16));
}

TEST_F(StatusGlyphImages, TheMarkIsADiscWithAWaveCutThrough) {
  // Scale 4 gives each point four pixels, so the samples fall well inside a shape and not on its
  // softened edge. The same point is read in both images to show that only the ink changes with
  // the panel.
  const QImage light = glyph::mark(false, 4);
  const QImage dark = glyph::mark(true, 4);
  EXPECT_EQ(pixelAt(light, 0.3, 0.3).alpha(), 0) << "outside the disc";
  EXPECT_EQ(pixelAt(light, 12.5, 4).alpha(), 255) << "inside the disc, away from the wave";
  EXPECT_LT(pixelAt(light, 12.5, 4).lightness(), 60) << "dark ink on a light panel";
  EXPECT_GT(pixelAt(dark, 12.5, 4).lightness(), 200) << "light ink on a dark panel";
  // The stem of the wave at x = 10.6 runs from 7.1 to 11.4 down from the top: cut out.
  EXPECT_EQ(pixelAt(light, 10.6, 16 - 9).alpha(), 0) << "the stem is clear";
}

TEST_F(StatusGlyphImages, ColouredGlyphsCarryTheirOwnColours) {
  // The point (4, 8) is the middle of the 8 by 16 dot. Comparing whole colours also checks the
  // alpha, so phase 0 must be fully opaque.
  const QColor lightRed = pixelAt(glyph::recordingDot(0, false, 4), 4, 8);
  const QColor darkRed = pixelAt(glyph::recordingDot(0, true, 4), 4, 8);
  EXPECT_EQ(lightRed, QColor(255, 59, 48));
  EXPECT_EQ(darkRed, QColor(255, 69, 58));
  EXPECT_LT(pixelAt(glyph::recordingDot(1, false, 4), 4, 8).alpha(), 100) << "faded at phase 1";

  // The badge is orange by default. With the second argument set it takes the ink instead, black
  // on a light panel and white on a dark one.
  EXPECT_EQ(pixelAt(glyph::attention(false, false, 4), 21, 15), QColor(255, 149, 0));
  EXPECT_EQ(pixelAt(glyph::attention(false, true, 4), 21, 15), QColor(Qt::black));
  EXPECT_EQ(pixelAt(glyph::attention(true, true, 4), 21, 15), QColor(Qt::white));
  // The clear ring between the badge and the mark.
  // A point of the disc 4.1 pt from the badge centre, on the line between the two centres.
  EXPECT_LT(pixelAt(glyph::attention(false, false, 4), 17.59, 12.72).alpha(), 30);
  // The mark sits 4 points right and 1 point up inside the attention glyph, so (17.59, 12.72)
  // there is (13.59, 11.72) here. Full ink at this place proves that the gap above comes from the
  // ring and not from the wave.
  EXPECT_EQ(pixelAt(glyph::mark(false, 4), 13.59, 11.72).alpha(), 255) << "same point, no cut";
}

TEST_F(StatusGlyphImages, BreathingFramesAreCachedAndFade) {
  // Phase 0.96 rounds to frame 10, the same as 1.0. Equal cache keys mean that both calls returned
  // the same image data, which comparing pixels could not show.
  const QImage first = glyph::breathing(0.96, false, 2);
  const QImage again = glyph::breathing(1.0, false, 2);
  EXPECT_EQ(first.cacheKey(), again.cacheKey()) << "the same frame is drawn once";
  EXPECT_EQ(pixelAt(glyph::breathing(0, false, 4), 12.5, 4).alpha(), 255);
  // At phase 1 the mark keeps 0.6 of its opacity, and 0.6 * 255 = 153.
  EXPECT_NEAR(pixelAt(glyph::breathing(1, false, 4), 12, 5).alpha(), 153, 3);
}

// The image laid over a panel of one colour, in device pixels.
QImage onPanel(const QImage& glyphImage, const QColor& panel) {
  QImage pixels = glyphImage;
  // With its ratio left at 2 the image would be painted at half its pixel size and cover only a
  // quarter of the canvas, which is sized in device pixels.
  pixels.setDevicePixelRatio(1);
  QImage out(pixels.size(), QImage::Format_ARGB32);
  out.fill(panel);
  QPainter painter(&out);
  painter.drawImage(QPoint(0, 0), pixels);
  return out;
}

// The largest lightness step between the panel and any pixel of the glyph over it.
int contrastOn(const QImage& glyphImage, const QColor& panel) {
  // Takes the strongest pixel and not an average, since thin ink or a thin rim is enough to make
  // the shape visible. A glyph that melts into the panel gives 0.
  const QImage out = onPanel(glyphImage, panel);
  int most = 0;
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      most = std::max(most, std::abs(out.pixelColor(x, y).lightness() - panel.lightness()));
    }
  }
  return most;
}

TEST_F(StatusGlyphImages, TheOutlinedGlyphReadsOnLightAndDarkPanels) {
  // The ink is chosen from the application's palette; the panel is the desktop's and may be
  // either. Every pairing keeps a strong step between glyph and panel.
  const QColor panels[] = {QColor(246, 245, 244), QColor(255, 255, 255), QColor(36, 36, 40),
                           QColor(0, 0, 0), QColor(128, 128, 128)};
  // The mid grey panel is the hardest: from 128 a step of 90 needs a pixel at 38 or darker, or at
  // 218 or lighter. Where ink and panel are alike, as with light ink on white, the step has to
  // come from the rim.
  for (const bool dark : {false, true}) {
    for (const QColor& panel : panels) {
      for (const QImage& image :
           {glyph::mark(dark, 2), glyph::listening({0.5, 0.5, 0.5}, dark, 2),
            glyph::attention(dark, true, 2)}) {
        SCOPED_TRACE((dark ? "light ink on " : "dark ink on ") + panel.name().toStdString());
        EXPECT_GE(contrastOn(glyph::outlined(glyph::squared(image), dark), panel), 90);
      }
    }
  }
}

TEST_F(StatusGlyphImages, TheOutlineKeepsTheGlyphAndItsSize) {
  for (const double scale : {1.0, 2.0}) {
    const QImage plain = glyph::squared(glyph::mark(true, scale));
    const QImage rimmed = glyph::outlined(plain, true);
    EXPECT_EQ(rimmed.size(), plain.size());
    EXPECT_EQ(rimmed.devicePixelRatio(), scale);
    const QColor ink = pixelAt(rimmed, 12.5, 4);
    EXPECT_NEAR(ink.alpha(), pixelAt(plain, 12.5, 4).alpha(), 2) << "the ink itself";
    EXPECT_NEAR(ink.lightness(), pixelAt(plain, 12.5, 4).lightness(), 2);
    // Half a point outside the disc: the rim, dark around light ink.
    const QColor rim = pixelAt(rimmed, 8, 0.6);
    // The plain image is empty here, so whatever the outlined one shows at this point was added by
    // the outline.
    EXPECT_EQ(pixelAt(plain, 8, 0.6).alpha(), 0);
    EXPECT_GT(rim.alpha(), 150);
    EXPECT_LT(rim.lightness(), 60);
    EXPECT_EQ(pixelAt(rimmed, 0.2, 0.2).alpha(), 0) << "the corner stays clear";
  }
}

TEST_F(StatusGlyphImages, RendersEveryGlyphForPeopleToLookAt) {
  // One sheet per panel colour: rest, listening (low, high), breathing, dot, attention, plain.
  for (const bool dark : {false, true}) {
    const double scale = 4;
    const std::vector<QImage> images = {
        glyph::squared(glyph::mark(dark, scale)),
        glyph::squared(glyph::listening({0.1, 0.2, 0.3}, dark, scale)),
        glyph::squared(glyph::listening({0.6, 0.8, 1.0}, dark, scale)),
        glyph::squared(glyph::breathing(0.6, dark, scale)),
        glyph::squared(glyph::recordingDot(0, dark, scale)),
        glyph::squared(glyph::attention(dark, false, scale)),
        glyph::squared(glyph::attention(dark, true, scale)),
    };
    // The widest squared glyph is 30 points, so a cell of 34 leaves 2 points on each side: 136
    // pixels for an image of 120.
    const int cell = 34 * scale;
    QImage sheet(cell * static_cast<int>(images.size()), cell, QImage::Format_ARGB32);
    sheet.fill(dark ? QColor(36, 36, 40) : QColor(238, 238, 242));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < images.size(); ++i) {
      QImage pixels = images[i];
      pixels.setDevicePixelRatio(1);
      painter.drawImage(QPoint(static_cast<int>(i) * cell + (cell - pixels.width()) / 2,
                               (cell - pixels.height()) / 2),
                        pixels);
    }
    // Painting is finished before the sheet is read for saving.
    painter.end();
    const auto path = renderPath(dark ? "status_glyphs_dark.png" : "status_glyphs_light.png");
    ASSERT_TRUE(sheet.save(QString::fromStdString(path.string())));

    // The tray's outlined images on both panels, the ink chosen for `dark`.
    QImage tray(cell * static_cast<int>(images.size()), cell * 2, QImage::Format_ARGB32);
    tray.fill(QColor(238, 238, 242));
    QPainter trayPainter(&tray);
    trayPainter.fillRect(QRect(0, cell, tray.width(), cell), QColor(36, 36, 40));
    // Row 0 lies on the light half and row 1 on the dark half, so the two files together show both
    // inks on both panels.
    for (int row = 0; row < 2; ++row) {
      for (std::size_t i = 0; i < images.size(); ++i) {
        QImage pixels = glyph::outlined(images[i], dark);
        pixels.setDevicePixelRatio(1);
        trayPainter.drawImage(QPoint(static_cast<int>(i) * cell + (cell - pixels.width()) / 2,
                                     row * cell + (cell - pixels.height()) / 2),
                              pixels);
      }
    }
    trayPainter.end();
    const auto trayPath =
        renderPath(dark ? "status_tray_light_ink.png" : "status_tray_dark_ink.png");
    ASSERT_TRUE(tray.save(QString::fromStdString(trayPath.string())));
  }
}

}  // namespace
}  // namespace quendrile::desktop

namespace quendrile::desktop {
namespace {

// The panel's colour decides, whatever the icon inside shows.
TEST(TrayPanelColour, ThePixelsAroundTheIconDecide) {
  struct Case {
    const char* name;
    QColor panel;
    QColor icon;
    std::optional<bool> dark;
  };
  // The border decides alone. In the mid grey row the white icon fills 576 of 900 pixels, and a
  // plain average would be about 206 and read as light. A fully transparent border gives no
  // answer, although its colour values are black.
  const Case cases[] = {
      {"light panel, white glyph", QColor(235, 235, 235), Qt::white, false},
      {"light panel, dark glyph", QColor(235, 235, 235), QColor(20, 20, 20), false},
      {"dark panel, white glyph", QColor(30, 30, 34), Qt::white, true},
      {"mid grey, just dark", QColor(120, 120, 120), Qt::white, true},
      {"transparent all round", QColor(0, 0, 0, 0), Qt::white, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage around(30, 30, QImage::Format_ARGB32);
    around.fill(c.panel);
    const QRect icon(3, 3, 24, 24);
    {
      // The inner block ends the painter before darkAround reads the image. The icon rectangle
      // leaves a border of 3 pixels on each side.
      QPainter painter(&around);
      painter.fillRect(icon, c.icon);
    }
    EXPECT_EQ(darkAround(around, icon), c.dark);
  }
}

}  // namespace
}  // namespace quendrile::desktop
