#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_font.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_style.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::design {
namespace {

class ThemeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureApp();
    QdFontFaces::registerAll();
  }
  void TearDown() override {
    applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::light));
    QdFont::resolve("en");
  }
};

// Colours compared channel by channel, allowing for rounding in blending.
void expectNear(QColor actual, QColor expected, int tolerance = 3) {
  EXPECT_NEAR(actual.red(), expected.red(), tolerance)
      << actual.name(QColor::HexArgb).toStdString();
  EXPECT_NEAR(actual.green(), expected.green(), tolerance);
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
  EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance);
}

QColor over(QColor top, QColor bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                          top.greenF() * a + bottom.greenF() * (1 - a),
                          top.blueF() * a + bottom.blueF() * (1 - a));
}

TEST_F(ThemeTest, BundledAndLogicalFamiliesResolveToInstalledFaces) {
  EXPECT_TRUE(QFontDatabase::families().contains("Pretendard"));
  struct Case {
    const char* family;
    const char* drawn;
  };
  const Case cases[] = {
      {"Pretendard", "Pretendard"},         {"QdCJKJa", "Noto Sans CJK JP"},
      {"QdCJKZh", "Noto Sans CJK SC"},      {"Hiragino Sans", "Noto Sans CJK JP"},
      {"PingFang SC", "Noto Sans CJK SC"},  {"Apple SD Gothic Neo", "Noto Sans CJK KR"},
      {"Noto Sans JP", "Noto Sans CJK JP"}, {"Noto Sans SC", "Noto Sans CJK SC"},
      {"Arial Unicode MS", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    QFont font(QString::fromUtf8(c.family));
    font.setPixelSize(13);
    EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.drawn));
  }
}

TEST_F(ThemeTest, TypeScaleDrawsInTheFamilyOfTheLanguageWithItsWeights) {
  struct Case {
    const char* tag;
    const char* drawn;
  };
  const Case cases[] = {{"en", "Pretendard"},
                        {"ja-JP", "Noto Sans CJK JP"},
                        {"zh_Hant", "Noto Sans CJK SC"},
                        {"ko", "Pretendard"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    QdFont::resolve(c.tag);
    EXPECT_EQ(QFontInfo(QdScale::body().font()).family(), QString::fromUtf8(c.drawn));
  }
  QdFont::resolve("en");
  for (int weight : {400, 600, 700}) {
    SCOPED_TRACE(weight);
    const QFontInfo info(QdScale::body().withWeight(weight).font());
    EXPECT_EQ(info.family(), "Pretendard");
    EXPECT_EQ(info.weight(), weight);
  }
}

TEST_F(ThemeTest, PaletteFollowsTheTokens) {
  for (QdBrightness brightness : {QdBrightness::light, QdBrightness::dark}) {
    SCOPED_TRACE(brightness == QdBrightness::light ? "light" : "dark");
    const QdTheme theme = buildQdTheme(brightness);
    const QdColors& c = QdColors::of(brightness);
    EXPECT_EQ(theme.colors, c);
    struct Role {
      QPalette::ColorRole role;
      QColor expected;
    };
    QColor selection = QColor::fromRgba(c.accent);
    selection.setAlpha(qRound(255 * 0.24));
    const Role roles[] = {
        {QPalette::Window, QColor::fromRgba(c.canvas)},
        {QPalette::WindowText, QColor::fromRgba(c.text)},
        {QPalette::Base, QColor::fromRgba(c.surface)},
        {QPalette::Text, QColor::fromRgba(c.text)},
        {QPalette::PlaceholderText, QColor::fromRgba(c.textMuted)},
        {QPalette::Highlight, selection},
        {QPalette::ToolTipText, QColor::fromRgba(c.surface)},
    };
    for (const Role& r : roles) {
      SCOPED_TRACE(static_cast<int>(r.role));
      expectNear(theme.palette.color(QPalette::Active, r.role), r.expected, 1);
    }
    EXPECT_EQ(QFontInfo(theme.font).family(), "Pretendard");
    EXPECT_EQ(theme.font.pixelSize(), 13);
  }
  // The dark selection highlight is the accent 0xFF5E7DF8 at alpha 0.24.
  const QColor dark = buildQdTheme(QdBrightness::dark).palette.color(QPalette::Highlight);
  EXPECT_EQ(dark.rgb() & 0xFFFFFF, 0x5E7DF8u);
  EXPECT_NEAR(dark.alphaF(), 0.24, 0.005);
}

TEST_F(ThemeTest, DarkFilledButtonKeepsItsFillAndWhiteLabel) {
  applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::dark));
  QdButton button(
      "Save", [] {}, QdButtonKind::primary);
  button.resize(button.sizeHint());
  EXPECT_EQ(button.fillColor().rgba(), 0xFF3F5CE6u);
  EXPECT_EQ(button.labelColor().rgba(), 0xFFFFFFFFu);
  const QImage image = button.grab().toImage();
  // A point of the fill beside the label.
  const QRect box = button.buttonRect();
  EXPECT_EQ(image.pixel(box.left() + 5, box.center().y()), 0xFF3F5CE6u);
}

// A line edit in a window of its own, themed, optionally holding the keyboard focus.
struct Field {
  QWidget window;
  QLineEdit* edit;
  explicit Field(bool error, bool focused) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* other = new QLineEdit(&window);
    edit = new QLineEdit("text", &window);
    edit->setProperty(kQdErrorProperty, error);
    layout->addWidget(other);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    (focused ? edit : other)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  QColor leftEdge() const {
    const QImage image = edit->grab().toImage();
    return image.pixelColor(0, image.height() / 2);
  }
  QColor inside() const {
    const QImage image = edit->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
  }
};

TEST_F(ThemeTest, TextFieldsShowABorderOnlyWhenFocusedOrInError) {
  for (QdBrightness brightness : {QdBrightness::light, QdBrightness::dark}) {
    SCOPED_TRACE(brightness == QdBrightness::light ? "light" : "dark");
    applyQdTheme(testing::ensureApp(), buildQdTheme(brightness));
    const QdColors& c = QdColors::of(brightness);
    const QColor filled = over(QColor::fromRgba(c.fill), QColor::fromRgba(c.canvas));
    struct Case {
      const char* name;
      bool error;
      bool focused;
      QColor edge;
    };
    const Case cases[] = {
        {"plain", false, false, filled},
        {"focused", false, true, QColor::fromRgba(c.primary)},
        {"error", true, false, QColor::fromRgba(c.negativeText)},
        {"error and focused", true, true, QColor::fromRgba(c.negativeText)},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Field field(k.error, k.focused);
      EXPECT_EQ(field.edit->hasFocus(), k.focused);
      expectNear(field.leftEdge(), k.edge, 4);
      expectNear(field.inside(), filled, 2);
    }
  }
}

TEST_F(ThemeTest, ScopesGiveTheirSubTreeAnotherRecord) {
  const QdColors& light = QdColors::lightDesktop();
  QWidget root;
  auto* content = new QWidget(&root);
  auto* inner = new QWidget(content);
  auto* sibling = new QWidget(&root);
  EXPECT_EQ(QdThemeAccess::qd(inner), light);
  QdThemeAccess::setColors(content, light.with({.canvas = light.surface}));
  EXPECT_EQ(QdThemeAccess::qd(inner).canvas, light.surface);
  EXPECT_EQ(QdThemeAccess::qd(content).canvas, light.surface);
  EXPECT_EQ(QdThemeAccess::qd(sibling).canvas, light.canvas);
  applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::dark));
  EXPECT_EQ(QdThemeAccess::qd(sibling), QdColors::darkDesktop());
  EXPECT_EQ(QdThemeAccess::qd(inner).canvas, light.surface);
}

TEST_F(ThemeTest, HairlineIsOnePhysicalPixel) {
  EXPECT_EQ(QdHairline::qdHairlineWidth(1.0), 1.0);
  EXPECT_EQ(QdHairline::qdHairlineWidth(2.0), 0.5);
  QWidget widget;
  const QdBorderSide side = QdHairline::qdHairline(&widget);
  EXPECT_EQ(side.color, QdThemeAccess::qd(&widget).line);
  EXPECT_EQ(side.width, 1.0 / widget.devicePixelRatioF());
}

}  // namespace
}  // namespace quendrile::design
