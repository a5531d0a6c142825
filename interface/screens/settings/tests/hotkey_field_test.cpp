// The shortcut row: what it shows for a set and an unset shortcut, when the off button is
// offered, and its three arrangements by width.
#include "interface/screens/settings/hotkey_field.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

const HotkeyFieldTexts kTexts{"Capture shortcut", "Change", "Off — take no key"};

// Qt needs an application object before the first widget is built, so it is set up once ahead of
// the suite.
class HotkeyFieldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureThemedApp(); }
};

// Shows one field in a window of a given width. The layout makes the field a child of the window,
// which deletes it, so the field pointer is good only while the Host lives.
struct Host {
  QWidget window;
  HotkeyField* field;
  Host(HotkeyField* made, int width) : field(made) {
    auto* column = new QVBoxLayout(&window);
    // Without margins the field is exactly as wide as the window, which the width limits below
    // depend on.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(made);
    // The stretch takes the spare height, so the field is not pulled to the full 200 pixels.
    column->addStretch(1);
    testing::showSized(window, width, 200);
  }
};

TEST_F(HotkeyFieldTest, ShowsTheSpelledShortcutOrTheOffText) {
  struct Case {
    const char* value;
    bool allowOff;
    const char* shown;
    bool boxed;
    bool offButton;
  };
  const Case cases[] = {
      {"Control+Alt+Space", false, "Ctrl+Alt+Space", true, false},
      {"RightAlt", true, "Right Alt", true, true},
      {"none", true, "Off — take no key", false, false},
      {"", true, "Off — take no key", false, false},
      {"", false, "Off — take no key", false, false},
  };
  for (const Case& c : cases) {
    // Declared before the host because the callback holds a reference to it; each case starts
    // again from zero.
    int offs = 0;
    Host host(new HotkeyField(
                  kTexts, c.value, c.allowOff, [] {}, [&offs] { ++offs; }),
              520);
    EXPECT_EQ(host.field->shownShortcut(), c.shown) << c.value;
    EXPECT_EQ(host.field->cap()->boxed(), c.boxed) << c.value;
    EXPECT_EQ(host.field->changeButton()->label(), "Change");
    // The button may be absent or merely hidden, and both count as not offered. isVisible is true
    // only once the window is shown too.
    const bool offShown =
        host.field->offButton() != nullptr && host.field->offButton()->isVisible();
    EXPECT_EQ(offShown, c.offButton) << c.value;
    if (offShown) {
      QTest::mouseClick(host.field->offButton(), Qt::LeftButton);
      EXPECT_EQ(offs, 1);
    }
  }
}

TEST_F(HotkeyFieldTest, ASetValueBringsTheOffButtonAndTakesItAway) {
  Host host(new HotkeyField(
                kTexts, "none", true, [] {}, [] {}),
            520);
  EXPECT_FALSE(host.field->offButton()->isVisible());
  // The same widget is changed in place, so the button must follow setValue and not just the value
  // given at construction.
  host.field->setValue("Meta+Shift+N");
  EXPECT_TRUE(host.field->offButton()->isVisible());
  EXPECT_EQ(host.field->shownShortcut(), "Super+Shift+N");
  host.field->setValue("none");
  EXPECT_FALSE(host.field->offButton()->isVisible());
}

TEST_F(HotkeyFieldTest, ArrangesByWidth) {
  using A = HotkeyField::Arrangement;
  struct Case {
    int width;
    bool allowOff;
    A expected;
  };
  // Pairs one pixel apart pin the limits: without the off button, 460 fits one line and 459 does
  // not; with it, 360 is beside and 359 stacked. With the off button even 800 stays beside.
  const Case cases[] = {
      {800, false, A::oneLine}, {460, false, A::oneLine}, {459, false, A::beside},
      {800, true, A::beside},   {360, true, A::beside},   {359, true, A::stacked},
      {360, false, A::beside},  {300, false, A::stacked},
  };
  for (const Case& c : cases) {
    Host host(new HotkeyField(
                  kTexts, "RightAlt", c.allowOff, [] {}, [] {}),
              c.width);
    // Stops the test on a mismatch, since the geometry checks below all measure against c.width.
    ASSERT_EQ(host.field->width(), c.width);
    EXPECT_EQ(host.field->arrangement(), c.expected) << c.width << " off " << c.allowOff;
    EXPECT_EQ(host.field->height(), host.field->heightForWidth(c.width)) << c.width;

    const QRect label = host.field->labelText()->geometry();
    const QRect cap = host.field->cap()->geometry();
    const QRect change = host.field->changeButton()->geometry();
    // QRect::right() is left + width - 1, so in a row 460 wide the last pixel is 459.
    EXPECT_LE(change.right(), c.width - 1) << "the buttons stay inside the row";
    switch (c.expected) {
      case A::oneLine:
        EXPECT_LT(label.right(), cap.left());
        EXPECT_LT(cap.right(), change.left());
        EXPECT_EQ(change.right(), c.width - 1);
        break;
      case A::beside:
        // Compares the tops only, because the label may share its line with the buttons.
        EXPECT_GT(cap.top(), label.top()) << "the shortcut under the label";
        EXPECT_EQ(cap.left(), 0);
        // The button must start right of the shortcut's end and of the label's start, hence the
        // larger of the two.
        EXPECT_GT(change.left(), std::max(label.left(), cap.right()));
        break;
      case A::stacked:
        // Each part starts below the bottom of the one before: label, shortcut, then the button
        // back at the left edge.
        EXPECT_GT(cap.top(), label.bottom());
        EXPECT_GT(change.top(), cap.bottom());
        EXPECT_EQ(change.left(), 0);
        break;
    }
  }
}

}  // namespace
}  // namespace quendrile::screens
