/*
 * Drives the switch, drop-down, hint and navigation rows of the settings screen as live widgets. A
 * test hands a new row to Host, which lays it out in a shown window, and only then reads geometry,
 * colours or accessibility data, or sends mouse and key events. Callbacks write into local
 * variables, which the test compares with what the row displays. Switch and drop-down rows follow
 * one contract: input is only reported, and the display changes when setValue is called. Sizes are
 * checked with integer pixel arithmetic, so several cases sit right at a breakpoint.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QLayout>
#include <QTest>
#include <QVBoxLayout>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/hint_row.h"
#include "interface/screens/settings/info_dialog.h"
#include "interface/screens/settings/nav_row.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/settings_icons.h"
#include "interface/screens/settings/settings_switch.h"
#include "interface/screens/settings/tests/settings_test_app.h"
#include "interface/screens/settings/toggle_row.h"

namespace quendrile::screens::settings_rows {
namespace {

using design::QdColors;

class RowsTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Qt aborts when a QWidget is constructed without
  // a QApplication, so this cannot wait until a test body has made its row.
  static void SetUpTestSuite() { testing::ensureThemedApp(); }
};

// Hosts one row in a window of the given width.
struct Host {
  // Owns the row: adding it to the layout makes it a child of this window, which deletes it at the
  // end of the scope. That is why the tests call new on their rows and never delete them.
  QWidget window;
  // The default width of 420 lies below the 460-pixel breakpoint of the drop-down row, so a Choice
  // hosted without a width is tested in its stacked form.
  explicit Host(QWidget* row, int width = 420, int height = 120) {
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row);
    // Takes up the spare height, so the row can keep its own height. Without it the layout would
    // offer the row the whole window, and comparisons with heightForWidth() would measure the
    // window instead.
    column->addStretch(1);
    testing::showSized(window, width, height);
  }
};

// In each pair the first text is the value that is stored and reported, the second the label that
// the user reads.
const ChoiceOptions kTrigger{{"toggle", "Start and stop"}, {"push_to_talk", "Hold to talk"}};

TEST_F(RowsTest, SwitchRowReportsTheNegatedValueFromAnyPointOfTheRow) {
  enum class Where { label, hint, switchItself, gapBeforeSwitch, keyboard };
  struct Case {
    const char* name;
    bool value;
    Where where;
  };
  const Case cases[] = {
      {"label, on", true, Where::label},
      {"label, off", false, Where::label},
      {"hint", true, Where::hint},
      {"the switch", false, Where::switchItself},
      {"the space between text and switch", true, Where::gapBeforeSwitch},
      {"space bar", false, Where::keyboard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the host, so it outlives the row, whose callback holds a reference to it.
    std::vector<bool> calls;
    auto* toggle = new Toggle(
        "Open at login", c.value, [&](bool v) { calls.push_back(v); }, QString("A hint"));
    Host host(toggle);
    // geometry() is relative to the parent widget, so these centres are valid click positions on
    // the row as long as the label, hint and switch are its direct children. The keyboard case
    // leaves the point unused.
    QPoint point;
    switch (c.where) {
      case Where::label:
        point = toggle->labelText()->geometry().center();
        break;
      case Where::hint:
        point = toggle->hintText()->geometry().center();
        break;
      case Where::switchItself:
        point = toggle->switchView()->geometry().center();
        break;
      case Where::gapBeforeSwitch:
        // Half a gap to the left of the switch is a spot that belongs to neither the text nor the
        // switch, so only the row itself can answer there.
        point =
            QPoint(toggle->switchView()->geometry().left() - Toggle::gap / 2, toggle->height() / 2);
        break;
      case Where::keyboard:
        break;
    }
    if (c.where == Where::keyboard) {
      toggle->setFocus(Qt::TabFocusReason);
      QTest::keyClick(toggle, Qt::Key_Space);
    } else {
      QTest::mouseClick(toggle, Qt::LeftButton, {}, point);
    }
    // Comparing the whole list also proves that there was exactly one call: a click handled by
    // both the row and the switch would leave two entries.
    EXPECT_EQ(calls, std::vector<bool>{!c.value});
    // The row shows what it is given, not what was tapped.
    EXPECT_EQ(toggle->value(), c.value);
    EXPECT_EQ(toggle->switchView()->isOn(), c.value);
  }
}

TEST_F(RowsTest, SwitchRowWithoutAnActionIsMutedAndIgnoresTaps) {
  // The empty third argument means that there is no action. The row then has to disable itself
  // while still showing the value it was given, here true.
  auto* toggle = new Toggle("Cloud dictation", true, {}, QString("Paused while Qwen is selected"));
  Host host(toggle);
  EXPECT_FALSE(toggle->isEnabled());
  EXPECT_EQ(toggle->labelText()->resolvedColor().rgba(), QdColors::lightDesktop().textMuted);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->labelText()->geometry().center());
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->switchView()->geometry().center());
  EXPECT_TRUE(toggle->value());
  EXPECT_FALSE(toggle->switchView()->isEnabled());
  // Given an action later, the row wakes up with the ordinary label colour.
  int calls = 0;
  // Enabled state and label colour have to follow the action at once, since no events are
  // processed before the checks below.
  toggle->setOnChanged([&](bool) { ++calls; });
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_EQ(toggle->labelText()->resolvedColor().rgba(), QdColors::lightDesktop().text);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->labelText()->geometry().center());
  EXPECT_EQ(calls, 1);
}

TEST_F(RowsTest, SwitchRowIsOneAccessibleCheckBoxAndTheSwitchTakesNoFocus) {
  auto* toggle = new Toggle(
      "Sound", false, [](bool) {}, QString("Plays a cue"));
  Host host(toggle);
  EXPECT_EQ(toggle->switchView()->focusPolicy(), Qt::NoFocus);
  EXPECT_GE(toggle->height(), Toggle::minimumHeight);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(toggle);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  // Label, hint and switch must not appear as accessible children. Otherwise a screen reader would
  // meet the same setting several times instead of one check box with a name and a description.
  EXPECT_EQ(a->childCount(), 0);
  EXPECT_EQ(a->text(QAccessible::Name), "Sound");
  EXPECT_EQ(a->text(QAccessible::Description), "Plays a cue");
  EXPECT_FALSE(a->state().checked);
  EXPECT_EQ(toggle->switchView()->trackColor().rgba(), QdColors::lightDesktop().textFaint);
  // The interface fetched above is read again after the change, so its state has to come from the
  // row's current value and not from a copy made when it was created. The reported track colour
  // must be final when setValue returns, too.
  toggle->setValue(true);
  EXPECT_TRUE(a->state().checked);
  EXPECT_TRUE(toggle->switchView()->isOn());
  EXPECT_EQ(toggle->switchView()->trackColor().rgba(), QdColors::lightDesktop().primary);
}

TEST_F(RowsTest, SwitchRowShowsTheHintOnlyWhenGiven) {
  auto* toggle = new Toggle("Sound", false, [](bool) {});
  Host host(toggle);
  EXPECT_FALSE(toggle->hintText()->isVisible());
  // Height without a hint, kept as the base for the comparison at the end of the test.
  const int bare = toggle->height();
  toggle->setHint(QString("Sounds still play"));
  // Showing the hint changes the layout, and Qt delivers layout requests as posted events. Without
  // this the geometry checked below could still be the old one.
  QApplication::processEvents();
  EXPECT_TRUE(toggle->hintText()->isVisible());
  EXPECT_GT(toggle->hintText()->geometry().top(), toggle->labelText()->geometry().bottom());
  EXPECT_EQ(toggle->hintText()->style().size, 12);
  EXPECT_GT(toggle->sizeHint().height(), bare);
}

TEST_F(RowsTest, ControlWidthIsHalfTheRowClampedTo180Through260) {
  // Pairs of row width and expected control width. Halves are rounded down and then clamped: 200
  // gives 100, raised to 180; 361 gives 180; 459 gives 229; 520 gives exactly 260; 800 gives 400,
  // lowered to 260.
  const std::pair<int, int> cases[] = {{200, 180}, {360, 180}, {361, 180}, {400, 200},
                                       {459, 229}, {460, 230}, {520, 260}, {800, 260}};
  for (const auto& [row, control] : cases) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Choice::controlWidth(row), control);
  }
}

TEST_F(RowsTest, DropDownMovesUnderTheLabelBelow460Pixels) {
  struct Case {
    int width;
    bool wide;
    int controlWidth;
  };
  // At 459 the field goes under the label and takes the full 459 pixels. At 460 it stands beside
  // the label with 460 / 2 = 230, and at 620 the half, 310, is cut to 260.
  const Case cases[] = {{459, false, 459}, {460, true, 230}, {620, true, 260}, {800, true, 260}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto* choice = new Choice("How dictation starts", "toggle", kTrigger, [](const QString&) {});
    Host host(choice, c.width, 160);
    // The expectations below are all derived from this width, so the case stops here if the window
    // did not get the size it asked for.
    ASSERT_EQ(choice->width(), c.width);
    EXPECT_EQ(choice->isWide(), c.wide);
    const QRect frame = choice->frame()->geometry();
    const QRect label = choice->labelText()->geometry();
    EXPECT_EQ(frame.width(), c.controlWidth);
    if (c.wide) {
      // QRect::right() is left + width - 1, the last pixel inside the rectangle, so this says that
      // the field ends flush with the row.
      EXPECT_EQ(frame.right(), c.width - 1);
      EXPECT_LE(label.right() + Choice::gap, frame.left());
      // Label and drop-down share one line.
      EXPECT_LT(label.top(), frame.bottom());
      EXPECT_GT(label.bottom(), frame.top());
    } else {
      EXPECT_EQ(frame.left(), 0);
      EXPECT_GT(frame.top(), label.bottom());
    }
    // The row has to take exactly the height it announces for its width, or the rows beneath it in
    // a list would overlap or drift apart.
    EXPECT_EQ(choice->height(), choice->heightForWidth(c.width));
  }
}

TEST_F(RowsTest, ALongChoiceWidensItsDropDownOrMovesItUnderTheLabelToReadWhole) {
  const ChoiceOptions insertion{{"direct", "Type at the cursor, fall back to the clipboard"},
                                {"clipboard", "Clipboard"}};
  struct Case {
    const char* value;
    int width;
    bool wide;
  };
  // At 620 the long label leaves the short row label room beside it; at 480 it does not.
  const Case cases[] = {{"clipboard", 620, true},
                        {"direct", 620, true},
                        {"direct", 480, false},
                        {"direct", 760, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + std::to_string(c.width));
    auto* choice = new Choice("Insertion", c.value, insertion, [](const QString&) {});
    Host host(choice, c.width, 160);
    // The 460-pixel breakpoint alone does not decide. At 480 the usual column would be 240 wide,
    // but the long label needs more and widening the field would squeeze the row label, so the row
    // stacks. At 620 the field may grow past its usual 260 and stay beside the label.
    EXPECT_EQ(choice->isWide(), c.wide);
    const QRect frame = choice->frame()->geometry();
    // The chosen label fits in the field: nothing is cut.
    EXPECT_GE(frame.width(), choice->selector()->naturalWidth()) << frame.width();
    if (c.wide) {
      EXPECT_LE(choice->labelText()->geometry().right() + Choice::gap, frame.left());
    } else {
      EXPECT_GT(frame.top(), choice->labelText()->geometry().bottom());
    }
    EXPECT_EQ(choice->height(), choice->heightForWidth(c.width));
  }
}

TEST_F(RowsTest, DropDownShowsTheOptionsInOrderAndNothingForAnUnknownValue) {
  struct Case {
    const char* value;
    int index;
  };
  const ChoiceOptions history{
      {"off", "Do not keep any"}, {"7d", "For 7 days"}, {"30d", "For 30 days"}};
  // A value that is not among the options, such as "90d", gives index -1, which means no
  // selection. Falling back to the first entry would show a setting that is not the stored one.
  const Case cases[] = {{"off", 0}, {"30d", 2}, {"90d", -1}, {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto* choice = new Choice("Keep history", c.value, history, [](const QString&) {});
    Host host(choice);
    ASSERT_EQ(choice->selector()->count(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(choice->selector()->itemText(i), history[i].second);
      // The stored value travels with each item as its data, so a pick can be reported by value
      // and not by position or visible label.
      EXPECT_EQ(choice->selector()->itemData(i).toString(), history[i].first);
    }
    EXPECT_EQ(choice->selector()->currentIndex(), c.index);
    EXPECT_EQ(choice->selector()->accessibleName(), "Keep history");
  }
}

// Picks the option at `index` through the drop-down's own popup list.
void pickFromPopup(ChoiceSelector* selector, int index) {
  selector->showPopup();
  // Lets the popup be shown and laid out, since the item's rectangle is read from it next.
  QApplication::processEvents();
  QAbstractItemView* view = selector->view();
  // A failing ASSERT leaves only this helper, not the calling test. The caller then goes on and
  // fails again on its list of reported values.
  ASSERT_TRUE(view->isVisible());
  const QRect item = view->visualRect(view->model()->index(index, 0));
  // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to the
  // view.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
  QApplication::processEvents();
}

TEST_F(RowsTest, PickingAnOptionReportsItsValueEvenWhenAlreadySelected) {
  struct Case {
    const char* name;
    const char* value;
    int pick;
    const char* reported;
  };
  // Picking index 0 while "toggle" is current changes no index, so reporting must not depend on an
  // index change. With "unknown" the selector starts at -1 and the pick of 0 still has to report
  // "toggle".
  const Case cases[] = {
      {"another option", "toggle", 1, "push_to_talk"},
      {"the selected option", "toggle", 0, "toggle"},
      {"from no selection", "unknown", 0, "toggle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList calls;
    auto* choice = new Choice("How dictation starts", c.value, kTrigger,
                              [&](const QString& v) { calls << v; });
    Host host(choice);
    pickFromPopup(choice->selector(), c.pick);
    EXPECT_EQ(calls, QStringList{c.reported});
    // Until the owner stores and hands back the value, the drop-down shows the old one.
    EXPECT_EQ(choice->selector()->currentIndex(), QString(c.value) == "toggle" ? 0 : -1);
    // Plays the owner's part by handing the reported value back. Only now may the selection move,
    // for "unknown" from -1 to 0.
    choice->setValue(c.reported);
    EXPECT_EQ(choice->selector()->currentData().toString(), c.reported);
  }
}

TEST_F(RowsTest, KeyboardStepsReportTheNextValue) {
  QStringList calls;
  auto* choice =
      new Choice("How dictation starts", "toggle", kTrigger, [&](const QString& v) { calls << v; });
  Host host(choice);
  choice->selector()->setFocus(Qt::TabFocusReason);
  // The popup stays closed: one step down from "toggle" at index 0 has to report the value at
  // index 1, through the same callback as a pick with the mouse.
  QTest::keyClick(choice->selector(), Qt::Key_Down);
  EXPECT_EQ(calls, QStringList{"push_to_talk"});
}

TEST_F(RowsTest, DescriptionOfTheCurrentValueShowsUnderTheDropDown) {
  const ChoiceDescriptions why{{"toggle", "Press once to start, again to stop"},
                               {"push_to_talk", "Let go and it lands"}};
  struct Case {
    const char* value;
    const char* shown;  // null: no description
  };
  const Case cases[] = {{"toggle", "Press once to start, again to stop"},
                        {"push_to_talk", "Let go and it lands"},
                        {"elsewhere", nullptr}};
  // Both layouts are covered: 420 puts the field under the label, 640 puts it beside the label. In
  // both the description has to line up with the field's left edge, not with the label.
  for (int width : {420, 640}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(width) + " " + c.value);
      auto* choice = new Choice(
          "How dictation starts", c.value, kTrigger, [](const QString&) {}, std::nullopt, why);
      Host host(choice, width, 160);
      // "elsewhere" has no entry among the descriptions, so the text must be hidden. Its geometry
      // means nothing then, and the remaining checks are skipped.
      if (c.shown == nullptr) {
        EXPECT_FALSE(choice->descriptionText()->isVisible());
        continue;
      }
      ASSERT_TRUE(choice->descriptionText()->isVisible());
      EXPECT_EQ(choice->descriptionText()->text(), c.shown);
      EXPECT_EQ(choice->descriptionText()->style().size, 12);
      const QRect frame = choice->frame()->geometry();
      const QRect description = choice->descriptionText()->geometry();
      EXPECT_GT(description.top(), frame.bottom());
      EXPECT_EQ(description.left(), frame.left());
      EXPECT_LE(description.bottom(), choice->height());
    }
  }
}

TEST_F(RowsTest, InformationButtonOnlyWithAnInfoTextAndItsDialogExplains) {
  auto* plain = new Choice("Keep history", "7d", {{"7d", "For 7 days"}}, [](const QString&) {});
  Host plainHost(plain);
  EXPECT_EQ(plain->infoButton(), nullptr);

  const QString info =
      "While dictation is running this key belongs to Quendrile: it stops the dictation, and no "
      "other application receives it.";
  auto* choice = new Choice(
      "Cancel key", "escape", {{"escape", "Escape"}, {"f13", "F13"}}, [](const QString&) {}, info);
  // The window is made 420 pixels high to leave room for the dialog, which has to open below the
  // button and still lie inside the window.
  Host host(choice, 640, 420);
  SettingsIconButton* button = choice->infoButton();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->toolTip(), info);
  // It follows the label.
  EXPECT_GE(button->geometry().left(), choice->labelText()->geometry().right());
  EXPECT_LT(button->geometry().right(), choice->frame()->geometry().left());

  // Without a position QTest clicks the centre of the widget.
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  InfoDialog* dialog = choice->infoDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Cancel key");
  EXPECT_EQ(dialog->titleText()->text(), "Cancel key");
  EXPECT_EQ(dialog->bodyText()->text(), info);
  EXPECT_EQ(dialog->closeButton()->label(), InfoDialog::platformCloseLabel());
  EXPECT_EQ(InfoDialog::platformCloseLabel(), "Close");
  // It opens right below its button, across it, inside the window: not off at a screen edge.
  const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
  const QRect frame = dialog->geometry();
  EXPECT_GT(frame.top(), anchor.bottom());
  // bottom() is the last pixel row of the button, so the dialog may start 1 to 16 rows after it.
  // With a bottom of 40 its top has to be between 41 and 56.
  EXPECT_LE(frame.top(), anchor.bottom() + 16);
  EXPECT_LE(frame.left(), anchor.center().x());
  EXPECT_GE(frame.right(), anchor.center().x());
  EXPECT_TRUE(host.window.frameGeometry().contains(frame)) << frame.x() << "," << frame.y();
  EXPECT_EQ(dialog->parentWidget(), choice->window());
  EXPECT_TRUE(dialog->isModal());
  // The whole explanation shows, its last wrapped line too.
  const design::QdText* body = dialog->bodyText();
  // At a width of 10,000 the text has room for one line, so needing more height at the real width
  // proves that it wraps. Only then does the height check that follows say anything about the last
  // line.
  EXPECT_GT(body->heightForWidth(body->width()), body->heightForWidth(10'000)) << "it wraps";
  EXPECT_GE(body->height(), body->heightForWidth(body->width()));
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton, {},
                    dialog->closeButton()->buttonRect().center());
  QApplication::processEvents();
  // processEvents() does not reliably carry out deleteLater(), so the pending deletions are
  // flushed explicitly. After that the row must no longer hand out a pointer to the closed dialog.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(choice->infoDialog(), nullptr);

  // Taking the text away has to remove the button as well, so that no button is left with nothing
  // to explain.
  choice->setInfo(std::nullopt);
  EXPECT_EQ(choice->infoButton(), nullptr);
}

TEST_F(RowsTest, AChosenLabelTooLongForTheRowMovesTheDropDownUnderTheLabel) {
  const ChoiceOptions insertion{
      {"direct", "Type at the cursor, fall back to the clipboard, and keep going for a while"},
      {"clipboard", "Clipboard"}};
  auto* choice = new Choice("Insertion", "direct", insertion, [](const QString&) {});
  Host host(choice, 700);
  // 700 is far above the 460-pixel breakpoint, so it is the length of the chosen label alone that
  // forces the stacked form here.
  EXPECT_FALSE(choice->isWide());
  EXPECT_EQ(choice->frame()->width(), 700);
  EXPECT_GT(choice->frame()->geometry().top(), choice->labelText()->geometry().bottom());
  // Only what still does not fit the whole row is cut, and the list shows it whole.
  EXPECT_EQ(choice->selector()->view()->textElideMode(), Qt::ElideRight);
  // A short choice goes back beside the label at the column's width.
  choice->setValue("clipboard");
  // setValue changes which layout fits, and the new geometry is only dependable once the posted
  // layout events have run. Half of 700 is 350, which the clamp then lowers to 260.
  QApplication::processEvents();
  EXPECT_TRUE(choice->isWide());
  EXPECT_EQ(choice->frame()->width(), 260);
}

TEST_F(RowsTest, TheOpenListShowsALongLabelWholeWithinTheWindow) {
  const QString label = "Type at the cursor, fall back to the clipboard";
  const ChoiceOptions insertion{{"direct", label}, {"clipboard", "Copy to the clipboard"}};
  auto* choice = new Choice("Insertion", "direct", insertion, [](const QString&) {});
  Host host(choice, 700, 300);
  ChoiceSelector* selector = choice->selector();
  selector->showPopup();
  QApplication::processEvents();
  // The label with room for the item's margins on both sides (it is drawn elided without).
  const int needed = QFontMetrics(selector->view()->font()).horizontalAdvance(label) + 2 * 16;
  // Measured on the viewport, the area where items are drawn, because frame and scroll bar take
  // their share of the view's full width.
  EXPECT_GE(selector->view()->viewport()->width(), needed)
      << "the list shows " << selector->view()->viewport()->width() << " of its width";
  EXPECT_LE(selector->view()->window()->width(), host.window.width());
  selector->hidePopup();

  // In a narrow window the list keeps within it (never narrower than the field).
  auto* narrow = new Choice("Insertion", "direct", insertion, [](const QString&) {});
  Host small(narrow, 300, 300);
  // The limit is the larger of the field's width and 300 - 16 = 284. If the field fills the
  // 300-pixel row, the limit is 300, and together with the next check the list has to be exactly
  // as wide as the field.
  EXPECT_LE(narrow->selector()->popupWidth(), std::max(narrow->selector()->width(), 300 - 16));
  EXPECT_GE(narrow->selector()->popupWidth(), narrow->selector()->width());
}

TEST_F(RowsTest, HintIsASmallMutedLineWithSpaceBelow) {
  auto* hint = new Hint("Picking your language is more accurate than automatic.");
  Host host(hint);
  EXPECT_EQ(hint->textView()->style().size, 12);
  EXPECT_EQ(hint->textView()->resolvedColor().rgba(), QdColors::lightDesktop().textMuted);
  // The 1 makes up for bottom() being the last pixel inside the text. A text from 0 to 17 in a row
  // 30 high leaves 30 - 17 - 1 = 12 pixels below it.
  EXPECT_EQ(hint->height() - hint->textView()->geometry().bottom() - 1, Hint::spaceBelow);
}

TEST_F(RowsTest, NavigationRowRunsItsActionFromPointerAndKeyboard) {
  int runs = 0;
  auto* row = new NavRow(SettingsIcons::speechBubble(), "Send feedback", [&] { ++runs; });
  Host host(row);
  EXPECT_GE(row->height(), NavRow::minimumHeight);
  // Five pixels from the right edge lies well away from the label, so the whole row has to be
  // clickable. With the click on the label and the space bar this makes the three runs expected
  // below.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
  QTest::mouseClick(row, Qt::LeftButton, {}, row->labelText()->geometry().center());
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Space);
  EXPECT_EQ(runs, 3);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), "Send feedback");
}

}  // namespace
}  // namespace quendrile::screens::settings_rows
