/*
 * Checks how the settings list spreads one flat sequence of rows over category tabs, builds pages
 * only when they are opened and reuses widgets when a new sequence arrives. Scripts become rows
 * through Builds, which swaps in counting builders; a test passes them to setRows, shows the list
 * at a chosen size and then switches tabs, resizes or sets other rows. The counters and the widget
 * pointers together tell whether a widget was built anew or kept. Row keys are the identity that
 * links old and new sequences. Builds has to outlive the list, because its callbacks point back to
 * it.
 */
#include "interface/screens/settings/settings_list.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/hint_row.h"
#include "interface/screens/settings/tests/row_script.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

using design::QdColors;

// Texts shown on the tabs, looked up by category through of(). Object names are made from
// settingsCategoryName instead, so changing a label does not affect how widgets are found.
const SettingsCategoryLabels kLabels{"Dictation",  "Text",    "On this device",
                                     "Appearance", "Account", "Connections"};

// Counts how often each control row was built, and gives the account row a text field.
struct Builds {
  // Reading a key that was never counted gives 0, because operator[] adds a missing entry with a
  // zero value. The checks for rows that are not built rely on this.
  std::map<QString, int> count;
  std::map<QString, int> refreshed;

  // Replaces the callbacks of control rows only; titles, hints and spacers stay as the script made
  // them. Several calls on one object add to the same counters, so builds can be followed across
  // successive setRows calls.
  std::vector<SettingsListRow> rows(const QString& script) {
    std::vector<SettingsListRow> out = testing::rowsFromScript(script);
    for (SettingsListRow& row : out) {
      auto* control = std::get_if<ControlRow>(&row);
      if (control == nullptr) continue;
      const QString key = control->key;
      control->build = [this, key]() -> QWidget* {
        ++count[key];
        // One row has to accept focus and hold typed text, which a QLabel does not do by default.
        // The object name lets tests find the field even when its page is hidden.
        if (key == "email") {
          auto* field = new QLineEdit;
          field->setObjectName(key);
          return field;
        }
        auto* label = new QLabel(key);
        label->setObjectName(key);
        // A known least height per row, on which the test of the height limit for the top rows
        // depends.
        label->setMinimumHeight(24);
        return label;
      };
      // Receives the widget that is being kept. The tests only need to know that the call
      // happened, so the widget is ignored.
      control->refresh = [this, key](QWidget*) { ++refreshed[key]; };
    }
    return out;
  }
};

// The "reverted" row stands before the first title and so belongs to no category; it is expected
// above the tabs. Each title after it names its category behind the @.
const char* kPane =
    "c:reverted #Dictation@dictation c:hotkey c:trigger #Text@text c:language h:auto_why "
    "#Device@device c:history c:sound #Look@appearance c:theme #Account@account c:email "
    "#Connections@connections c:connect";

class SettingsListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureThemedApp(); }
};

TEST_F(SettingsListTest, OnlyTheDictationTabIsBuiltUntilAnotherIsOpened) {
  Builds builds;
  SettingsList list(kLabels);
  list.setRows(builds.rows(kPane));
  testing::showSized(list, 900, 600);
  EXPECT_EQ(builds.count["hotkey"], 1);
  EXPECT_EQ(builds.count["reverted"], 1);
  EXPECT_EQ(builds.count["email"], 0);
  EXPECT_EQ(builds.count["theme"], 0);
  // The account page has not been opened, so its row has no widget yet. The page's scroll area
  // exists already, but without content, as the checks below show.
  EXPECT_EQ(list.rowWidget("email"), nullptr);
  auto* accountPage = list.findChild<QScrollArea*>("settings-category-page-account");
  ASSERT_NE(accountPage, nullptr);
  EXPECT_EQ(accountPage->widget(), nullptr);

  QTest::mouseClick(list.tab(SettingsCategory::account), Qt::LeftButton);
  EXPECT_EQ(list.selected(), SettingsCategory::account);
  EXPECT_EQ(builds.count["email"], 1);
  ASSERT_NE(list.findChild<QWidget*>("settings-category-content-account"), nullptr);
  auto* email = list.findChild<QLineEdit*>("email");
  ASSERT_NE(email, nullptr);
  EXPECT_TRUE(email->isVisible());
  // Typed text is state that a rebuilt field would lose, so finding it again after two tab
  // switches shows that the page was kept.
  email->setText("me@example.com");

  QTest::mouseClick(list.tab(SettingsCategory::dictation), Qt::LeftButton);
  EXPECT_FALSE(email->isVisible());
  EXPECT_TRUE(list.rowWidget("hotkey")->isVisible());
  QTest::mouseClick(list.tab(SettingsCategory::account), Qt::LeftButton);
  EXPECT_EQ(list.findChild<QLineEdit*>("email"), email);
  EXPECT_EQ(email->text(), "me@example.com");
  EXPECT_EQ(builds.count["email"], 1);
  EXPECT_EQ(builds.count["theme"], 0);
}

TEST_F(SettingsListTest, PagesThatAreNotShownTakeNoFocus) {
  Builds builds;
  SettingsList list(kLabels);
  list.setRows(builds.rows(kPane));
  testing::showSized(list, 900, 600);
  // Account is opened once so that its field exists, then left again. Without this the focus walk
  // would have no hidden field to avoid.
  list.select(SettingsCategory::account);
  list.select(SettingsCategory::dictation);
  auto* email = list.findChild<QLineEdit*>("email");
  ASSERT_NE(email, nullptr);
  EXPECT_FALSE(list.page(SettingsCategory::account)->isVisible());
  // Walking the focus chain from the first tab never reaches the hidden account page.
  list.tab(SettingsCategory::dictation)->setFocus(Qt::TabFocusReason);
  std::set<QWidget*> reached;
  for (int i = 0; i < 30; ++i) {
    // Each Tab goes to whichever widget has the focus at that moment, so the loop follows the real
    // chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached.insert(QApplication::focusWidget());
  }
  // Guards the next check: a walk stuck on one or two widgets would also never reach the field and
  // would prove nothing.
  EXPECT_GT(reached.size(), 3u);
  EXPECT_EQ(reached.count(email), 0u);
  list.select(SettingsCategory::account);
  // Counterpart to the walk: on a visible page the same field does take focus, so it was missed
  // above because its page was hidden.
  email->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(email->hasFocus());
}

TEST_F(SettingsListTest, TabsMoveIntoASideColumnFrom620Pixels) {
  struct Case {
    int width;
    bool wide;
  };
  // 619 and 620 are the two sides of the breakpoint; 500 and 1200 make sure that the layout does
  // not change again further out.
  const Case cases[] = {{500, false}, {619, false}, {620, true}, {1200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Builds builds;
    SettingsList list(kLabels);
    list.setRows(builds.rows(kPane));
    testing::showSized(list, c.width, 700);
    ASSERT_EQ(list.width(), c.width);
    EXPECT_EQ(list.isWide(), c.wide);
    CategoryTab* dictation = list.tab(SettingsCategory::dictation);
    CategoryTab* text = list.tab(SettingsCategory::text);
    ASSERT_NE(dictation, nullptr);
    ASSERT_NE(text, nullptr);
    const QRect bar = list.tabBar()->geometry();
    const QRect content = list.contentColumn()->geometry();
    if (c.wide) {
      EXPECT_EQ(bar.width(), SettingsList::tabColumnWidth);
      EXPECT_EQ(bar.left(), 0);
      // One tab under the other, labels at the start.
      EXPECT_EQ(dictation->x(), text->x());
      EXPECT_GT(text->y(), dictation->y());
      // bar.right() is the last pixel inside the bar, so right() + 1 is the first position where
      // the content may start without overlapping it.
      EXPECT_GE(content.left(), bar.right() + 1);
      EXPECT_EQ(content.top(), 0);
      EXPECT_LE(content.width(), SettingsList::contentMaxWidth);
    } else {
      // The tabs wrap in rows above the content.
      EXPECT_EQ(dictation->y(), text->y());
      EXPECT_GT(text->x(), dictation->x());
      EXPECT_GT(content.top(), bar.top());
      EXPECT_GE(content.top(), bar.bottom());
      EXPECT_EQ(content.width(), c.width);
    }
    for (SettingsCategory category : list.tabs()) {
      EXPECT_GE(list.tab(category)->height(), CategoryTab::minimumHeight);
    }
  }
}

TEST_F(SettingsListTest, TheBreakpointFollowsResizesAndKeepsTheSelection) {
  Builds builds;
  SettingsList list(kLabels);
  list.setRows(builds.rows(kPane));
  testing::showSized(list, 700, 600);
  list.select(SettingsCategory::device);
  // Starting at 700, every step crosses the breakpoint: narrow at 619, wide at 620, narrow at 400,
  // wide at 1000. Both directions are thus covered twice.
  for (int width : {619, 620, 400, 1000}) {
    list.resize(width, 600);
    QApplication::processEvents();
    EXPECT_EQ(list.isWide(), width >= 620) << width;
    ASSERT_NE(list.tab(SettingsCategory::device), nullptr);
    EXPECT_TRUE(list.tab(SettingsCategory::device)->isChecked());
    EXPECT_EQ(list.shown(), SettingsCategory::device);
    // Moving the tabs must not rebuild the page: the row was built when its category was selected
    // and stays at one build through all four resizes.
    EXPECT_EQ(builds.count["history"], 1);
  }
}

TEST_F(SettingsListTest, TheShownTabIsFilledSemiboldAndAnnouncedAsSelected) {
  Builds builds;
  SettingsList list(kLabels);
  list.setRows(builds.rows(kPane));
  testing::showSized(list, 900, 600);
  const QdColors& colors = design::QdThemeAccess::qd(&list);
  for (SettingsCategory category : list.tabs()) {
    SCOPED_TRACE(settingsCategoryName(category).toStdString());
    CategoryTab* tab = list.tab(category);
    // No category has been selected in this test, so the list has to open on dictation.
    const bool shown = category == SettingsCategory::dictation;
    EXPECT_EQ(tab->objectName(), "settings-category-" + settingsCategoryName(category));
    EXPECT_EQ(tab->text(), kLabels.of(category));
    EXPECT_EQ(tab->labelColor().rgba(), shown ? colors.text : colors.textMuted);
    EXPECT_EQ(tab->labelWeight(), shown ? 600 : 400);
    EXPECT_EQ(tab->backgroundColor().rgba(), shown ? colors.fill : QColor(Qt::transparent).rgba());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tab);
    ASSERT_NE(a, nullptr);
    // The tabs are announced as radio buttons, of which one is checked, so a screen reader can
    // tell which category is shown.
    EXPECT_EQ(a->role(), QAccessible::RadioButton);
    EXPECT_EQ(a->state().checked, shown);
  }
  EXPECT_EQ(list.tabBar()->objectName(), "settings-categories");
}

TEST_F(SettingsListTest, RowsBeforeTheFirstSectionStayAboveEveryTabInAtMost160Pixels) {
  for (int notices : {1, 8}) {
    SCOPED_TRACE(notices);
    QString script;
    // The notices go in front of the "reverted" row, which also precedes the first title, so there
    // are two or nine top rows. At 24 pixels or more each, nine need at least 9 * 24 = 216, above
    // the limit of 160, and have to scroll; two stay below it.
    for (int i = 0; i < notices; ++i) script += QStringLiteral("c:notice%1 ").arg(i);
    Builds builds;
    SettingsList list(kLabels);
    list.setRows(builds.rows(script + kPane));
    testing::showSized(list, 900, 700);
    QScrollArea* top = list.topRowsArea();
    ASSERT_TRUE(top->isVisible());
    for (SettingsCategory category : {SettingsCategory::dictation, SettingsCategory::account}) {
      list.select(category);
      QApplication::processEvents();
      EXPECT_TRUE(list.rowWidget("notice0")->isVisible());
      EXPECT_LE(top->height(), SettingsList::topRowsMaxHeight);
      // The area and the page may have different parents, so both positions are mapped to the list
      // before they are compared.
      const int topBottom = top->mapTo(&list, QPoint(0, top->height())).y();
      EXPECT_LE(topBottom, list.page(category)->mapTo(&list, QPoint(0, 0)).y());
    }
    if (notices == 8) {
      EXPECT_EQ(top->height(), SettingsList::topRowsMaxHeight);
      EXPECT_GT(top->verticalScrollBar()->maximum(), 0);
    } else {
      EXPECT_LT(top->height(), SettingsList::topRowsMaxHeight);
    }
  }
  // Here a title comes first, so no row is left for the area above the tabs, and it has to be
  // hidden instead of leaving an empty strip.
  Builds builds;
  SettingsList bare(kLabels);
  bare.setRows(builds.rows("#D@dictation c:a"));
  testing::showSized(bare, 900, 400);
  EXPECT_FALSE(bare.topRowsArea()->isVisible());
}

TEST_F(SettingsListTest, ATabThatLosesItsGroupsDisappearsAndTheSelectionComesBackWithIt) {
  Builds builds;
  SettingsList list(kLabels);
  list.setRows(builds.rows(kPane));
  testing::showSized(list, 900, 600);
  list.select(SettingsCategory::account);
  // The account title is still there but no row follows it. A title alone must not keep a tab
  // alive.
  const QString withoutAccount =
      "#Dictation@dictation c:hotkey c:trigger #Device@device c:history #Account@account";
  list.setRows(builds.rows(withoutAccount));
  QApplication::processEvents();
  EXPECT_EQ(list.tab(SettingsCategory::account), nullptr);
  // The chosen category and the displayed one are separate: selected() keeps account while shown()
  // falls back to dictation. Overwriting the choice here would make the return checked below
  // impossible, as nothing calls select() again.
  EXPECT_EQ(list.selected(), SettingsCategory::account);
  EXPECT_EQ(list.shown(), SettingsCategory::dictation);
  EXPECT_TRUE(list.tab(SettingsCategory::dictation)->isChecked());
  EXPECT_TRUE(list.page(SettingsCategory::dictation)->isVisible());

  list.setRows(builds.rows(kPane));
  QApplication::processEvents();
  ASSERT_NE(list.tab(SettingsCategory::account), nullptr);
  EXPECT_EQ(list.shown(), SettingsCategory::account);
  EXPECT_TRUE(list.tab(SettingsCategory::account)->isChecked());
  EXPECT_TRUE(list.rowWidget("email")->isVisible());
}

TEST_F(SettingsListTest, NewListsKeepTheWidgetsOfRowsThatStay) {
  Builds builds;
  SettingsList list(kLabels);
  list.setRows(builds.rows("c:reverted #Text@text c:language h:auto_why c:processing c:insertion"));
  list.select(SettingsCategory::text);
  testing::showSized(list, 900, 600);
  // A QPointer turns null when its widget is destroyed, so deletion can be tested later without
  // touching a dangling pointer.
  QPointer<QWidget> language = list.rowWidget("language");
  QPointer<QWidget> reverted = list.rowWidget("reverted");
  QPointer<QWidget> insertion = list.rowWidget("insertion");
  ASSERT_TRUE(language && reverted && insertion);

  // Same shape: nothing is built again, every kept row is refreshed.
  list.setRows(builds.rows("c:reverted #Text@text c:language h:auto_why c:processing c:insertion"));
  EXPECT_EQ(list.rowWidget("language"), language.data());
  EXPECT_EQ(builds.count["language"], 1);
  // One refresh after two setRows calls: the first call built the widget without refreshing it,
  // the second refreshed it without building.
  EXPECT_EQ(builds.refreshed["language"], 1);
  EXPECT_EQ(builds.refreshed["reverted"], 1);

  // Processing switched to polish: a new section appears and the insertion row moves into it;
  // the notice went away.
  list.setRows(
      builds.rows("#Text@text c:language h:auto_why c:processing h:polish_why #Tone@text h:app_why "
                  "c:last_app c:insertion"));
  QApplication::processEvents();
  EXPECT_EQ(list.rowWidget("language"), language.data());
  // The row changed its section and position, yet its key is the same, so the widget has to move
  // along instead of being built again.
  EXPECT_EQ(list.rowWidget("insertion"), insertion.data());
  EXPECT_TRUE(insertion->isVisible());
  EXPECT_TRUE(language->isVisible());
  EXPECT_EQ(builds.count["insertion"], 1);
  EXPECT_EQ(builds.count["last_app"], 1);
  // A row that is missing from the new sequence has its widget destroyed, not merely hidden.
  EXPECT_TRUE(reverted.isNull());
  EXPECT_FALSE(list.topRowsArea()->isVisible());
  auto* polishHint = dynamic_cast<settings_rows::Hint*>(list.rowWidget("polish_why"));
  ASSERT_NE(polishHint, nullptr);
  EXPECT_TRUE(polishHint->isVisible());
  // The hint shares the processing row's cell: it sits right under it.
  const QPoint processing = list.rowWidget("processing")->mapTo(&list, QPoint(0, 0));
  const QPoint hint = polishHint->mapTo(&list, QPoint(0, 0));
  EXPECT_EQ(hint.x(), processing.x());
  // Exact equality means no spacing at all between the control and its hint, unlike rows that sit
  // in cells of their own.
  EXPECT_EQ(hint.y(), processing.y() + list.rowWidget("processing")->height());
}

TEST_F(SettingsListTest, HintTextsFollowANewListWithoutRebuilding) {
  Builds builds;
  SettingsList list(kLabels);
  std::vector<SettingsListRow> rows = builds.rows("#Text@text c:language h:why");
  list.setRows(rows);
  list.select(SettingsCategory::text);
  testing::showSized(list, 900, 400);
  auto* hint = dynamic_cast<settings_rows::Hint*>(list.rowWidget("why"));
  ASSERT_NE(hint, nullptr);
  // Index 2 is the hint, after the title at 0 and the language row at 1. Only its text changes;
  // the key stays "why", so the list has to recognise the row and update the existing widget.
  std::get<HintLine>(rows[2]).text = "Elegir tu idioma es más preciso.";
  list.setRows(rows);
  EXPECT_EQ(list.rowWidget("why"), hint);
  EXPECT_EQ(hint->textView()->text(), "Elegir tu idioma es más preciso.");
}

}  // namespace
}  // namespace quendrile::screens
