/*
 * Checks the design widgets by what they show and report: sizes, resolved colours, single pixels,
 * accessibility data and callbacks. The fixture registers the fonts and applies the light theme
 * once, so expected colours can be read from the light record. Tests that need focus, clicks or a
 * settled layout put the widget in a window with showAlone, while others render it off screen with
 * picture and sample the image. Animated states are tested with motion forced on and off, and that
 * override is cleared after every test.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::design {
namespace {

// The theme is application-wide state, so it is set up once for the whole suite. Fonts are
// registered first because building the theme resolves its font at that moment. The tear-down
// clears the motion override, so a test that forces motion on or off does not decide the outcome
// of the next one.
class ComponentsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureApp();
    QdFontFaces::registerAll();
    applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::light));
  }
  void TearDown() override { QdMotion::setReduced(std::nullopt); }
};

// The widget drawn over a transparent background, after its layout has placed its children.
QImage picture(QWidget& widget) {
  // A widget that has not been shown may not have placed its children yet, so the layout is run by
  // hand.
  if (widget.layout() != nullptr) widget.layout()->activate();
  // pixel() returns the stored, premultiplied value, which is why translucent colours are compared
  // through qPremultiply below while opaque ones can be compared directly.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, so pixels the widget does not paint, such
  // as those outside rounded corners, stay transparent.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Shows a widget in a window of its own and lets it lay out.
void showAlone(QWidget& window) {
  window.show();
  // Keyboard focus works only inside the active window, and the pending events have to run before
  // positions and focus can be relied on.
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
}

// Every kind goes through every mix of callback and busy state. One click and one press of Space
// make two activations when the button is enabled and none otherwise, so the count also shows that
// neither input slips past a disabled state.
TEST_F(ComponentsTest, ButtonIsEnabledOnlyWithACallbackWhileNotBusy) {
  struct Case {
    const char* name;
    bool callback;
    bool busy;
    bool enabled;
  };
  const Case cases[] = {
      {"callback", true, false, true},
      {"callback and busy", true, true, false},
      {"no callback", false, false, false},
      {"no callback and busy", false, true, false},
  };
  // The loop casts 0 to 3 to the kinds and uses the same number to index the name table, so both
  // must keep the same order. A kind added later is not covered until the bound is raised.
  for (int k = 0; k < 4; ++k) {
    const auto kind = static_cast<QdButtonKind>(k);
    SCOPED_TRACE(kQdButtonKindNames[k].data());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      int pressed = 0;
      QWidget window;
      auto* layout = new QHBoxLayout(&window);
      auto* button = new QdButton(
          "Save", c.callback ? std::function<void()>([&] { ++pressed; }) : std::function<void()>(),
          kind, &window);
      button->setBusy(c.busy);
      layout->addWidget(button);
      showAlone(window);
      EXPECT_EQ(button->isEnabled(), c.enabled);
      QTest::mouseClick(button, Qt::LeftButton, {}, button->buttonRect().center());
      // Space acts on the focused button, and the click before it is not relied on to move the
      // focus.
      button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(button, Qt::Key_Space);
      EXPECT_EQ(pressed, c.enabled ? 2 : 0);
    }
  }
}

// Compares three buttons with the same label: busy, idle and one without a callback. The busy one
// has a callback, yet must take its fill and label colours from the disabled one, while its width
// differs from the idle one by the spinner and gap alone.
TEST_F(ComponentsTest, BusyButtonShowsTheSpinnerBeforeTheLabelInItsDisabledColours) {
  for (int k = 0; k < 4; ++k) {
    const auto kind = static_cast<QdButtonKind>(k);
    SCOPED_TRACE(kQdButtonKindNames[k].data());
    QdButton busy(
        "Save", [] {}, kind);
    busy.setBusy(true);
    QdButton idle(
        "Save", [] {}, kind);
    QdButton disabled("Save", {}, kind);
    // The spinner (13 pixels) and its 8-pixel gap come before the label.
    EXPECT_EQ(busy.sizeHint().width(), idle.sizeHint().width() + 21);
    EXPECT_EQ(disabled.sizeHint(), idle.sizeHint());
    EXPECT_EQ(busy.fillColor(), disabled.fillColor());
    EXPECT_EQ(busy.labelColor(), disabled.labelColor());
    const QdColors& c = QdThemeAccess::qd(&busy);
    // The two kinds with a solid fill need a light spinner, so they use the surface colour; the
    // others use the accent text colour.
    const bool filled = kind == QdButtonKind::primary || kind == QdButtonKind::destructive;
    EXPECT_EQ(busy.spinnerColor().rgba(), filled ? c.surface : c.accentText);
  }
}

TEST_F(ComponentsTest, LeadingIconSitsBeforeTheLabelInItsColourAndGivesWayToTheSpinner) {
  // A filled square shows where the icon was drawn and in which colour.
  const QdIcon square = [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.fillRect(box, color);
  };
  // Both kinds have 12 pixels of side padding, which the sample positions below depend on. The
  // quiet kind has 8 and would need other positions.
  for (const QdButtonKind kind : {QdButtonKind::secondary, QdButtonKind::primary}) {
    SCOPED_TRACE(kQdButtonKindNames[static_cast<int>(kind)].data());
    QdButton plain("Open", [] {}, kind);
    QdButton withIcon("Open", [] {}, kind);
    withIcon.setLeadingIcon(square);
    ASSERT_TRUE(withIcon.hasLeadingIcon());
    // The 14-pixel icon and its 6-pixel gap come before the label; the height stays.
    EXPECT_EQ(withIcon.sizeHint().width(), plain.sizeHint().width() + 20);
    EXPECT_EQ(withIcon.sizeHint().height(), plain.sizeHint().height());

    // Nothing lays this button out in a window, so it is given its preferred size before it is
    // drawn.
    withIcon.resize(withIcon.sizeHint());
    const QImage image = picture(withIcon);
    const QRect box = withIcon.buttonRect();
    // The row (icon, gap, label) is centred, so the icon begins one side padding in.
    const QPoint iconCentre(box.left() + 12 + 7, box.center().y());
    // The sample lies 12 + 7 = 19 pixels from the button's left edge: the side padding plus half
    // of the 14-pixel icon.
    EXPECT_EQ(image.pixelColor(iconCentre).rgb(), withIcon.labelColor().rgb());
    // Six pixels in is the middle of the padding, so an icon drawn too far to the left would be
    // caught here.
    const QPoint padding(box.left() + 6, box.center().y());
    EXPECT_NE(image.pixelColor(padding).rgb(), withIcon.labelColor().rgb());

    // While busy the spinner takes the icon's place rather than adding to it.
    QdButton busy("Open", [] {}, kind);
    busy.setBusy(true);
    withIcon.setBusy(true);
    // Equal to a busy button that never had an icon. If both were laid out, this one would be 20
    // pixels wider.
    EXPECT_EQ(withIcon.sizeHint(), busy.sizeHint());
    withIcon.setBusy(false);
    // An empty icon removes the old one and gives its space back.
    withIcon.setLeadingIcon({});
    EXPECT_EQ(withIcon.sizeHint(), plain.sizeHint());
  }
}

TEST_F(ComponentsTest, ButtonKindsDrawWithTheirColours) {
  const QdColors& c = QdColors::lightDesktop();
  struct Case {
    QdButtonKind kind;
    QRgb fill;
    QRgb label;
    // Zero means that the disabled label colour is not checked for this kind.
    QRgb disabledLabel;
    int paddingX;
  };
  const Case cases[] = {
      {QdButtonKind::primary, c.primary, 0xFFFFFFFF, 0, 12},
      {QdButtonKind::secondary, c.fill, c.text, c.textMuted, 12},
      {QdButtonKind::quiet, 0, c.accentText, c.textMuted, 8},
      {QdButtonKind::destructive, c.negative, 0xFFFFFFFF, 0, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(kQdButtonKindNames[static_cast<int>(k.kind)].data());
    QdButton button(
        "Label", [] {}, k.kind);
    EXPECT_EQ(button.fillColor().rgba(), k.fill);
    EXPECT_EQ(button.labelColor().rgba(), k.label);
    if (k.disabledLabel != 0) {
      // Taking the callback away disables the button, which switches the label to its disabled
      // colour.
      button.setOnPressed({});
      EXPECT_EQ(button.labelColor().rgba(), k.disabledLabel);
    }
    // Height: 6 + 16 + 6 inside the focus ring's 3 pixels on each side; the label between
    // the kind's side paddings.
    EXPECT_EQ(button.sizeHint().height(), 28 + 6);
    const QSizeF label = QdTextBlock::measure("Label", QdScale::button());
    // A label 40 pixels wide in a kind with padding 12 gives 40 + 24 + 6 = 70. measure already
    // rounds the width up to a whole pixel, so the cast loses nothing.
    EXPECT_EQ(button.sizeHint().width(), static_cast<int>(label.width()) + 2 * k.paddingX + 6);
  }
}

// Three buttons share a window 400 pixels wide: one told to expand, one left at its natural width
// and one held to 120 pixels so that its label has to wrap.
TEST_F(ComponentsTest, ExpandedButtonTakesTheFullWidthAndLongLabelsWrap) {
  QWidget window;
  window.resize(400, 200);
  auto* layout = new QVBoxLayout(&window);
  // Without margins the expanded button can reach the window's full 400 pixels.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* expanded = new QdButton("Go", [] {});
  expanded->setExpand(true);
  auto* natural = new QdButton("Go", [] {});
  auto* wrapping = new QdButton("A long label that has to wrap onto more lines", [] {});
  wrapping->setFixedWidth(120);
  layout->addWidget(expanded);
  layout->addWidget(natural);
  layout->addWidget(wrapping);
  // Takes up the spare height so that it is not shared out among the buttons.
  layout->addStretch(1);
  showAlone(window);
  EXPECT_EQ(expanded->width(), 400);
  EXPECT_EQ(natural->width(), natural->sizeHint().width());
  // At least three lines of 16 pixels, with 6 + 6 of padding and 6 of ring space: 66 in all. More
  // lines are allowed, since the exact breaks depend on the font.
  EXPECT_GE(wrapping->height(), 6 + 6 + 3 * 16 + 6);
}

// Runs once with reduced motion, where the ring must be fully there at once, and once with motion,
// where it must start below full opacity and arrive within two seconds. The focused() state
// switches at once in both runs; just the opacity takes time.
TEST_F(ComponentsTest, FocusRingFadesInOnKeyboardTraversalOnly) {
  for (bool reduced : {true, false}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion");
    QdMotion::setReduced(reduced);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* button = new QdButton(
        "Next", [] {}, QdButtonKind::secondary, &window);
    layout->addWidget(field);
    layout->addWidget(button);
    showAlone(window);
    // Puts the focus elsewhere first, so that the click has a focus to leave alone and Tab has
    // somewhere to start from.
    field->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(button->focusRing().focused());

    // A click does not move the focus onto the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->buttonRect().center());
    EXPECT_TRUE(field->hasFocus());

    // The button follows the field in the tab order, so a single Tab reaches it.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(button->focusRing().focused());
    if (reduced) {
      EXPECT_EQ(button->focusRing().opacity(), 1.0);
    } else {
      EXPECT_LT(button->focusRing().opacity(), 1.0);
      EXPECT_TRUE(QTest::qWaitFor([&] { return button->focusRing().opacity() == 1.0; }, 2000));
    }
    // The ring: 2 pixels of accent along the outside, 1 pixel clear of the button.
    const QImage image = picture(*button);
    // The middle row crosses the straight sides of the ring, away from its rounded corners.
    const int y = image.height() / 2;
    const QRgb accent = QdThemeAccess::qd(button).accent;
    EXPECT_EQ(image.pixel(0, y), accent);
    EXPECT_EQ(image.pixel(1, y), accent);
    EXPECT_EQ(image.pixel(image.width() - 1, y), accent);
    // Pixels 0 and 1 are the ring and pixel 2 is the gap, which leaves the button to begin at
    // pixel 3. That matches the 3 pixels added on each side in the size checks.
    EXPECT_EQ(qAlpha(image.pixel(2, y)), 0);

    // Tab from the last widget wraps round to the field and takes the focus off the button. The
    // ring then has to fade to exactly zero, not merely become faint.
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_FALSE(button->focusRing().focused());
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->focusRing().opacity() == 0.0; }, 2000));
  }
}

// An action needs both a label and a callback; either alone must leave no button behind. All four
// combinations are tried for every kind, because neither the kind nor its live-region role may
// influence that rule.
TEST_F(ComponentsTest, NoticeShowsAnActionOnlyWithLabelAndCallbackAndOnlyNegativeIsLive) {
  struct Action {
    const char* name;
    std::optional<QString> label;
    bool callback;
  };
  const Action actions[] = {{"label and callback", QString("Retry"), true},
                            {"label only", QString("Retry"), false},
                            {"callback only", std::nullopt, true},
                            {"neither", std::nullopt, false}};
  for (int k = 0; k < 4; ++k) {
    const auto kind = static_cast<QdNoticeKind>(k);
    SCOPED_TRACE(kQdNoticeKindNames[k].data());
    for (const Action& a : actions) {
      SCOPED_TRACE(a.name);
      int pressed = 0;
      QdNotice notice(
          "Title", "Body", kind, a.label,
          a.callback ? std::function<void()>([&] { ++pressed; }) : std::function<void()>());
      const bool shown = a.label && a.callback;
      ASSERT_EQ(notice.actionButton() != nullptr, shown);
      // Searching the child widgets as well catches a button that was created but is not reported
      // by actionButton().
      EXPECT_EQ(notice.findChildren<QdButton*>().size(), shown ? 1 : 0);
      if (shown) {
        EXPECT_EQ(notice.actionButton()->kind(), QdButtonKind::secondary);
        EXPECT_EQ(notice.actionButton()->label(), "Retry");
        notice.actionButton()->click();
        EXPECT_EQ(pressed, 1);
      }
      // A live region is announced by assistive technology without being focused, which is kept
      // for the negative kind.
      EXPECT_EQ(notice.isLiveRegion(), kind == QdNoticeKind::negative);
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&notice);
      ASSERT_NE(accessible, nullptr);
      // Comparing the two conditions checks both directions: the negative kind must have the alert
      // role and the other kinds must not.
      EXPECT_EQ(accessible->role() == QAccessible::AlertMessage, kind == QdNoticeKind::negative);
    }
  }
  // The error screen is built round a notice, so the rules above are checked through it: negative,
  // live and with its action, held to a width of 420 pixels.
  QdErrorScreen screen("Title", "Body", "Retry", [] {});
  EXPECT_EQ(screen.notice()->kind(), QdNoticeKind::negative);
  EXPECT_TRUE(screen.notice()->isLiveRegion());
  ASSERT_NE(screen.notice()->actionButton(), nullptr);
  EXPECT_EQ(screen.notice()->maximumWidth(), 420);
}

// Works in two stages. The tone table is checked against the light record and against what a badge
// really draws; then each notice kind is checked against the tone it shares its colours with, so
// the notices need no colour table of their own.
TEST_F(ComponentsTest, NoticeAndBadgeColoursFollowTheirKindAndTone) {
  const QdColors& c = QdColors::lightDesktop();
  struct Tone {
    QdStatusTone tone;
    QRgb background;
    QRgb foreground;
  };
  const Tone tones[] = {
      {QdStatusTone::neutral, c.fill, c.textMuted},
      {QdStatusTone::info, c.accentSoft, c.accentText},
      {QdStatusTone::positive, c.positiveSoft, c.positiveText},
      {QdStatusTone::warning, c.warningSoft, c.warningText},
      {QdStatusTone::negative, c.negativeSoft, c.negativeText},
      {QdStatusTone::live, c.liveSoft, c.liveText},
  };
  for (const Tone& t : tones) {
    SCOPED_TRACE(kQdStatusToneNames[static_cast<int>(t.tone)].data());
    // The pair holds pointers to members and not colours, so the same pair can be read from either
    // palette's record.
    const QdTonePair pair = qdToneColors(t.tone);
    EXPECT_EQ(c.*pair.background, t.background);
    EXPECT_EQ(c.*pair.foreground, t.foreground);
    QdStatusBadge badge("Label", QdIcons::dot(), t.tone);
    EXPECT_EQ(badge.labelText()->resolvedColor().rgba(), t.foreground);
    badge.resize(badge.sizeHint());
    // Row 1 in the middle lies above the label, so the sample meets plain background. The neutral
    // tone's fill is translucent, hence qPremultiply; for opaque tones it changes nothing.
    EXPECT_EQ(picture(badge).pixel(badge.width() / 2, 1), qPremultiply(t.background));
  }
  const std::pair<QdNoticeKind, QdStatusTone> notices[] = {
      {QdNoticeKind::info, QdStatusTone::info},
      {QdNoticeKind::positive, QdStatusTone::positive},
      {QdNoticeKind::warning, QdStatusTone::warning},
      {QdNoticeKind::negative, QdStatusTone::negative},
  };
  for (const auto& [kind, tone] : notices) {
    SCOPED_TRACE(kQdNoticeKindNames[static_cast<int>(kind)].data());
    EXPECT_EQ(c.*qdNoticeColors(kind).background, c.*qdToneColors(tone).background);
    QdNotice notice("Title", "Body", kind);
    EXPECT_EQ(notice.titleText()->resolvedColor().rgba(), c.*qdToneColors(tone).foreground);
    // The body text keeps one colour for every kind; just the title follows the tone.
    EXPECT_EQ(notice.bodyText()->resolvedColor().rgba(), c.textSecondary);
  }
}

// The same rule as for notices: the button exists when both a label and a callback are given, and
// each half alone is tried.
TEST_F(ComponentsTest, EmptyStateShowsAnActionOnlyWithLabelAndCallback) {
  QdEmptyState both("Nothing here", "Body", QString("Add"), [] {});
  ASSERT_NE(both.actionButton(), nullptr);
  EXPECT_EQ(both.actionButton()->kind(), QdButtonKind::secondary);
  EXPECT_EQ(QdEmptyState("T", "B", QString("Add"), {}).actionButton(), nullptr);
  EXPECT_EQ(QdEmptyState("T", "B", std::nullopt, [] {}).actionButton(), nullptr);
  EXPECT_EQ(both.titleText()->style().size, QdScale::heading().size);
  EXPECT_EQ(both.bodyText()->resolvedColor().rgba(), QdColors::lightDesktop().textMuted);
}

// "year" and the empty string match no option, and then none may be marked. The segment has to
// accept such values without falling back to its first option.
TEST_F(ComponentsTest, SegmentReportsEveryTapAndMarksOnlyTheMatchingOption) {
  const QdSegmentOptions options{{"day", "Day"}, {"week", "Week"}, {"month", "Month"}};
  struct Case {
    const char* selected;
    const char* checked;  // null when no option matches
  };
  const Case cases[] = {{"week", "week"}, {"day", "day"}, {"year", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    QStringList reported;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* segment = new QdSegment(
        {options, c.selected, [&](const QString& value) { reported.append(value); }}, &window);
    layout->addWidget(segment);
    showAlone(window);
    QStringList order;
    // findChildren lists the options in child order, so the names collected here also check that
    // they follow the order of the given list.
    for (auto* option : segment->findChildren<QdSegmentOption*>()) {
      order.append(option->objectName());
      const bool matches = c.checked != nullptr && option->value() == c.checked;
      EXPECT_EQ(option->isChecked(), matches);
      // raise() answers here how far an option stands out, from 0 to 1. A freshly built segment
      // must already be at its end state and not animate into it.
      EXPECT_EQ(option->raise(), matches ? 1.0 : 0.0);
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(option);
      EXPECT_EQ(accessible->state().checked, matches);
      EXPECT_GE(option->width(), 28);
      EXPECT_GE(option->height(), 28);
    }
    EXPECT_EQ(order, (QStringList{"segment-day", "segment-week", "segment-month"}));
    // "week" is tapped twice on purpose: a repeated tap, or a tap on the option already selected,
    // still has to be reported.
    for (const char* key : {"segment-week", "segment-week", "segment-month"}) {
      auto* option = window.findChild<QdSegmentOption*>(key);
      QTest::mouseClick(option, Qt::LeftButton);
    }
    EXPECT_EQ(reported, (QStringList{"week", "week", "month"}));
    // A tap reports; the selection moves only when the owner says so.
    if (c.checked != nullptr) {
      // The taps above ended on "month" and nobody called setSelected, so the first selection must
      // still stand.
      EXPECT_TRUE(segment->option(c.checked)->isChecked());
    }
  }
}

// The checked state must follow setSelected at once in both runs, whatever the animation does.
// With motion the raised look lags behind it and catches up in the event loop.
TEST_F(ComponentsTest, SegmentSelectionAnimatesUnlessMotionIsReduced) {
  const QdSegmentOptions options{{"a", "A"}, {"b", "B"}};
  for (bool reduced : {true, false}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion");
    QdMotion::setReduced(reduced);
    QdSegment segment({options, "a", {}});
    segment.setSelected("b");
    EXPECT_TRUE(segment.option("b")->isChecked());
    EXPECT_FALSE(segment.option("a")->isChecked());
    if (reduced) {
      EXPECT_EQ(segment.option("b")->raise(), 1.0);
      EXPECT_EQ(segment.option("a")->raise(), 0.0);
    } else {
      // Read before any events are processed, so the animation has had no time to finish.
      EXPECT_LT(segment.option("b")->raise(), 1.0);
      EXPECT_TRUE(QTest::qWaitFor([&] { return segment.option("b")->raise() == 1.0; }, 2000));
      // Both options move together: when one is fully raised, the other must be fully down.
      EXPECT_EQ(segment.option("a")->raise(), 0.0);
    }
  }
}

// Covers a whole card first, then the slices that make up a card from several stacked pieces.
// Colours are sampled at the middle of an edge, for the border, and at the corner, where a rounded
// shape leaves the pixel transparent.
TEST_F(ComponentsTest, CardsAndSlicesDrawTheirBordersAndPadding) {
  const QdColors& c = QdColors::lightDesktop();
  auto* content = new QWidget;
  content->setFixedSize(100, 40);
  QdCard card(content);
  card.resize(card.sizeHint());
  QImage image = picture(card);
  EXPECT_EQ(content->geometry(), QRect(16, 12, 100, 40));
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // rounded corner
  // The content widget paints no background of its own, so the card's surface shows through at the
  // centre.
  EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), c.surface);
  // The border is the line colour over the surface.
  const QColor edge = image.pixelColor(image.width() / 2, 0);
  // The light line colour has alpha 20 and red 20, so over white the red channel is 20 × 20/255 +
  // 255 × 235/255, or about 236.6. The tolerance of 1 allows for rounding.
  const double a = qAlpha(c.line) / 255.0;
  EXPECT_NEAR(edge.red(), qRed(c.line) * a + qRed(c.surface) * (1 - a), 1);
  EXPECT_EQ(edge.alpha(), 255);

  struct Case {
    const char* name;
    bool first;
    bool last;
    bool roundTop;
    bool roundBottom;
    int bottomPadding;
  };
  const Case cases[] = {{"only", true, true, true, true, 1},
                        {"top", true, false, true, false, 0},
                        {"middle", false, false, false, false, 0},
                        {"bottom", false, true, false, true, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto* child = new QWidget;
    child->setFixedSize(100, 40);
    QdCardSlice slice(child, k.first, k.last);
    slice.resize(slice.sizeHint());
    const QImage s = picture(slice);
    EXPECT_EQ(child->geometry(), QRect(1, 1, 100, 40));
    // One pixel of top rule and 40 of content make 41; a last slice adds one for its bottom border
    // and reaches 42.
    EXPECT_EQ(slice.height(), 41 + k.bottomPadding);
    // Comparing booleans checks both ways: a corner meant to be square must be painted, not just a
    // round one left clear.
    EXPECT_EQ(qAlpha(s.pixel(0, 0)) == 0, k.roundTop);
    EXPECT_EQ(qAlpha(s.pixel(0, s.height() - 1)) == 0, k.roundBottom);
    // Here the translucent line lies over nothing, so its premultiplied value is expected, unlike
    // the card's border, which blends with the surface.
    EXPECT_EQ(s.pixel(s.width() / 2, 0), qPremultiply(c.line));   // every slice has a top rule
    EXPECT_EQ(s.pixel(0, s.height() / 2), qPremultiply(c.line));  // and side borders
    // Slices above the last leave their bottom edge without a line; the top rule of the next slice
    // divides them, so the lines do not double up.
    EXPECT_EQ(s.pixel(s.width() / 2, s.height() - 1) == qPremultiply(c.line), k.last);
    EXPECT_EQ(s.pixel(s.width() / 2, s.height() / 2), c.surface);
  }
}

// A trailing widget cuts the right margin from 14 to 5 pixels and leaves the other three sides as
// they were.
TEST_F(ComponentsTest, CardHeaderPaddingDependsOnTheTrailingWidget) {
  QdCardHeader plain("TITLE");
  EXPECT_EQ(plain.layout()->contentsMargins(), QMargins(14, 5, 14, 5));
  // The header is not shown in a window, so it has to be sized by hand before its height can be
  // read.
  plain.adjustSize();
  EXPECT_GE(plain.height(), 38);
  EXPECT_EQ(plain.titleText()->style().weight, 600);
  EXPECT_EQ(plain.titleText()->resolvedColor().rgba(), QdColors::lightDesktop().textMuted);
  QdCardHeader trailing("TITLE", new QdButton(
                                     "All", [] {}, QdButtonKind::quiet));
  EXPECT_EQ(trailing.layout()->contentsMargins(), QMargins(14, 5, 5, 5));
}

TEST_F(ComponentsTest, SectionGroupPaddingDividersAndRowHeights) {
  // Makes new rows for each case, since the rows are placed inside that case's group. Their fixed
  // height of 20 lets any extra height be put down to the group.
  auto rows = [] {
    std::vector<QWidget*> list;
    for (int i = 0; i < 3; ++i) {
      auto* row = new QWidget;
      row->setFixedHeight(20);
      row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      list.push_back(row);
    }
    return list;
  };
  struct Case {
    const char* name;
    QdSectionGroup::Options options;
    QMargins padding;
    int dividers;
    int rowHeight;
  };
  // Asking for a minimum row height drops the default 4 pixels of padding above and below, and
  // explicit padding replaces the default on every side. Three rows have two gaps between them,
  // hence two dividers.
  const Case cases[] = {
      {"defaults", {}, QMargins(12, 4, 12, 4), 0, 20},
      {"minimum row height", {.rowMinHeight = 40}, QMargins(12, 0, 12, 0), 0, 40},
      {"dividers", {.dividers = true}, QMargins(12, 4, 12, 4), 2, 20},
      {"own padding", {.padding = QMargins(3, 4, 5, 6)}, QMargins(3, 4, 5, 6), 0, 20},
      {"title", {.title = QString("GENERAL")}, QMargins(12, 4, 12, 4), 0, 20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<QWidget*> list = rows();
    QdSectionGroup group(k.options, list);
    group.resize(300, group.sizeHint().height());
    showAlone(group);
    EXPECT_EQ(group.panelPadding(), k.padding);
    EXPECT_EQ(group.titleText() != nullptr, k.options.title.has_value());
    EXPECT_EQ(group.layout()->contentsMargins().bottom(), 16);
    int dividers = 0;
    // Dividers are recognised by their maximum height of 1. Just the direct children are searched,
    // so nothing nested inside a row is counted.
    for (QWidget* w : group.panel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w->maximumHeight() == 1) ++dividers;
    }
    EXPECT_EQ(dividers, k.dividers);
    // With the default padding a row is 300 - 24 = 276 pixels wide, and with its own padding 300 -
    // 3 - 5 = 292. At a minimum height of 40 a 20-pixel row sits 10 pixels down in its band.
    for (QWidget* row : list) {
      // Rows take the full width inside the padding.
      EXPECT_EQ(row->width(), 300 - k.padding.left() - k.padding.right());
      // A row held at the minimum height sits in the middle of its band.
      const QWidget* band = k.options.rowMinHeight ? row->parentWidget() : row;
      // With a minimum height the band is the row's parent, which takes up the extra height;
      // otherwise the row is measured itself.
      EXPECT_EQ(band->height(), k.rowHeight);
      EXPECT_EQ(row->y(), k.options.rowMinHeight ? (k.rowHeight - 20) / 2 : row->y());
    }
  }
}

TEST_F(ComponentsTest, TagsAndProgress) {
  QdTag tag("label");
  QdTag compact("NEW", true);
  EXPECT_EQ(tag.layout()->contentsMargins(), QMargins(6, 1, 6, 1));
  EXPECT_EQ(compact.layout()->contentsMargins(), QMargins(5, 1, 5, 1));
  EXPECT_EQ(tag.labelText()->style().size, 11);
  EXPECT_EQ(compact.labelText()->style().size, 10);
  EXPECT_EQ(compact.labelText()->style().weight, 600);

  const QdColors& c = QdColors::lightDesktop();
  for (double value : {0.0, 0.25, 0.5, 1.0}) {
    SCOPED_TRACE(value);
    QdProgress progress(value, "Working");
    progress.resize(200, progress.sizeHint().height());
    const QImage image = picture(progress);
    // Two pixels up from the bottom edge, where the sample runs through the bar.
    const int y = image.height() - 2;
    for (int x : {10, 60, 110, 190}) {
      // At 0.25 the filled part ends at 50 of 200 pixels, so just x = 10 is filled; at 0.5 it ends
      // at 100 and x = 60 joins in. No sample falls on an end of the filled part, where smoothing
      // could blur the colour.
      const bool filled = x < 200 * value;
      const QRgb expected = filled ? c.accent : qPremultiply(c.fillStrong);
      EXPECT_EQ(image.pixel(x, y), expected) << x;
    }
  }
  // Motion is forced on so that the result does not depend on the surrounding setting.
  QdMotion::setReduced(false);
  QdProgress indeterminate(std::nullopt, "Waiting");
  indeterminate.show();
  EXPECT_TRUE(indeterminate.animating());
  // Giving a value turns the waiting bar into a measured one, which has to stop the animation.
  indeterminate.setValue(0.5);
  EXPECT_FALSE(indeterminate.animating());
}

// Body text uses line boxes of 18 pixels and captions 16. Heights must be whole multiples of
// these, whatever the font's own ascent and descent add up to.
TEST_F(ComponentsTest, TextWrapsWithExactLineBoxes) {
  QdText text("one two three four five six seven eight nine ten", QdScale::body(), &QdColors::text);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&text);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::StaticText);
  EXPECT_EQ(accessible->text(QAccessible::Name), text.text());
  EXPECT_EQ(text.sizeHint().height(), 18);
  // Narrow, the words wrap onto several whole line boxes; wide, they fit on one.
  EXPECT_EQ(text.heightForWidth(60) % 18, 0);
  // The exact number of lines depends on the font, so a lower bound of four is checked.
  EXPECT_GE(text.heightForWidth(60), 18 * 4);
  EXPECT_EQ(text.heightForWidth(2000), 18);
  text.setOverflow(QdText::Overflow::elide);
  // Elided text stays on one line, so its height no longer depends on its width.
  EXPECT_FALSE(text.hasHeightForWidth());
  QdText caption("a\nb", QdScale::caption(), &QdColors::textMuted);
  // The line break in the text forces a second line even with room to spare: 2 × 16 = 32.
  EXPECT_EQ(caption.sizeHint().height(), 32);
}

}  // namespace
}  // namespace quendrile::design
