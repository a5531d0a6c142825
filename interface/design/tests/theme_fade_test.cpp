// The theme change's cross-fade: the old look over the new one, fading over 200 ms; at once
// with reduced motion or a hidden window; a change in the middle of a fade goes on from what
// is on screen. The middle of a fade is rendered for people to look at.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_motion.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_fade.h"
#include "interface/design/tests/test_app.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::design {
namespace {

class ThemeFadeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureApp();
    QdFontFaces::registerAll();
  }
  void SetUp() override {
    QdMotion::setReduced(false);
    light();
    window.setAutoFillBackground(true);
    window.resize(420, 240);
    auto* column = new QVBoxLayout(&window);
    auto* row = new QWidget;
    auto* inside = new QHBoxLayout(row);
    inside->addWidget(new QLabel(QStringLiteral("Appearance: dark")));
    inside->addStretch();
    inside->addWidget(new QdButton(QStringLiteral("Done"), [] {}));
    column->addWidget(new QdCard(row));
    column->addStretch();
    window.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    QdMotion::setReduced(std::nullopt);
    light();
  }

  static void light() { applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::light)); }
  static void dark() { applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::dark)); }
  // The window's own background as drawn, away from its children.
  QColor background() { return window.grab().toImage().pixelColor(4, window.height() - 4); }
  static void finish(QdThemeFade& fade) {
    fade.animation().setCurrentTime(QdThemeFade::kDurationMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QWidget window;
};

TEST_F(ThemeFadeTest, TheOldLookFadesOutOverTwoHundredMilliseconds) {
  const QColor before = background();
  QdThemeFade::crossFade(&window, dark);
  QdThemeFade* fade = QdThemeFade::running(&window);
  ASSERT_NE(fade, nullptr);
  // The new theme is in place at once; the old look covers it.
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), before.lightness());
  EXPECT_EQ(fade->opacity(), 1.0);
  EXPECT_EQ(fade->animation().duration(), 200);
  EXPECT_EQ(background(), before);

  fade->animation().setCurrentTime(QdThemeFade::kDurationMs / 2);
  EXPECT_NEAR(fade->opacity(), 0.5, 0.01);
  const QColor middle = background();
  const auto png = platform::testing::renderPath("design/theme-fade-middle.png");
  EXPECT_TRUE(window.grab().save(QString::fromStdString(png.string()))) << png;

  finish(*fade);
  EXPECT_EQ(QdThemeFade::running(&window), nullptr);
  const QColor after = background();
  EXPECT_LT(after.lightness(), before.lightness());
  // Half-way, half of each.
  EXPECT_NEAR(middle.red(), (before.red() + after.red()) / 2, 3);
  EXPECT_NEAR(middle.green(), (before.green() + after.green()) / 2, 3);
  EXPECT_NEAR(middle.blue(), (before.blue() + after.blue()) / 2, 3);
}

TEST_F(ThemeFadeTest, IsAtOnceWithReducedMotionOrAHiddenWindow) {
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden window" : "reduced motion");
    light();
    window.setVisible(!hidden);
    QdMotion::setReduced(!hidden);
    bool applied = false;
    QdThemeFade::crossFade(&window, [&] {
      applied = true;
      dark();
    });
    EXPECT_TRUE(applied);
    EXPECT_EQ(QdThemeFade::running(&window), nullptr);
    if (!hidden) {
      EXPECT_EQ(background(), QApplication::palette().color(QPalette::Window));
    }
  }
}

TEST_F(ThemeFadeTest, AChangeInTheMiddleGoesOnFromWhatIsOnScreen) {
  QdThemeFade::crossFade(&window, dark);
  QdThemeFade* first = QdThemeFade::running(&window);
  ASSERT_NE(first, nullptr);
  first->animation().setCurrentTime(QdThemeFade::kDurationMs / 2);
  const QColor middle = background();
  QdThemeFade::crossFade(&window, light);
  QdThemeFade* second = QdThemeFade::running(&window);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(window.findChildren<QdThemeFade*>().size(), 2);  // the first one is on its way out
  EXPECT_FALSE(first->isVisible());
  // No jump: the new fade starts from the half-way look.
  const QColor start = background();
  EXPECT_NEAR(start.red(), middle.red(), 2);
  EXPECT_NEAR(start.green(), middle.green(), 2);
  EXPECT_NEAR(start.blue(), middle.blue(), 2);
  finish(*second);
  EXPECT_TRUE(window.findChildren<QdThemeFade*>().empty());
  EXPECT_EQ(background(), QApplication::palette().color(QPalette::Window));
}

TEST_F(ThemeFadeTest, FollowsTheWindowAndLetsClicksThrough) {
  QdThemeFade::crossFade(&window, dark);
  QdThemeFade* fade = QdThemeFade::running(&window);
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
  window.resize(500, 300);
  QApplication::processEvents();
  EXPECT_EQ(fade->geometry(), window.rect());
  finish(*fade);
}

}  // namespace
}  // namespace quendrile::design
