/*
 * Drives a SettingsShell through its widgets: a pane table is built from counting view factories,
 * the shell is shown at a fixed size, then rows are clicked or the navigation controller is moved.
 * The checks compare the selected id, the checked row and the visible pane view. The selection
 * lives in a DesktopNavigationController, either supplied by the test or owned by the shell, so
 * several cases look at both sides of that link. Panes and controllers are declared before the
 * shell that uses them and so outlive it, because the factories and the shell receive plain
 * pointers to them.
 */
#include "interface/screens/settings/settings_shell.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

using design::DesktopNavigationController;
using design::DesktopNavigationScope;
using design::QdColors;
using design::QdThemeAccess;

// The four panes of the main window; each view is a labelled field so that state shows.
struct Panes {
  // Counts factory runs by pane id. Reading with operator[] adds a zero entry for an id that was
  // never built, so a missing build shows up as 0 against 1.
  std::map<QString, int> builds;

  // The returned factory captures this, so the Panes object must stay alive and in place for as
  // long as a view may be built. The field is made without a parent; whoever calls the factory has
  // to take it over.
  std::function<QWidget*()> view(const QString& id) {
    return [this, id]() -> QWidget* {
      ++builds[id];
      auto* field = new QLineEdit;
      field->setPlaceholderText(id);
      return field;
    };
  }
  // Puts the home pane first and moves the stand-alone panes in behind it, which gives the order
  // overview, library, words, general. The temporary vector lives until the loop ends, so moving
  // out of its elements is fine.
  std::vector<SettingsPane> mainWindow() {
    std::vector<SettingsPane> panes{homePane("Home", view("overview"))};
    for (SettingsPane& pane : standAlone()) panes.push_back(std::move(pane));
    return panes;
  }
  // The same table without the home pane. The ids given to view() only label the field and key the
  // build count; the pane ids themselves come from settingsPanes().
  std::vector<SettingsPane> standAlone() {
    return settingsPanes("Library", view("library"), "Words", view("words"), "Settings",
                         view("general"));
  }
};

class SettingsShellTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, since no QWidget may be created before the
  // QApplication exists.
  static void SetUpTestSuite() { testing::ensureThemedApp(); }
};

// Goes through all panes and not just the expected one, so a second checked row or a second
// visible view fails too. isVisible() is true only when the ancestors are shown as well, so the
// shell must have been shown before this is called.
void expectShown(SettingsShell& shell, const QString& id) {
  for (const SettingsPane& pane : shell.panes()) {
    SCOPED_TRACE(pane.id.toStdString());
    const bool shown = pane.id == id;
    EXPECT_EQ(shell.row(pane.id)->isChecked(), shown);
    EXPECT_EQ(shell.paneView(pane.id)->isVisible(), shown);
  }
}

TEST_F(SettingsShellTest, PaneTablesGiveIdsTitlesAndOrder) {
  Panes panes;
  const std::vector<SettingsPane> all = panes.mainWindow();
  // An assertion and not an expectation, because the loop below indexes four elements without a
  // further check.
  ASSERT_EQ(all.size(), 4u);
  const char* ids[] = {"overview", "library", "words", "general"};
  const char* titles[] = {"Home", "Library", "Words", "Settings"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i].id, ids[i]);
    EXPECT_EQ(all[i].title, titles[i]);
    EXPECT_TRUE(static_cast<bool>(all[i].icon));
  }
}

TEST_F(SettingsShellTest, TheShownPaneFollowsControllerAndInitialId) {
  // The selected id and the shown pane are separate columns because they can differ: a controller
  // started on "nowhere" keeps that id as selected while the overview pane is shown.
  struct Case {
    const char* name;
    const char* controllerStart;  // null: the shell's own controller
    const char* initial;          // null: none given
    const char* selected;
    const char* shown;
  };
  const Case cases[] = {
      {"main window starts on overview", "overview", nullptr, "overview", "overview"},
      {"own controller without initial id starts on the first pane", nullptr, nullptr, "overview",
       "overview"},
      {"own controller with an initial id", nullptr, "general", "general", "general"},
      {"an initial id is opened on a supplied controller", "overview", "words", "words", "words"},
      {"an alias as initial id", nullptr, "snippets", "words", "words"},
      {"an unknown id shows and highlights the first pane", "nowhere", nullptr, "nowhere",
       "overview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panes panes;
    std::unique_ptr<DesktopNavigationController> controller;
    if (c.controllerStart != nullptr) {
      controller = std::make_unique<DesktopNavigationController>(c.controllerStart);
    }
    // A null controller pointer makes the shell use one of its own, and a null initial becomes
    // nullopt, so no initial id is given. With "snippets" as the initial id, the selected id reads
    // "words" and not the alias.
    SettingsShell shell(panes.mainWindow(), controller.get(),
                        c.initial ? std::optional<QString>(c.initial) : std::nullopt);
    testing::showSized(shell, 900, 600);
    EXPECT_EQ(shell.selectedId(), c.selected);
    expectShown(shell, c.shown);
    if (controller) {
      EXPECT_EQ(shell.navigation(), controller.get());
    }
  }
}

TEST_F(SettingsShellTest, LegacyDestinationsSelectTheirPane) {
  struct Case {
    const char* destination;
    const char* pane;
    const char* view;  // null: no view stored
  };
  const Case cases[] = {
      {"recordings", "library", "meetings"}, {"board", "library", "notes"},
      {"history", "overview", nullptr},      {"dictionary", "words", "dictionary"},
      {"snippets", "words", "snippets"},     {"general", "general", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    Panes panes;
    DesktopNavigationController controller("overview");
    // The "history" case ends on overview, where the controller already starts. Moving to words
    // first means that the pane has to change for the checks to pass.
    if (QString(c.pane) == "overview") controller.open("words");
    SettingsShell shell(panes.mainWindow(), &controller);
    testing::showSized(shell, 900, 600);
    controller.open(c.destination);
    EXPECT_EQ(shell.selectedId(), c.pane);
    expectShown(shell, c.pane);
    if (c.view != nullptr) {
      // value_or turns a view that was not stored into an ordinary mismatch instead of an access
      // to an empty optional.
      EXPECT_EQ(controller.viewOf(c.pane).value_or(""), c.view);
    }
  }
}

TEST_F(SettingsShellTest, ClickingARowHighlightsItAndASecondClickChangesNothing) {
  Panes panes;
  DesktopNavigationController controller("overview");
  SettingsShell shell(panes.mainWindow(), &controller);
  testing::showSized(shell, 900, 600);
  // The spy is attached after the shell is built and shown, so it counts only the changes that the
  // clicks cause.
  QSignalSpy changes(&controller, &DesktopNavigationController::changed);
  QTest::mouseClick(shell.row("words"), Qt::LeftButton);
  EXPECT_EQ(controller.paneId(), "words");
  EXPECT_EQ(changes.count(), 1);
  expectShown(shell, "words");
  // A plain checkable button would uncheck itself on a second click. Here the row has to stay
  // checked and the controller must not report another change.
  QTest::mouseClick(shell.row("words"), Qt::LeftButton);
  EXPECT_EQ(changes.count(), 1);
  expectShown(shell, "words");
  // Keyboard presses go through the same road.
  shell.row("general")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(shell.row("general"), Qt::Key_Space);
  EXPECT_EQ(controller.paneId(), "general");
  expectShown(shell, "general");
}

TEST_F(SettingsShellTest, RowsHighlightBeforeTheControllerAnswers) {
  Panes panes;
  DesktopNavigationController controller("overview");
  SettingsShell shell(panes.mainWindow(), &controller);
  testing::showSized(shell, 900, 600);
  // Starts as false, so the test also fails when the controller never reports a change.
  bool highlightedFirst = false;
  // The lambda runs inside the emission, while the click is still being handled, so it records the
  // row as it is at that moment. Reading the row after mouseClick() would not show when it was
  // highlighted.
  QObject::connect(&controller, &DesktopNavigationController::changed, &shell,
                   [&] { highlightedFirst = shell.row("library")->isChecked(); });
  QTest::mouseClick(shell.row("library"), Qt::LeftButton);
  EXPECT_TRUE(highlightedFirst);
}

TEST_F(SettingsShellTest, TheGeneralRowIsPinnedBelowTheList) {
  Panes panes;
  SettingsShell shell(panes.mainWindow());
  testing::showSized(shell, 900, 600);
  QScrollArea* list = shell.sidebarList();
  EXPECT_EQ(list->objectName(), "settings-sidebar-list");
  EXPECT_EQ(shell.sidebar()->objectName(), "settings-sidebar");
  EXPECT_EQ(shell.sidebar()->width(), SettingsShell::sidebarWidth);
  for (const char* id : {"overview", "library", "words"}) {
    EXPECT_TRUE(list->widget()->isAncestorOf(shell.row(id))) << id;
  }
  SettingsSourceRow* general = shell.row("general");
  // A row outside the scroll area cannot be scrolled out of sight with the others.
  EXPECT_FALSE(list->isAncestorOf(general));
  // Both edges are mapped into the shell's coordinates, as the list and the row have different
  // parents and their own positions cannot be compared.
  const int listBottom = list->mapTo(&shell, QPoint(0, list->height())).y();
  const int generalTop = general->mapTo(&shell, QPoint(0, 0)).y();
  EXPECT_GE(generalTop, listBottom);
  // Pinned to the bottom of the sidebar, however tall the window.
  const int sidebarBottom =
      shell.sidebar()->mapTo(&shell, QPoint(0, shell.sidebar()->height())).y();
  // Leaves room for a bottom margin of up to 12 pixels: with a sidebar that ends at 600, a row
  // that ends at 588 passes and one that ends at 587 fails.
  EXPECT_LE(sidebarBottom - (generalTop + general->height()), 12);
}

TEST_F(SettingsShellTest, EveryPaneIsBuiltOnceAndKeepsItsState) {
  Panes panes;
  SettingsShell shell(panes.mainWindow());
  testing::showSized(shell, 900, 600);
  // Nothing has been selected yet, so this also shows that the views of hidden panes are built up
  // front.
  for (const char* id : {"overview", "library", "words", "general"}) {
    EXPECT_EQ(panes.builds[id], 1) << id;
    EXPECT_EQ(shell.paneView(id)->objectName(), QString("pane-") + id);
  }
  auto* words = qobject_cast<QLineEdit*>(shell.paneView("words"));
  ASSERT_NE(words, nullptr);
  shell.select("words");
  words->setText("snippets segment open");
  shell.select("library");
  shell.select("words");
  // The text survives only if the same widget is hidden and shown again; a rebuilt field would be
  // empty and would raise the count to 2.
  EXPECT_EQ(words->text(), "snippets segment open");
  EXPECT_EQ(panes.builds["words"], 1);
}

TEST_F(SettingsShellTest, PanesReachTheControllerAndDrawOnTheSurfaceColour) {
  Panes panes;
  DesktopNavigationController controller("overview");
  SettingsShell shell(panes.mainWindow(), &controller);
  testing::showSized(shell, 900, 600);
  QWidget* view = shell.paneView("library");
  EXPECT_EQ(DesktopNavigationScope::maybeOf(view), &controller);
  // These references are read under the light theme only. After each theme change the colours are
  // asked for again.
  const QdColors& outside = QdThemeAccess::qd(&shell);
  const QdColors& inside = QdThemeAccess::qd(view);
  // Inside a pane the canvas role takes the colour that is the surface outside, while the text
  // colour stays the same.
  EXPECT_EQ(inside.canvas, outside.surface);
  EXPECT_EQ(inside.text, outside.text);
  // The theme changes: the card follows.
  design::applyQdTheme(testing::ensureThemedApp(),
                       design::buildQdTheme(design::QdBrightness::dark));
  QApplication::processEvents();
  EXPECT_EQ(QdThemeAccess::qd(view).canvas, QdColors::darkDesktop().surface);
  EXPECT_EQ(QdThemeAccess::qd(view).text, QdColors::darkDesktop().text);
  // The application is shared by the tests of this process, so the light theme has to be put back
  // or later tests would run in the dark one.
  design::applyQdTheme(testing::ensureThemedApp(),
                       design::buildQdTheme(design::QdBrightness::light));
  QApplication::processEvents();
  EXPECT_EQ(QdThemeAccess::qd(view).canvas, QdColors::lightDesktop().surface);
}

TEST_F(SettingsShellTest, TheBackButtonShowsOnlyOnAPageThatCanGoBack) {
  Panes panes;
  SettingsShell main(panes.mainWindow());
  testing::showSized(main, 900, 600);
  // This shell was given no back action, and the button is then absent, not merely hidden.
  EXPECT_EQ(main.backButton(), nullptr);

  int backs = 0;
  SettingsShell pushed(panes.standAlone(), nullptr, QString("general"), [&] { ++backs; });
  testing::showSized(pushed, 900, 600);
  ASSERT_NE(pushed.backButton(), nullptr);
  EXPECT_TRUE(pushed.backButton()->isVisible());
  EXPECT_EQ(pushed.backButton()->toolTip(), "Back");
  QTest::mouseClick(pushed.backButton(), Qt::LeftButton);
  EXPECT_EQ(backs, 1);
}

TEST_F(SettingsShellTest, TheStandAloneShellKeepsItsOwnSelection) {
  Panes panes;
  DesktopNavigationController application("overview");
  SettingsShell main(panes.mainWindow(), &application);
  SettingsShell alone(panes.standAlone(), nullptr, QString("general"), [] {});
  testing::showSized(main, 900, 600);
  testing::showSized(alone, 900, 600);
  EXPECT_EQ(alone.panes().size(), 3u);
  // row() gives null for an id that is not in the shell's table.
  EXPECT_EQ(alone.row("overview"), nullptr);
  EXPECT_EQ(alone.selectedId(), "general");
  EXPECT_NE(alone.navigation(), &application);
  QTest::mouseClick(alone.row("words"), Qt::LeftButton);
  expectShown(alone, "words");
  // The click moved only the controller that the stand-alone shell owns; the one behind the main
  // shell must not notice it.
  EXPECT_EQ(application.paneId(), "overview");
  expectShown(main, "overview");
}

TEST_F(SettingsShellTest, ANewControllerIsFollowedAndTheOldOneIgnored) {
  Panes panes;
  DesktopNavigationController first("overview");
  DesktopNavigationController second("words");
  SettingsShell shell(panes.mainWindow(), &first, QString("library"));
  testing::showSized(shell, 900, 600);
  // The initial id is opened on the supplied controller, so "library" replaces the "overview" it
  // was started with.
  EXPECT_EQ(first.paneId(), "library");
  shell.setController(&second);
  EXPECT_EQ(shell.selectedId(), "words");
  EXPECT_EQ(second.paneId(), "words");  // the initial id is not applied again
  expectShown(shell, "words");
  // Views that were built under the first controller must find the new one through their scope
  // without being rebuilt.
  EXPECT_EQ(DesktopNavigationScope::maybeOf(shell.paneView("words")), &second);
  // The first controller is still alive and reports this change, so the shell has to have let go
  // of it.
  first.open("general");
  expectShown(shell, "words");
  second.open("general");
  expectShown(shell, "general");
  // Back to a controller of its own, which starts on the initial id.
  shell.setController(nullptr);
  EXPECT_NE(shell.navigation(), &second);
  // The new controller of its own starts on "library", the id given at construction, and not on
  // "general", where the second controller stood.
  EXPECT_EQ(shell.selectedId(), "library");
  second.open("overview");
  expectShown(shell, "library");
}

TEST_F(SettingsShellTest, NotificationsAfterTheShellIsGoneAreIgnored) {
  Panes panes;
  DesktopNavigationController controller("overview");
  {
    // The inner scope destroys the shell while the controller lives on.
    SettingsShell shell(panes.mainWindow(), &controller);
    testing::showSized(shell, 900, 600);
  }
  // If the shell were still subscribed, this change would be delivered to a destroyed object.
  controller.open("general");
  EXPECT_EQ(controller.paneId(), "general");
}

TEST_F(SettingsShellTest, SidebarRowsAreButtonsWithTheirSelectedState) {
  Panes panes;
  SettingsShell shell(panes.mainWindow());
  testing::showSized(shell, 900, 600);
  for (const SettingsPane& pane : shell.panes()) {
    SCOPED_TRACE(pane.id.toStdString());
    SettingsSourceRow* row = shell.row(pane.id);
    // Without a supplied controller or an initial id the shell starts on its first pane, which is
    // overview.
    const bool selected = pane.id == "overview";
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), pane.title);
    EXPECT_EQ(a->state().selected, selected);
    EXPECT_EQ(row->titleWeight(), selected ? 600 : 400);
    EXPECT_EQ(row->backgroundColor().rgba(),
              selected ? QdThemeAccess::qd(row).surface : QColor(Qt::transparent).rgba());
  }
}

}  // namespace
}  // namespace quendrile::screens
