/*
 * Tests the HUD widgets by their geometry and getters, without showing them or running an event
 * loop. Time comes from a manual queue: advancing it moves the clock the animations read, so
 * half-way values can be checked without waiting. Display options are set per test by a scoped
 * object, which must exist before the widget, since constructors may read the options.
 */
#include "Quendrile/desktop/hud/hud_views.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "Quendrile/desktop/hud/hud_symbols.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::desktop::hud {
namespace {

// Gives each test its own queue, so clock and pending calls start fresh, while the QApplication is
// shared by the whole process.
class HudViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static.
    static int argc = 1;
    static char name[] = "hud_views_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  dispatch::ManualQueue main;
  // Declared after the queue it points to, so it is built later and destroyed first.
  dispatch::ScopedMainQueue scope{main};
};

TEST_F(HudViewsTest, SurfaceMaterialFollowsTransparencyAndContrast) {
  ScopedDisplayOptions options({false, true, false});
  HudSurface surface(nullptr, QSizeF(64, 36));
  // The margin of 40 on all sides: 64 + 80 = 144 and 36 + 80 = 116.
  EXPECT_EQ(surface.geometry(), QRect(-40, -40, 144, 116));
  EXPECT_EQ(surface.plate()->geometry(), QRect(40, 40, 64, 36));
  EXPECT_EQ(surface.blur(), nullptr);
  EXPECT_EQ(surface.plate()->fillAlpha, 1.0);

  // The explicit false overrides the reduced transparency set above; the empty contrast argument
  // still falls back to it.
  surface.updateMaterial(false, std::nullopt);
  ASSERT_NE(surface.blur(), nullptr);
  EXPECT_EQ(surface.blur()->geometry(), surface.plate()->geometry());
  // Directly below the plate.
  const auto children = surface.children();
  // Qt lists children from bottom to top, so neighbouring indices mean neighbouring layers.
  EXPECT_EQ(children.indexOf(surface.blur()) + 1, children.indexOf(surface.plate()));
  EXPECT_DOUBLE_EQ(surface.plate()->fillAlpha, 0.62);
  EXPECT_DOUBLE_EQ(surface.plate()->borderWidth, 0.5);

  surface.updateMaterial(false, true);
  EXPECT_EQ(surface.blur(), nullptr);
  EXPECT_DOUBLE_EQ(surface.plate()->fillAlpha, 1.0);
  EXPECT_DOUBLE_EQ(surface.plate()->borderWidth, 1.0);
  // QColor stores its channels as integers, hence the wide tolerance.
  EXPECT_NEAR(surface.plate()->borderColour.alphaF(), 0.7, 0.01);
}

TEST_F(HudViewsTest, WaveShowsNewestLevelInTheMiddleFirst) {
  ScopedDisplayOptions options({});
  HudWave wave;
  EXPECT_EQ(wave.size(), QSize(27, 16));
  // All five pushes happen at the same instant; the last one sets the move that the next 0.1 s
  // completes.
  for (int i = 0; i < 5; ++i) wave.push(1);
  main.advanceBy(dispatch::seconds(0.1));
  auto h = wave.barHeights();
  EXPECT_NEAR(h[0], 8, 1e-6);
  EXPECT_NEAR(h[2], 16, 1e-6);
  wave.push(0);
  // Half way through the 0.1 s move.
  main.advanceBy(dispatch::seconds(0.05));
  h = wave.barHeights();
  EXPECT_NEAR(h[2], (16 + 4.8) / 2, 1e-6);
  main.advanceBy(dispatch::seconds(0.05));
  h = wave.barHeights();
  EXPECT_NEAR(h[2], 4.8, 1e-6);
  // The zero has reached only the middle bar; the outer ones still stand for older levels of 1.
  EXPECT_NEAR(h[0], 8, 1e-6);
  EXPECT_NEAR(h[4], 8, 1e-6);
}

TEST_F(HudViewsTest, WaveRestsUnderReduceMotion) {
  ScopedDisplayOptions options({true, false, false});
  HudWave wave;
  wave.push(1);
  // This is the middle resting height, reached without advancing the clock because the wave was
  // already built at rest.
  EXPECT_NEAR(wave.barHeights()[2], 9.616, 1e-6);
}

TEST_F(HudViewsTest, LabelCutsWithAnEllipsisAndKeycapsHaveTheirSize) {
  HudLabel label("A rather long capsule text", labelFont(), contentColour());
  const QSize size = label.textSize();
  label.resize(size);
  EXPECT_EQ(label.shownText(), "A rather long capsule text");
  // At half the width the text no longer fits; string() still returns all of it.
  label.resize(size.width() / 2, size.height());
  EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026)));
  EXPECT_LT(label.shownText().size(), label.string().size());

  HudKeycap esc("esc");
  EXPECT_EQ(esc.height(), 20);
  EXPECT_GE(esc.width(), 20);
  HudKeycap v("V");
  // A single narrow letter falls back to the smallest width. For "esc" the width depends on the
  // font, so only a lower bound is checked.
  EXPECT_EQ(v.width(), 20);
}

TEST_F(HudViewsTest, DrainRingEmptiesAndStaysEmpty) {
  {
    ScopedDisplayOptions options({});
    HudDrainRing ring;
    EXPECT_EQ(ring.size(), QSize(26, 26));
    ring.drain(2);
    main.advanceBy(dispatch::seconds(1));
    EXPECT_NEAR(ring.strokeEnd(), 0.5, 1e-6);
    main.advanceBy(dispatch::seconds(1));
    EXPECT_EQ(ring.strokeEnd(), 0);
    // Well past the end the ring must not spring back to full.
    main.advanceBy(dispatch::seconds(5));
    EXPECT_EQ(ring.strokeEnd(), 0);
  }
  // The block above ended the first options, so these apply to a new ring. It stays full even
  // after its 2 seconds have passed.
  ScopedDisplayOptions reduced({true, false, false});
  HudDrainRing ring;
  ring.drain(2);
  main.advanceBy(dispatch::seconds(3));
  EXPECT_EQ(ring.strokeEnd(), 1);
}

TEST_F(HudViewsTest, IconPopsAndEverySymbolIsDrawn) {
  ScopedDisplayOptions options({});
  HudIcon icon("checkmark", contentColour());
  icon.pop();
  EXPECT_NEAR(icon.scaleNow(), 0.4, 1e-6);
  main.advanceBy(dispatch::seconds(0.45));
  EXPECT_NEAR(icon.scaleNow(), 1, 1e-6);

  for (const char* name :
       {"waveform", "waveform.slash", "mic", "mic.slash", "ellipsis", "checkmark", "clipboard",
        "arrow.left.arrow.right", "exclamationmark.circle", "exclamationmark.triangle",
        "arrow.uturn.backward", "xmark", "lock", "keyboard"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(hasSymbol(name));
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSymbol(painter, name, QRectF(0, 0, 16, 16), Qt::white);
    // The painter is ended before the pixels are read.
    painter.end();
    int inked = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) inked += qAlpha(image.pixel(x, y)) > 0;
    }
    // More than 10 of the 256 pixels must carry ink, which catches a name that is known but draws
    // nothing.
    EXPECT_GT(inked, 10);
  }
  // Shows that hasSymbol does not simply accept any name.
  EXPECT_FALSE(hasSymbol("no.such.symbol"));
}

}  // namespace
}  // namespace quendrile::desktop::hud
