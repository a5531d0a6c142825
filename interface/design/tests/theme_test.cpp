/*
 * Checks the theme from its font names and palette to the pixels of buttons and text fields. Most
 * tests apply or build a theme for a brightness, take the expected colours from the matching
 * QdColors record and compare them with the palette or with a grabbed widget. Translucent colours
 * are first blended onto what lies under them, since a grab shows only the result. Theme and font
 * language are shared by the whole process, so each test ends by going back to light and English.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_font.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_multiline_field.h"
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
  // Runs after a failed test too, so a dark theme or a Japanese font choice does not leak into the
  // next one.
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
  // Each channel is the top colour weighted by its alpha plus the bottom weighted by the rest. Red
  // 0 at alpha 0.25 over red 1 gives 0.75. The result is opaque, so the bottom must be opaque as
  // well.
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
    // QFontInfo reports the face used for drawing, while QFont::family() would only repeat the
    // requested name.
    EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.drawn));
  }
}

TEST_F(ThemeTest, TypeScaleDrawsInTheFamilyOfTheLanguageWithItsWeights) {
  struct Case {
    const char* tag;
    const char* drawn;
  };
  // Language tags are taken with a hyphen or an underscore. Korean stays with the default family,
  // and zh_Hant gets the same face as other Chinese.
  const Case cases[] = {{"en", "Pretendard"},
                        {"ja-JP", "Noto Sans CJK JP"},
                        {"zh_Hant", "Noto Sans CJK SC"},
                        {"ko", "Pretendard"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    QdFont::resolve(c.tag);
    // The style is asked for after resolve(), because the language chosen there decides its
    // family.
    EXPECT_EQ(QFontInfo(QdScale::body().font()).family(), QString::fromUtf8(c.drawn));
  }
  // The last row left Korean in place, so English is set again before the weights are checked.
  QdFont::resolve("en");
  for (int weight : {400, 600, 700}) {
    SCOPED_TRACE(weight);
    const QFontInfo info(QdScale::body().withWeight(weight).font());
    EXPECT_EQ(info.family(), "Pretendard");
    // The exact weight must come back, which a family lacking that face would not give.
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
    // 255 * 0.24 is 61.2, rounded to 61. Read back, 61 / 255 is about 0.239, which is why the
    // check at the end of the test allows 0.005.
    selection.setAlpha(qRound(255 * 0.24));
    // The tooltip's text takes the surface colour, the reverse of ordinary text on a surface.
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
  // QColor::rgb() reports the alpha as fully opaque, so the mask leaves only the three colour
  // channels to compare.
  EXPECT_EQ(dark.rgb() & 0xFFFFFF, 0x5E7DF8u);
  EXPECT_NEAR(dark.alphaF(), 0.24, 0.005);
}

TEST_F(ThemeTest, DarkFilledButtonKeepsItsFillAndWhiteLabel) {
  applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::dark));
  QdButton button(
      "Save", [] {}, QdButtonKind::primary);
  // No layout or window sizes this button, so it gets its size by hand before it is grabbed.
  button.resize(button.sizeHint());
  EXPECT_EQ(button.fillColor().rgba(), 0xFF3F5CE6u);
  EXPECT_EQ(button.labelColor().rgba(), 0xFFFFFFFFu);
  const QImage image = button.grab().toImage();
  // A point of the fill beside the label.
  const QRect box = button.buttonRect();
  // At mid-height the rounded corners are out of the way, and 5 pixels from the left is still
  // short of the label.
  EXPECT_EQ(image.pixel(box.left() + 5, box.center().y()), 0xFF3F5CE6u);
}

// A line edit in a window of its own, themed, optionally holding the keyboard focus.
struct Field {
  QWidget window;
  // Owned by the window, like the second line edit, and gone when the Field is.
  QLineEdit* edit;
  explicit Field(bool error, bool focused, bool readOnly = false,
                 const QString& text = QStringLiteral("text")) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    // Takes the focus when the tested field must not have it; a lone line edit could receive it
    // from the window.
    auto* other = new QLineEdit(&window);
    edit = new QLineEdit(text, &window);
    // Error and read-only are set before the window is shown, so the first drawing already has
    // them.
    edit->setProperty(kQdErrorProperty, error);
    edit->setReadOnly(readOnly);
    layout->addWidget(other);
    layout->addWidget(edit);
    window.show();
    // A widget counts as focused only inside the active window, so the window is activated before
    // the focus is set.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    (focused ? edit : other)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  QColor leftEdge() const {
    const QImage image = edit->grab().toImage();
    // Column 0 at mid-height is where the border lies, away from the corners.
    return image.pixelColor(0, image.height() / 2);
  }
  QColor inside() const {
    const QImage image = edit->grab().toImage();
    // Four pixels in is past the border but still left of the text, so this reads the fill.
    return image.pixelColor(4, image.height() / 2);
  }
};

TEST_F(ThemeTest, TextFieldsShowABorderOnlyWhenFocusedOrInError) {
  for (QdBrightness brightness : {QdBrightness::light, QdBrightness::dark}) {
    SCOPED_TRACE(brightness == QdBrightness::light ? "light" : "dark");
    applyQdTheme(testing::ensureApp(), buildQdTheme(brightness));
    const QdColors& c = QdColors::of(brightness);
    // The fill may be translucent, so the colour seen is its blend with the window's canvas.
    const QColor filled = over(QColor::fromRgba(c.fill), QColor::fromRgba(c.canvas));
    struct Case {
      const char* name;
      bool error;
      bool focused;
      QColor edge;
    };
    // A plain field's edge has the colour of its fill, which means no border. When a field is both
    // focused and in error, the error colour wins.
    const Case cases[] = {
        {"plain", false, false, filled},
        {"focused", false, true, QColor::fromRgba(c.primary)},
        {"error", true, false, QColor::fromRgba(c.negativeText)},
        {"error and focused", true, true, QColor::fromRgba(c.negativeText)},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Field field(k.error, k.focused);
      // Checked first, so that a focus that was not granted is not mistaken for a wrong border
      // colour.
      EXPECT_EQ(field.edit->hasFocus(), k.focused);
      expectNear(field.leftEdge(), k.edge, 4);
      expectNear(field.inside(), filled, 2);
    }
  }
}

// Pixels of `image` inside `area` within `tolerance` of `color` in every channel.
int pixelsLike(const QImage& image, const QRect& area, QColor color, int tolerance) {
  int count = 0;
  // QRect::bottom() and right() are the last pixels inside, so both loops include them.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor at = image.pixelColor(x, y);
      if (std::abs(at.red() - color.red()) <= tolerance &&
          std::abs(at.green() - color.green()) <= tolerance &&
          std::abs(at.blue() - color.blue()) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

TEST_F(ThemeTest, ReadOnlyFieldsAreFramedBoxesWithANeutralFocusBorder) {
  for (QdBrightness brightness : {QdBrightness::light, QdBrightness::dark}) {
    SCOPED_TRACE(brightness == QdBrightness::light ? "light" : "dark");
    applyQdTheme(testing::ensureApp(), buildQdTheme(brightness));
    const QdColors& c = QdColors::of(brightness);
    const QColor canvas = QColor::fromRgba(c.canvas);
    const QColor editableFill = over(QColor::fromRgba(c.fill), canvas);
    struct Case {
      const char* name;
      bool readOnly;
      bool focused;
      QColor edge;
      QColor inside;
    };
    // A read-only field shows the bare canvas inside and always has a border: the outline colour
    // at reduced opacity, or in full once focused. An editable one is filled and turns to the
    // primary colour on focus.
    const Case cases[] = {
        {"editable", false, false, editableFill, editableFill},
        {"editable and focused", false, true, QColor::fromRgba(c.primary), editableFill},
        {"read-only", true, false, over(qdWithOpacity(c.outline, kQdReadOnlyBorderOpacity), canvas),
         canvas},
        {"read-only and focused", true, true, over(QColor::fromRgba(c.outline), canvas), canvas},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Field field(false, k.focused, k.readOnly);
      EXPECT_EQ(field.edit->hasFocus(), k.focused);
      expectNear(field.leftEdge(), k.edge, 4);
      expectNear(field.inside(), k.inside, 1);
    }
    // The two fills, and the focused borders, tell the fields apart.
    const Field editable(false, true, false);
    // Made second, so its window is the active one and its border is drawn as focused. The
    // editable field has lost activation by then, but only its fill is read, which is the same
    // either way.
    const Field readOnly(false, true, true);
    EXPECT_NE(editable.inside().rgb(), readOnly.inside().rgb());
    // Blue is the channel compared: the neutral border must be more than 60 levels away from the
    // primary colour there.
    EXPECT_GT(std::abs(readOnly.leftEdge().blue() - QColor::fromRgba(c.primary).blue()), 60);
  }
}

TEST_F(ThemeTest, AReadOnlyFieldShowsNoCaretButItsTextStaysSelectableAndCopyable) {
  const QColor ink = QColor::fromRgba(QdColors::lightDesktop().text);
  // An empty focused field: the only text-coloured pixels are the caret's.
  const auto caretPixels = [&ink](const Field& field) {
    const QImage image = field.edit->grab().toImage();
    // The 4-pixel inset keeps the field's border out of the count, and the tolerance of 40 accepts
    // a caret that is not drawn in the pure text colour.
    return pixelsLike(image, image.rect().adjusted(4, 4, -4, -4), ink, 40);
  };
  {
    // An editable field must show caret pixels, or finding none in the read-only one would mean
    // nothing. Each block closes its window before the next field is made.
    const Field editable(false, true, false, QString());
    EXPECT_GT(caretPixels(editable), 0);
  }
  {
    const Field readOnly(false, true, true, QString());
    EXPECT_EQ(caretPixels(readOnly), 0);
  }

  Field field(false, true, true, QStringLiteral("Quarterly review"));
  QLineEdit* edit = field.edit;
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit->selectedText(), QStringLiteral("Quarterly review"));
  // Emptied first, so text left from an earlier copy cannot pass for this one.
  QApplication::clipboard()->clear();
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Quarterly review"));
  // Select-all is undone, so the selection checked next can only come from the double click.
  edit->deselect();
  // Just past the left padding lies the first word, and a double click selects that word alone.
  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(QdFieldMetrics::paddingX + 4,
                                                      edit->height() / 2));
  EXPECT_EQ(edit->selectedText(), QStringLiteral("Quarterly"));
  // Typing changes nothing.
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(edit->text(), QStringLiteral("Quarterly review"));
}

TEST_F(ThemeTest, AReadOnlyMultilineFieldIsFramedLikeAReadOnlyLine) {
  applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::light));
  const QdColors& c = QdColors::lightDesktop();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* other = new QLineEdit(&window);
  auto* field = new QdMultilineField(240, &window);
  field->editor()->setPlainText(QStringLiteral("Notes"));
  layout->addWidget(other);
  layout->addWidget(field);
  window.show();
  QApplication::setActiveWindow(&window);
  // Focus starts on the other line, so the multi-line field is first seen without it.
  other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // Grabs anew on each call, as the field's state changes between the checks.
  const auto corner = [field] {
    return field->grab().toImage().pixelColor(4, field->height() / 2);
  };
  const auto edge = [field] { return field->grab().toImage().pixelColor(0, field->height() / 2); };
  const QColor canvas = QColor::fromRgba(c.canvas);
  expectNear(corner(), over(QColor::fromRgba(c.fill), canvas), 1);
  // Set on the inner editor, yet the frame around it has to follow: the fill gives way to the
  // canvas and the faint outline appears.
  field->editor()->setReadOnly(true);
  expectNear(corner(), canvas, 1);
  expectNear(edge(), over(qdWithOpacity(c.outline, kQdReadOnlyBorderOpacity), canvas), 4);
  field->editor()->setFocus(Qt::TabFocusReason);
  // Lets the focus change take effect before the border is read again.
  QApplication::processEvents();
  expectNear(edge(), over(QColor::fromRgba(c.outline), canvas), 4);
}

TEST_F(ThemeTest, ScopesGiveTheirSubTreeAnotherRecord) {
  const QdColors& light = QdColors::lightDesktop();
  QWidget root;
  auto* content = new QWidget(&root);
  auto* inner = new QWidget(content);
  auto* sibling = new QWidget(&root);
  EXPECT_EQ(QdThemeAccess::qd(inner), light);
  // Copies the light record with the canvas alone replaced, so any difference seen below comes
  // from this one value.
  QdThemeAccess::setColors(content, light.with({.canvas = light.surface}));
  EXPECT_EQ(QdThemeAccess::qd(inner).canvas, light.surface);
  // The record holds for the widget it is set on as well as for those inside it, but not for a
  // sibling.
  EXPECT_EQ(QdThemeAccess::qd(content).canvas, light.surface);
  EXPECT_EQ(QdThemeAccess::qd(sibling).canvas, light.canvas);
  // A new application theme reaches widgets outside the scope, while those inside keep the record
  // set on it, still with light values.
  applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::dark));
  EXPECT_EQ(QdThemeAccess::qd(sibling), QdColors::darkDesktop());
  EXPECT_EQ(QdThemeAccess::qd(inner).canvas, light.surface);
}

TEST_F(ThemeTest, HairlineIsOnePhysicalPixel) {
  EXPECT_EQ(QdHairline::qdHairlineWidth(1.0), 1.0);
  // The width is in logical pixels: at a ratio of 2, half a logical pixel covers one physical
  // pixel.
  EXPECT_EQ(QdHairline::qdHairlineWidth(2.0), 0.5);
  QWidget widget;
  const QdBorderSide side = QdHairline::qdHairline(&widget);
  EXPECT_EQ(side.color, QdThemeAccess::qd(&widget).line);
  // Worked out from the widget's own ratio, so the check holds on a scaled display too.
  EXPECT_EQ(side.width, 1.0 / widget.devicePixelRatioF());
}

}  // namespace
}  // namespace quendrile::design
