/*
 * Checks the correction panel from presenting a text to applying or dropping the edit, together
 * with the sheet widgets it is built from. The fixture owns one panel, a fake window focus and the
 * list that the apply action fills; tests present a text, drive the panel with simulated keys and
 * clicks, then read that list and the focus requests. The rules for trimming and placement are
 * static functions and are tested without a window. Tests that change the display options set them
 * before presenting.
 */
#include "Quendrile/desktop/correction/correction_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "Quendrile/desktop/correction/sheet.h"
#include "Quendrile/desktop/hud/hud.h"
#include "platform/desktop/fake/fake_window_focus.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::desktop {
namespace {

// The descendants of `parent` of type T (the sheet views carry no meta-object of their own).
template <class T>
QList<T*> childrenOf(QWidget* parent) {
  QList<T*> found;
  // Keeps the order of findChildren, on which the tests rely when they take buttons[0] as Cancel
  // and buttons[1] as Apply.
  for (QWidget* child : parent->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
  return found;
}

class CorrectionPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of this function.
    static int argc = 1;
    static char name[] = "correction_panel_test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process; it is left alive for the suites that follow.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // Delivers the events a test has left queued while the fixture's panel still exists.
  void TearDown() override { QApplication::processEvents(); }

  // Presents `text`; applied texts go to `applied_`.
  void present(const std::string& text) {
    panel_.present(text, copy_, [this](const std::string& t) { applied_.push_back(t); });
  }

  MenuStrings copy_;
  // Declared before the panel that holds its address, so it is destroyed after it.
  platform::FakeWindowFocus focus_;
  CorrectionPanel panel_{&focus_};
  std::vector<std::string> applied_;
};

TEST(CorrectionPanelRules, CorrectedIsTheTrimmedEditOrNothing) {
  struct Case {
    const char* original;
    const char* edited;
    std::optional<std::string> expected;
  };
  // Both sides are trimmed before they are compared: "  their going " edited to "their going" is
  // no change. An edit that trims to nothing yields no correction, while an empty original accepts
  // any real text.
  const Case cases[] = {
      {"their going", "they're going", "they're going"},
      {"their going", "their going", std::nullopt},
      {"their going", "  their going\n", std::nullopt},
      {"  their going ", "their going", std::nullopt},
      {"their going", "", std::nullopt},
      {"their going", " \n\t ", std::nullopt},
      {"their going", "  there  ", "there"},
      {"a",
       "\xE3\x80\x80"
       "b\xE3\x80\x80",
       "b"},  // ideographic spaces are white space too
      {"", "new", "new"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CorrectionPanel::corrected(c.original, c.edited), c.expected)
        << c.original << " -> " << c.edited;
}

TEST(CorrectionPanelRules, PlacesThePanelCentredAcrossAndOneThirdDown) {
  // The panel is 440 by 190 and its centre lies a third of the way down: x = (1024 - 440) / 2 =
  // 292, y = 768 / 3 - 190 / 2 = 161.
  EXPECT_EQ(CorrectionPanel::placement(QRect(0, 0, 1024, 768)), QPoint(292, 161));
  // A second display to the right with a panel bar on top.
  EXPECT_EQ(CorrectionPanel::placement(QRect(1024, 28, 1920, 1052)), QPoint(1764, 283));
}

TEST_F(CorrectionPanelTest, PresentShowsTheTextWithTheCursorAtTheEnd) {
  present("their going home");
  ASSERT_TRUE(panel_.isOpen());
  EXPECT_TRUE(panel_.panel()->isVisible());
  EXPECT_EQ(panel_.panel()->size(), QSize(440, 190));
  EXPECT_EQ(panel_.panel()->windowTitle(), "Fix a word");
  EXPECT_EQ(panel_.textView()->toPlainText(), "their going home");
  // The text has 16 characters, so position 16 is behind the last one and typing appends.
  EXPECT_EQ(panel_.textView()->textCursor().position(), 16);
  EXPECT_FALSE(panel_.textView()->textCursor().hasSelection());
  EXPECT_EQ(panel_.textView()->accessibleName(), "Fix a word");

  auto buttons = childrenOf<SheetButton>(panel_.panel());
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), "Cancel");
  EXPECT_FALSE(buttons[0]->primary());
  EXPECT_EQ(buttons[1]->text(), "Apply");
  EXPECT_TRUE(buttons[1]->primary());
  EXPECT_LT(buttons[0]->geometry().right(), buttons[1]->geometry().left());
  // Equal although the titles differ in length, since the buttons' size hints do not count towards
  // their widths.
  EXPECT_EQ(buttons[0]->width(), buttons[1]->width());

  const QString path =
      QString::fromStdString(platform::testing::renderPath("correction_panel.png").string());
  // Besides leaving a picture to look at, this fails the test if the panel cannot be rendered or
  // the file cannot be written.
  EXPECT_TRUE(panel_.panel()->grab().save(path));
  panel_.close();
}

TEST_F(CorrectionPanelTest, WithoutACompositorTheWindowTakesThePanelsRoundedShape) {
  for (const bool compositor : {true, false}) {
    SCOPED_TRACE(compositor ? "compositor" : "none");
    // Reduced transparency plays the part of the absent compositor. The flag is captured by value
    // because the source is called later, when the panel asks for the options.
    hud::setDisplayOptionsSource([compositor] {
      hud::DisplayOptions options;
      options.reduceTransparency = !compositor;
      return options;
    });
    present("their going home");
    ASSERT_TRUE(panel_.isOpen());
    const QRegion mask = panel_.panel()->mask();
    if (compositor) {
      // An empty mask means that none is set, so the window keeps its full rectangle.
      EXPECT_TRUE(mask.isEmpty()) << "translucent corners show what lies behind";
    } else {
      // No corner pixel, which would be drawn black; the middle and the edges' middles stay.
      const QSize size = panel_.panel()->size();
      EXPECT_FALSE(mask.contains(QPoint(0, 0)));
      EXPECT_FALSE(mask.contains(QPoint(size.width() - 1, size.height() - 1)));
      EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, size.height() / 2)));
      // One pixel in from the edge: the shape may cut the corners but must not shrink the sides.
      EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, 1)));
      EXPECT_TRUE(mask.contains(QPoint(1, size.height() / 2)));
    }
    panel_.close();
    // Lets the closed panel's events run before the next round presents with other options.
    QApplication::processEvents();
  }
  // The source is not tied to this fixture, so it is replaced by an empty one to keep this loop's
  // options from later tests.
  hud::setDisplayOptionsSource({});
}

TEST_F(CorrectionPanelTest, KeysAndButtonsApplyOrCancel) {
  struct Case {
    const char* name;
    const char* typed;  // appended to the text
    enum { returnKey, enterKey, escapeKey, applyButton, cancelButton } how;
    std::vector<std::string> applied;
  };
  // The last two rows close the panel without applying: "their going" with three spaces added
  // trims back to the original.
  const Case cases[] = {
      {"Return applies", "s", Case::returnKey, {"their goings"}},
      {"Enter applies", "!", Case::enterKey, {"their going!"}},
      {"Escape cancels", "s", Case::escapeKey, {}},
      {"Apply button", " now", Case::applyButton, {"their going now"}},
      {"Cancel button", " now", Case::cancelButton, {}},
      {"unchanged", "", Case::returnKey, {}},
      {"only spaces added", "   ", Case::returnKey, {}},
  };
  for (const Case& c : cases) {
    // All rows share one fixture, so texts applied by an earlier row must go first.
    applied_.clear();
    present("their going");
    ASSERT_TRUE(panel_.isOpen()) << c.name;
    QTest::keyClicks(panel_.textView(), c.typed);
    // Looked up again in each round, because a presentation after a close builds new buttons.
    const auto buttons = childrenOf<SheetButton>(panel_.panel());
    switch (c.how) {
      case Case::returnKey:
        QTest::keyClick(panel_.textView(), Qt::Key_Return);
        break;
      case Case::enterKey:
        QTest::keyClick(panel_.textView(), Qt::Key_Enter);
        break;
      case Case::escapeKey:
        QTest::keyClick(panel_.textView(), Qt::Key_Escape);
        break;
      case Case::applyButton:
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        break;
      case Case::cancelButton:
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        break;
    }
    // Return closes the panel even when there is nothing to apply.
    EXPECT_FALSE(panel_.isOpen()) << c.name;
    EXPECT_EQ(applied_, c.applied) << c.name;
  }
}

TEST_F(CorrectionPanelTest, EmptiedTextAppliesNothing) {
  present("their going");
  panel_.textView()->clear();
  // An emptied box counts as no correction, not as a request to delete the text.
  QTest::keyClick(panel_.textView(), Qt::Key_Return);
  EXPECT_FALSE(panel_.isOpen());
  EXPECT_TRUE(applied_.empty());
}

TEST_F(CorrectionPanelTest, ASecondPresentOnlyRaisesAndKeepsTheEdits) {
  present("their going");
  QTest::keyClicks(panel_.textView(), " home");
  QWidget* first = panel_.panel();
  std::vector<std::string> other;
  // The panel is still open, so this call's text and action are both ignored; otherwise the user's
  // edits would be lost or sent to the wrong receiver.
  panel_.present("something else", copy_, [&](const std::string& t) { other.push_back(t); });
  EXPECT_EQ(panel_.panel(), first);
  EXPECT_EQ(panel_.textView()->toPlainText(), "their going home");
  QTest::keyClick(panel_.textView(), Qt::Key_Return);
  EXPECT_EQ(applied_, std::vector<std::string>{"their going home"}) << "the first action stays";
  EXPECT_TRUE(other.empty());

  // After closing, a presentation builds a new panel with the new text.
  present("fresh text");
  EXPECT_EQ(panel_.textView()->toPlainText(), "fresh text");
  panel_.close();
}

TEST_F(CorrectionPanelTest, ClosingTheWindowOtherwiseForgetsItAndDropsTheAction) {
  present("their going");
  QTest::keyClicks(panel_.textView(), "s");
  // Closes the widget itself, as a window manager would, instead of going through the panel's
  // close(). The pending edit must not be applied on this path either.
  panel_.panel()->close();
  EXPECT_FALSE(panel_.isOpen());
  EXPECT_TRUE(applied_.empty());
}

TEST_F(CorrectionPanelTest, TheFocusGoesBackToTheWindowThatHadIt) {
  // The panel has to note this window when it is presented; asking only on closing would return
  // 0x1234, its own window.
  focus_.focused = 0x4a00007;
  present("their going");
  focus_.focused = 0x1234;  // the panel's own window now
  QTest::keyClick(panel_.textView(), Qt::Key_Escape);
  // Comparing the whole list also proves that the focus is requested just once.
  EXPECT_EQ(focus_.requests, std::vector<platform::WindowFocus::WindowId>{0x4a00007});

  // With no focused window before, nothing is asked.
  focus_.requests.clear();
  focus_.focused.reset();
  present("their going");
  panel_.close();
  EXPECT_TRUE(focus_.requests.empty());
}

TEST_F(CorrectionPanelTest, WordsComeFromThePushedStrings) {
  // Replaced before presenting, since the panel takes its words from the strings passed to
  // present().
  copy_ = MenuStrings({{"fix_word_title", "Corriger un mot"},
                       {"fix_word_apply", "Appliquer"},
                       {"fix_word_cancel", "Annuler"}});
  present("x");
  EXPECT_EQ(panel_.panel()->windowTitle(), "Corriger un mot");
  const auto buttons = childrenOf<SheetButton>(panel_.panel());
  EXPECT_EQ(buttons[0]->text(), "Annuler");
  EXPECT_EQ(buttons[1]->text(), "Appliquer");
  panel_.close();
}

TEST_F(CorrectionPanelTest, ALongButtonTitleIsElidedOnOneLine) {
  // Sixty wide letters cannot fit, so the shown title must end in an ellipsis (U+2026).
  SheetButton button(QString(60, QChar('W')), true);
  button.resize(200, 30);
  EXPECT_TRUE(button.shownTitle().endsWith(QChar(0x2026))) << button.shownTitle().toStdString();
  // 176 is the button's 200 less the 12 pixel inset on either side.
  EXPECT_LE(QFontMetrics(Sheet::primaryLabel()).horizontalAdvance(button.shownTitle()), 176);
  EXPECT_EQ(button.height(), 30);
}

TEST_F(CorrectionPanelTest, IncreasedContrastEdgesTheTextBox) {
  for (const bool contrast : {false, true}) {
    // Set up before present() and ended with each round, so the two contrast settings do not mix.
    hud::ScopedDisplayOptions options({false, false, contrast});
    present("x");
    const auto fills = childrenOf<SheetFill>(panel_.panel());
    // The text box is the panel's single SheetFill, so index 0 below is sure to be it.
    ASSERT_EQ(fills.size(), 1);
    // Higher contrast replaces the edge colour only; the width stays 1 in both rounds.
    EXPECT_EQ(fills[0]->edgeOverride.has_value(), contrast);
    EXPECT_EQ(fills[0]->edgeWidth, 1);
    panel_.close();
  }
}

TEST(SheetColours, FollowTheAppearance) {
  EXPECT_EQ(Sheet::fill(true), QColor::fromRgbF(1, 1, 1, 0.06));
  EXPECT_EQ(Sheet::fill(false), QColor::fromRgbF(20 / 255.0, 22 / 255.0, 27 / 255.0, 0.045));
  // QColor rounds its components when storing them, so the expected alpha goes through fromRgbF
  // too instead of being compared with a bare 0.12.
  EXPECT_EQ(Sheet::strongFill(true).alphaF(), QColor::fromRgbF(1, 1, 1, 0.12).alphaF());
  EXPECT_EQ(Sheet::hairline(false).alphaF(), QColor::fromRgbF(0, 0, 0, 0.12).alphaF());
}

}  // namespace
}  // namespace quendrile::desktop
