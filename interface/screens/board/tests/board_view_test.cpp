// The board over a real application state and store: paging, the debounced search and its
// guards, the menus, empty states, badges, the card actions, the composer and the updates a
// notification of the state may and may not cause.
#include "interface/screens/board/board_view.h"

#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>

#include "core/copy/settings_copy.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/screens/board/tests/board_fixture.h"
#include "interface/screens/knowledge/knowledge_values.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/detached_task.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::board::testing {
namespace {

// The table of lambdas in the typing test reaches these members through a BoardViewTest reference.
// Each TEST_F body belongs to a class derived from this one, and C++ forbids protected access
// through a reference to the base, hence the public using declarations.
class BoardViewTest : public BoardFixture {
 public:
  using BoardFixture::device;
  using BoardFixture::idle;
};

// A page holds 50 rows, so 60 notes make one full page and a second of 10. saveNotes gives each
// note a time one second older than the one before, so with the newest first, note-1000 leads and
// note-1059 ends the list.
TEST_F(BoardViewTest, LoadMoreAppendsTheNextPageWithoutAReset) {
  saveNotes(60);
  BoardView& board = show();
  ASSERT_EQ(board.model().rowCount(), 50);
  EXPECT_EQ(rowIds().front(), "note-1000");
  EXPECT_EQ(board.countLine()->text(), "60 notes");
  ASSERT_TRUE(board.moreButton()->isVisibleTo(&board));
  ASSERT_TRUE(board.moreButton()->isEnabled());
  // A baseline, since showing the board may already have reset the model. Later the count must be
  // the same, because a model reset makes a Qt view drop its current item.
  const int resets = board.model().resets();

  // The two checks after the click must run before idle(), because they look at the state between
  // sending the request and its answer.
  board.moreButton()->click();
  // The request is on its way: Load more waits.
  EXPECT_TRUE(knowledge().loading());
  EXPECT_FALSE(board.moreButton()->isEnabled());
  idle();
  EXPECT_EQ(board.model().rowCount(), 60);
  EXPECT_EQ(board.model().resets(), resets);
  EXPECT_EQ(board.model().insertions(), 1);
  EXPECT_EQ(rowIds().back(), "note-1059");
  // No cursor after the last page: no Load more.
  EXPECT_FALSE(board.moreButton()->isVisibleTo(&board));
}

TEST_F(BoardViewTest, TheFirstPageAndCountAreRightWhenTheBoardShowsAndAfterEachChange) {
  // The controller read the store while it held one note; twelve more came in since, from
  // other parts of the application, before the board was first shown.
  saveNote("note-0999", "the first", std::nullopt, kNow - 100);
  run(knowledge().refresh());
  ASSERT_EQ(knowledge().total(), 1);
  saveNotes(12);
  // The view is built by hand because show() makes it visible at once, and here the controller has
  // to settle while the board is still hidden. Showing it must then bring in the twelve notes that
  // the controller's earlier read missed: 1 + 12 = 13.
  BoardServices services;
  services.timers = &timers;
  services.openNote = [this](const std::string& id, const ui::state::KnowledgeScope& scope) {
    opened.push_back({id, scope});
  };
  view = std::make_unique<BoardView>(state(), std::move(services));
  view->resize(900, 700);
  idle();
  view->show();
  idle();
  EXPECT_EQ(view->model().rowCount(), 13);
  EXPECT_EQ(view->countLine()->text(), "13 notes");

  // Out of sight and back: what changed meanwhile is there.
  view->hide();
  // The time of five seconds after kNow makes this the newest note, so it must come first once the
  // board is shown again.
  saveNote("note-2000", "one more", std::nullopt, kNow + 5);
  view->show();
  idle();
  EXPECT_EQ(view->model().rowCount(), 14);
  EXPECT_EQ(view->countLine()->text(), "14 notes");
  EXPECT_EQ(rowIds().front(), "note-2000");

  // A filter and its removal: one, in the singular, then all again.
  view->searchField()->setText("one more");
  // submitSearch applies the text at once, so the manual debounce clock doesn't have to move here.
  view->submitSearch();
  idle();
  EXPECT_EQ(view->model().rowCount(), 1);
  EXPECT_EQ(view->countLine()->text(), "1 note");
  view->searchField()->clear();
  view->submitSearch();
  idle();
  EXPECT_EQ(view->model().rowCount(), 14);
  EXPECT_EQ(view->countLine()->text(), "14 notes");
}

TEST_F(BoardViewTest, CountsFollowThePluralRulesOfEachLanguage) {
  struct Case {
    const char* language;
    std::int64_t count;
    const char* text;
  };
  // The rows sit where plural rules tend to go wrong: zero takes the plural in English, 21 stays
  // plural in Spanish although it ends in 1, and Korean uses the same form for 1 and 3.
  const Case cases[] = {
      {"en", 1, "1 note"},
      {"en", 2, "2 notes"},
      {"en", 0, "0 notes"},
      {"es", 1, "1 nota"},
      {"es", 21, "21 notas"},
      {"ko", 1, "\ub178\ud2b8 1\uac1c"},
      {"ko", 3, "\ub178\ud2b8 3\uac1c"},
      {"ja", 1, "1 \u4ef6\u306e\u30e1\u30e2"},
      {"zh", 2, "2 \u6761\u7b14\u8bb0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
    // The core's settings copy of that language, as the plan carries it.
    channel::Value::Map texts;
    for (const copy::Entry& entry : copy::settings_copy(copy::Locale::from_tag(c.language))) {
      texts[std::string(entry.key)] = std::string(entry.text);
    }
    const native::SettingsCopy copy = native::SettingsCopy::fromJson(channel::Value(texts));
    EXPECT_EQ(QString::fromStdString(
                  ui::state::countedCopy(copy, "knowledge_count_one", "knowledge_count", c.count)),
              QString::fromUtf8(c.text));
  }
}

TEST_F(BoardViewTest, AClickAnywhereOnACardOpensItAndADoubleClickOpensItOnce) {
  // Both notes need different times to have a fixed order: a is one second newer than b and so
  // takes row 0.
  saveNote("a", "first text", std::string("First"));
  saveNote("b", "second text", std::string("Second"), kNow - 1);
  BoardView& board = show();
  ASSERT_EQ(rowIds(), (std::vector<std::string>{"a", "b"}));
  click(1, CardPart::card);
  EXPECT_EQ(opened, (std::vector<Opened>{{"b", ui::state::KnowledgeScope::device()}}));
  EXPECT_EQ(board.list()->currentIndex().row(), 1) << "the clicked card takes the focus ring";

  // Both orders a double-click arrives in: one open, no second action.
  for (const bool secondPress : {false, true}) {
    SCOPED_TRACE(secondPress ? "press, release, press, double" : "press, release, double");
    opened.clear();
    QListView* list = board.list();
    const QRect rect = list->visualRect(board.model().index(0));
    const QPointF at = BoardDelegate::cardRect(rect).center();
    const QPointF global = list->viewport()->mapToGlobal(at);
    // Mouse events go to the viewport, since that is the widget of an item view that receives
    // them. The button that caused the event is the left one throughout, while the buttons
    // argument tells what is still held, which is nothing on a release.
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(list->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (secondPress) send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(opened, (std::vector<Opened>{{"a", ui::state::KnowledgeScope::device()}}));
  }

  // A double-click on Delete deletes the one card, not the one that moves up.
  const QRect rect = board.list()->visualRect(board.model().index(0));
  // The geometry is taken once, before anything is deleted. When card a disappears, card b moves
  // up under the same point, so the second half of the double-click could land on its Delete
  // button.
  const CardGeometry g = board.delegate().geometry(board.model().card(0), rect);
  const QPointF at = g.remove.center();
  const QPointF global = board.list()->viewport()->mapToGlobal(at);
  for (const auto& [type, buttons] :
       {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
        std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)},
        std::pair{QEvent::MouseButtonDblClick, Qt::MouseButtons(Qt::LeftButton)},
        std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
    QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(board.list()->viewport(), &event);
  }
  // The delete runs through the store's worker, so the row goes some time after the events. The
  // idle() that follows lets a wrongly started second delete finish too, and the last check would
  // then find b missing.
  ASSERT_TRUE(spinUntil([&] { return board.model().rowCount() == 1; }, 5000));
  idle();
  EXPECT_EQ(rowIds(), std::vector<std::string>{"b"});
}

// Signing in first gives the scope menu a second entry for the account besides the device.
TEST_F(BoardViewTest, TheMenusListTheirEntriesAtAReadableWidth) {
  device.signIn();
  BoardView& board = show();
  for (QComboBox* menu : {board.scopeMenu(), board.viewsMenu()}) {
    SCOPED_TRACE(menu->objectName().toStdString());
    ASSERT_GE(menu->count(), 1);
    // Widths are measured with the menu's own font, so the check holds for whatever font the
    // platform picks. The closed field must fit its current entry and the open list its widest
    // one, each with 16 pixels to spare.
    const QFontMetrics metrics(menu->font());
    int widest = 0;
    for (int i = 0; i < menu->count(); ++i) {
      EXPECT_FALSE(menu->itemText(i).isEmpty());
      widest = std::max(widest, metrics.horizontalAdvance(menu->itemText(i)));
    }
    // The field shows its chosen entry whole.
    EXPECT_GE(menu->width(), metrics.horizontalAdvance(menu->currentText()) + 16) << menu->width();
    menu->showPopup();
    // The popup needs a turn of the event loop before its visibility and width can be relied on.
    QApplication::processEvents();
    EXPECT_TRUE(menu->view()->isVisible());
    EXPECT_GE(menu->view()->width(), widest + 16) << menu->view()->width();
    menu->hidePopup();
  }
  EXPECT_EQ(board.scopeMenu()->itemText(0), say("knowledge_device"));
  EXPECT_EQ(board.scopeMenu()->itemText(1), "ada@example.com");
}

TEST_F(BoardViewTest, EmptyStatesFollowTheFilter) {
  struct Case {
    const char* name;
    int notes;
    const char* query;
    QString title;
    bool body;
  };
  const native::SettingsCopy copy;
  // The order of the rows matters because the store is shared by the whole test: the first two
  // need it empty, and the third adds two notes. Typed blanks count as a filter, so an empty store
  // then gives the no-match text and not the welcome with its body line.
  const std::vector<Case> cases{
      {"nothing stored", 0, "", QString::fromStdString(copy.text("board_empty_title")), true},
      {"only blanks typed", 0, "   ", QString::fromStdString(copy.text("history_no_match_body")),
       false},
      {"nothing matches", 2, "zzz", QString::fromStdString(copy.text("history_no_match_body")),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveNotes(c.notes);
    BoardView& board = show();
    if (*c.query != '\0') {
      QTest::keyClicks(board.searchField(), c.query);
      board.submitSearch();
      idle();
    }
    ASSERT_EQ(board.model().rowCount(), 0) << knowledge().filter().query();
    EXPECT_TRUE(board.emptyState()->isVisibleTo(&board));
    EXPECT_FALSE(board.list()->isVisibleTo(&board));
    EXPECT_EQ(board.emptyState()->titleText()->text(), c.title);
    EXPECT_EQ(board.emptyState()->bodyText()->isVisibleTo(&board), c.body);
    if (c.body) {
      EXPECT_EQ(board.emptyState()->bodyText()->text(),
                QString::fromStdString(copy.text("board_empty_body")));
    }
    // The controller outlives the view and would carry its filter into the next row, so the view
    // goes first and the filter is cleared after it.
    view.reset();
    run(knowledge().setFilter(ui::state::KnowledgeFilter(), std::nullopt));
  }
}

TEST_F(BoardViewTest, WhileTheFirstPageLoadsNeitherCardsNorTheEmptyStateShow) {
  BoardView& board = show();
  // Started without waiting, so the refresh is still under way when the next lines run. The store
  // is empty, so an empty state shown too early would appear here; the progress stands in for it
  // until the answer arrives.
  ui::state::runDetached(knowledge().refresh(), "test refresh");
  ASSERT_TRUE(knowledge().loading());
  EXPECT_FALSE(board.emptyState()->isVisibleTo(&board));
  EXPECT_FALSE(board.list()->isVisibleTo(&board));
  EXPECT_TRUE(board.progress()->isVisibleTo(&board));
  idle();
  EXPECT_TRUE(board.emptyState()->isVisibleTo(&board));
}

TEST_F(BoardViewTest, SearchWaitsItsDebounceAndAnEqualQuerySendsNothing) {
  saveNote("a", "alpha text");
  saveNote("b", "beta text");
  BoardView& board = show();
  ASSERT_EQ(board.model().rowCount(), 2);
  QTest::keyClicks(board.searchField(), "alpha");
  EXPECT_TRUE(board.searchPending());
  // The debounce lasts 170 milliseconds on the manual clock: after 169 the query is still empty,
  // and one more sends it. No real time passes, so the boundary can be checked exactly.
  advance(169);
  EXPECT_EQ(knowledge().filter().query(), "");
  advance(1);
  EXPECT_FALSE(board.searchPending());
  EXPECT_EQ(knowledge().filter().query(), "alpha");
  EXPECT_EQ(rowIds(), std::vector<std::string>{"a"});

  // Typing the same text again changes nothing on the controller.
  const std::uint64_t revision = knowledge().revision();
  int notifications = 0;
  QObject::connect(&knowledge(), &ui::state::KnowledgeController::changed,
                   [&] { ++notifications; });
  // Going through a different text and back restarts the debounce, yet when it ends the field
  // holds the query the controller already has. Neither that nor the explicit submit may notify
  // anyone or raise the revision, as either would mean a needless load.
  board.searchField()->setText("alph");
  board.searchField()->setText("alpha");
  advance(170);
  board.submitSearch();
  idle();
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(knowledge().revision(), revision);
}

// Text typed for one scope or account must not become a search in another. A pending debounce
// therefore has to be dropped together with the text in the field when either changes.
TEST_F(BoardViewTest, TypingThenSwitchingScopeOrAccountDropsTheText) {
  struct Case {
    const char* name;
    std::function<void(BoardViewTest&, BoardView&)> meanwhile;
  };
  const std::vector<Case> cases{
      {"scope switched",
       [](BoardViewTest& f, BoardView& board) {
         board.chooseScope(QString::fromLatin1(sync::testing::kUser));
         f.idle();
       }},
      {"another account signed in",
       [](BoardViewTest& f, BoardView&) {
         f.device.signIn("user-2");
         f.idle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.signIn();
    BoardView& board = show();
    QTest::keyClicks(board.searchField(), "typed");
    advance(100);
    c.meanwhile(*this, board);
    // 100 + 70 milliseconds is exactly when the debounce started by the typing would have fired,
    // so a timer left running would show up as a query here.
    advance(70);
    EXPECT_EQ(knowledge().filter().query(), "");
    EXPECT_EQ(board.searchField()->text(), "");
    EXPECT_FALSE(board.searchPending());
    view.reset();
    // Signing out brings the next row back to the same start. The view is destroyed before that,
    // so it doesn't react to the change.
    device.flows->setSession(std::nullopt);
    idle();
  }
}

TEST_F(BoardViewTest, TypingDeselectsTheSavedViewAndTheMenuShowsFilters) {
  saveNote("a", "alpha text");
  // An empty id with expected revision 0 creates the view, and the store answers with the id it
  // chose. The view is saved before the board shows, so the menu can list it when it first loads.
  const Value::Map answer =
      run(knowledge().repository().execute(
              "view_upsert", {{"view", Value::map({{"id", ""},
                                                   {"name", "Alpha view"},
                                                   {"filter", Value::map({{"query", "alpha"}})}})},
                              {"expected_revision", 0}}))
          .value.value();
  const QString viewId = QString::fromStdString(answer.at("view").asMap().at("id").asText());
  BoardView& board = show();
  board.chooseView(viewId);
  idle();
  ASSERT_EQ(knowledge().viewId(), viewId.toStdString());
  EXPECT_EQ(board.viewsMenu()->currentData().toString(), viewId);
  EXPECT_EQ(board.searchField()->text(), "alpha");

  // The key goes to the end of the text the saved view put in the field, giving alphax. That no
  // longer equals the view's filter, so the controller drops the view id and the menu gains its
  // custom entry.
  QTest::keyClicks(board.searchField(), "x");
  advance(170);
  EXPECT_EQ(knowledge().filter().query(), "alphax");
  EXPECT_FALSE(knowledge().viewId().has_value());
  EXPECT_EQ(board.viewsMenu()->currentData().toString(), "custom");
  EXPECT_EQ(board.viewsMenu()->currentText(), say("knowledge_filters"));

  // "All notes" clears the filter and with it the "Filters" entry.
  board.chooseView(QString());
  idle();
  EXPECT_TRUE(knowledge().filter().isEmpty());
  EXPECT_EQ(board.viewsMenu()->findData(QStringLiteral("custom")), -1);
  EXPECT_EQ(board.searchField()->text(), "");
}

TEST_F(BoardViewTest, BadgesShowDateTwoLabelsAndTheRestBehindPlusN) {
  saveNote("n1", "classified note", std::string("Title"));
  // Labels name departments by id, so the entity has to exist before the note can refer to it. The
  // store assigns the id, which is read from the answer.
  const Value::Map department =
      run(knowledge().repository().execute(
              "entity_upsert",
              {{"entity", Value::map({{"id", ""}, {"kind", "department"}, {"name", "Sales"}})},
               {"expected_revision", 0}}))
          .value.value();
  const std::string departmentId = department.at("entity").asMap().at("id").asText();
  const auto patched =
      run(knowledge().repository().patch("n1", 0,
                                         {{"department_ids", Value::list({departmentId})},
                                          {"tags", Value::list({"alpha", "<b>beta</b>"})},
                                          {"expected_tags", Value::list({})}}));
  ASSERT_TRUE(patched.ok()) << patched.failure();
  BoardView& board = show();
  ASSERT_EQ(board.model().rowCount(), 1);
  const QRect rect = board.list()->visualRect(board.model().index(0));
  const CardGeometry g = board.delegate().geometry(board.model().card(0), rect);
  QStringList chips;
  for (const CardChip& chip : g.chips) chips.push_back(chip.text);
  // Three labels are attached: the department and two tags. Two get chips of their own and the
  // third is counted as +1, between the origin and date in front and the sync badge at the end.
  EXPECT_EQ(chips, (QStringList{say("board_quicknote"), "2026-03-05", "Sales", "alpha", "+1",
                                say("board_local_only")}));

  // The tooltip of "+1" names the third label as text.
  QHelpEvent help(QEvent::ToolTip, g.more.center(),
                  board.list()->viewport()->mapToGlobal(g.more.center()));
  QApplication::sendEvent(board.list()->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), screens::knowledge::knowledgePlainTooltip("<b>beta</b>"));
  // Qt reads a tooltip that looks like markup as rich text, so the tag has to be escaped or it
  // would turn bold and lose its angle brackets.
  EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;beta"));

  // "+1" opens the note like its title.
  click(0, CardPart::more);
  click(0, CardPart::title);
  EXPECT_EQ(opened, (std::vector<Opened>{{"n1", ui::state::KnowledgeScope::device()},
                                         {"n1", ui::state::KnowledgeScope::device()}}));
  // What assistive technology reads: title, second line, badges and actions, as text.
  const QString name =
      board.model().data(board.model().index(0), Qt::AccessibleTextRole).toString();
  // Unlike the chips, the accessible text spells out the third label, because a listener can't
  // hover over the +1. It is plain text, so the tag keeps its raw angle brackets here.
  EXPECT_TRUE(name.startsWith("Title, classified note, " + say("board_quicknote") +
                              ", 2026-03-05, Sales, alpha, <b>beta</b>, " +
                              say("board_local_only")))
      << name.toStdString();
  EXPECT_TRUE(name.endsWith(say("history_copy") + ", " + say("history_delete")))
      << name.toStdString();
}

TEST_F(BoardViewTest, TheFocusedCardTakesReturnCopyAndDelete) {
  // The exclamation mark added later is character 1001. It makes a copy taken from the shortened
  // preview differ from the whole note, in both length and ending.
  const std::string longText(1000, 'w');
  saveNote("long", longText + "!", std::string("Long one"));
  BoardView& board = show();
  ASSERT_EQ(board.model().rowCount(), 1);
  // The preview the store answers is cut; the copy is whole.
  EXPECT_LT(board.model().card(0).preview.size(), 1001);
  board.list()->setFocus();
  board.list()->setCurrentIndex(board.model().index(0));
  // Clearing the clipboard first means that a later match can only come from the key press. The
  // copy reads the note from the store, so the test has to wait for it.
  QApplication::clipboard()->clear();
  QTest::keyClick(board.list(), Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([] { return QApplication::clipboard()->text().size() == 1001; }, 5000));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), longText + "!");

  QTest::keyClick(board.list(), Qt::Key_Return);
  EXPECT_EQ(opened, (std::vector<Opened>{{"long", ui::state::KnowledgeScope::device()}}));

  QTest::keyClick(board.list(), Qt::Key_Delete);
  ASSERT_TRUE(spinUntil([&] { return board.model().rowCount() == 0; }, 5000));
  // The store may either drop a deleted note or keep it with a deleted_at mark, and both count as
  // deleted. The second read runs only when the first one found a note, because of the short
  // circuit.
  EXPECT_FALSE(run(device.facade->getNote("long")).value.value_or(std::nullopt).has_value() &&
               !run(device.facade->getNote("long")).value->value().contains("deleted_at"));
}

TEST_F(BoardViewTest, CopyAndDeleteByPointerAndAFailedDeleteKeepsTheCard) {
  saveNote("a", "first text", std::string("First"));
  BoardView& board = show();
  QApplication::clipboard()->setText("before");
  // Both calls fail from here on. The clipboard was filled beforehand, so a failed read that
  // cleared it or copied an empty string would be noticed.
  device.failing->failing = {"getNote", "deleteNote"};
  click(0, CardPart::copy);
  click(0, CardPart::remove);
  idle();
  // A read that fails copies nothing; a delete that fails leaves the card.
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(rowIds(), std::vector<std::string>{"a"});

  // With the failures lifted, the same card must still work: a failed action may not leave it
  // blocked. The copied text is the note's body without its title.
  device.failing->failing.clear();
  click(0, CardPart::copy);
  ASSERT_TRUE(spinUntil([] { return QApplication::clipboard()->text() == "first text"; }, 5000));
  click(0, CardPart::remove);
  ASSERT_TRUE(spinUntil([&] { return board.model().rowCount() == 0; }, 5000));
}

// The account's scope disappears with the session, so a board left on it would point at an entry
// its menu no longer has. The controller has to move to the device scope and the menu to its
// single remaining entry.
TEST_F(BoardViewTest, ASignedOutUserIsMovedToTheDeviceScope) {
  device.signIn();
  BoardView& board = show();
  board.chooseScope(QString::fromLatin1(sync::testing::kUser));
  idle();
  ASSERT_EQ(knowledge().scope(), ui::state::KnowledgeScope::of(sync::testing::kUser));
  EXPECT_EQ(board.scopeMenu()->count(), 2);
  EXPECT_EQ(board.scopeMenu()->itemText(1), "ada@example.com");
  EXPECT_EQ(board.scopeMenu()->currentIndex(), 1);
  device.flows->setSession(std::nullopt);
  idle();
  EXPECT_TRUE(knowledge().scope().isDevice());
  EXPECT_EQ(board.scopeMenu()->count(), 1);
  EXPECT_EQ(board.scopeMenu()->currentText(), say("knowledge_device"));
}

TEST_F(BoardViewTest, ADictationStateNeitherResetsNorMakesRows) {
  // Loading both pages makes the final row count useful as well: a reload from the start would
  // show the first 50 rows and not 60.
  saveNotes(60);
  BoardView& board = show();
  board.moreButton()->click();
  idle();
  ASSERT_EQ(board.model().rowCount(), 60);
  const int resets = board.model().resets();
  const int insertions = board.model().insertions();
  const int changes = board.model().changes();
  // The counters staying the same proves something only if the event really arrived. Waiting for
  // the state's notification count to rise makes sure of that before they are compared.
  const int before = device.notifications;
  device.native.sendEvent("state", Value::map({{"state", "recording"}}));
  ASSERT_TRUE(spinUntil([&] { return device.notifications > before; }, 5000));
  settle();
  EXPECT_EQ(board.model().resets(), resets);
  EXPECT_EQ(board.model().insertions(), insertions);
  EXPECT_EQ(board.model().changes(), changes);
  EXPECT_EQ(board.model().rowCount(), 60);
}

TEST_F(BoardViewTest, AChangeOfWhatTheStateFeedsOnlyAnnouncesRows) {
  saveNote("a", "text a");
  BoardView& board = show();
  const int resets = board.model().resets();
  const int changes = board.model().changes();
  BoardContext context = board.model().context();
  // Only the context changes, not the rows the store gave. The model must answer true and announce
  // one change without a reset; handing it an equal context again must answer false, so that
  // frequent state notifications cost no repaint.
  context.dimmedIds = {"a"};
  EXPECT_TRUE(board.model().setContext(context, native::SettingsCopy()));
  EXPECT_TRUE(board.model().card(0).dimmed);
  EXPECT_EQ(board.model().resets(), resets);
  EXPECT_EQ(board.model().changes(), changes + 1);
  EXPECT_FALSE(board.model().setContext(context, native::SettingsCopy()));
}

TEST_F(BoardViewTest, TheComposerSavesAndShowsTheNewNote) {
  BoardView& board = show();
  EXPECT_FALSE(board.composerOpen());
  board.openComposer();
  EXPECT_TRUE(board.composerField()->isVisibleTo(&board));
  EXPECT_FALSE(board.newNoteButton()->isVisibleTo(&board));
  EXPECT_TRUE(board.closeComposerButton()->isVisibleTo(&board));
  // A query that the new note doesn't match is set first. Without clearing it after the save, the
  // board would hide the note just written.
  QTest::keyClicks(board.searchField(), "zzz");
  board.submitSearch();
  idle();
  board.composerField()->setPlainText("  a quick thought  ");
  QTest::keyClick(board.composerField(), Qt::Key_Return);
  // Saving is marked as soon as the key is handled, before the store answers, so these two checks
  // come ahead of the wait.
  EXPECT_TRUE(board.saving());
  EXPECT_TRUE(board.composerSaveButton()->busy());
  ASSERT_TRUE(spinUntil([&] { return !board.saving(); }, 5000));
  idle();
  // The filter was cleared so that the new note shows; the composer stays open and empty.
  EXPECT_TRUE(knowledge().filter().isEmpty());
  EXPECT_EQ(board.model().rowCount(), 1);
  EXPECT_EQ(board.model().card(0).title, "a quick thought");
  EXPECT_TRUE(board.composerOpen());
  EXPECT_TRUE(board.composerField()->toPlainText().isEmpty());

  // A blank text saves nothing and keeps the field.
  board.composerField()->setPlainText("   ");
  // Blanks alone don't count as a note, so the row count stays at 1. Closing the composer
  // afterwards hides it but leaves its text alone, unlike a successful save, which empties it.
  run(board.commitComposer());
  EXPECT_EQ(board.model().rowCount(), 1);
  EXPECT_EQ(board.composerField()->toPlainText(), "   ");
  board.closeComposer();
  EXPECT_FALSE(board.composerOpen());
  EXPECT_EQ(board.composerField()->toPlainText(), "   ");
}

TEST_F(BoardViewTest, ANoteSavedWhileAnotherUserSignedInSwitchesNothing) {
  device.signInWithVault();
  BoardView& board = show();
  // The setup needs the two scopes to differ: a new note would go to the account while the board
  // still shows the device. Were they equal, a wrong switch after the save could not be seen.
  ASSERT_EQ(device.notes->newKnowledgeNoteScope(),
            ui::state::KnowledgeScope::of(sync::testing::kUser));
  ASSERT_TRUE(knowledge().scope().isDevice());
  board.openComposer();
  board.composerField()->setPlainText("for the first account");
  // The save is left running so that the account can change before it ends. When it completes, the
  // scope it was started for belongs to the user who is gone, and the board must not move there.
  ui::state::runDetached(board.commitComposer(), "test save");
  ASSERT_TRUE(board.saving());
  device.signIn("user-2");
  ASSERT_TRUE(spinUntil([&] { return !board.saving(); }, 5000));
  idle();
  // The account changed: the board stays on this device and the switch closed the composer.
  EXPECT_TRUE(knowledge().scope().isDevice());
  EXPECT_FALSE(board.composerOpen());
  EXPECT_TRUE(board.composerField()->toPlainText().isEmpty());
}

TEST_F(BoardViewTest, TheSearchFieldTakesAtMost512Bytes) {
  BoardView& board = show();
  // 300 two-byte characters make 600 bytes, more than the field may hold. Pasting takes a
  // different path from typing, and it too must be cut, here to 256 characters or 512 bytes, a
  // query the store still accepts.
  QApplication::clipboard()->setText(QString::fromUtf8("é").repeated(300));
  board.searchField()->setFocus();
  board.searchField()->paste();
  EXPECT_EQ(board.searchField()->text().toUtf8().size(), 512);
  board.submitSearch();
  idle();
  EXPECT_FALSE(knowledge().failed());
  EXPECT_EQ(knowledge().filter().query().size(), 512u);
}

TEST_F(BoardViewTest, TheSearchFieldJoinsTheMenuRowFrom700Pixels) {
  struct Case {
    int width;
    bool inMenuRow;
  };
  // The widths 700 and 699 pin the boundary: 700 itself still belongs to the wide layout.
  for (const Case& c : std::vector<Case>{{900, true}, {700, true}, {699, false}, {520, false}}) {
    BoardView& board = show(c.width);
    EXPECT_EQ(board.searchInMenuRow(), c.inMenuRow) << c.width;
    // Both positions are mapped to the board because the two widgets may have different parents.
    // Tops closer than one menu height mean the same row; in the narrow layout the field starts
    // more than half a menu height below the menu's top.
    const int searchTop = board.searchField()->mapTo(&board, QPoint(0, 0)).y();
    const int menuTop = board.scopeMenu()->mapTo(&board, QPoint(0, 0)).y();
    if (c.inMenuRow) {
      EXPECT_LT(std::abs(searchTop - menuTop), board.scopeMenu()->height()) << c.width;
    } else {
      EXPECT_GT(searchTop, menuTop + board.scopeMenu()->height() / 2) << c.width;
    }
    // show() builds the new board before it assigns it over the old one, so without this reset two
    // boards would briefly share the same state and timers.
    view.reset();
  }
}

// A failed load is not an empty result: the cards already read stay in place, the row with the
// retry button appears beside them, and the empty state stays hidden.
TEST_F(BoardViewTest, ALoadFailureShowsRetryAndKeepsTheCards) {
  saveNote("a", "text a");
  BoardView& board = show();
  ASSERT_EQ(board.model().rowCount(), 1);
  // A filter the store refuses fails the load.
  run(knowledge().setFilter(ui::state::KnowledgeFilter(Value::Map{{"from_ms", "not a number"}}),
                            std::nullopt));
  idle();
  ASSERT_TRUE(knowledge().failed());
  EXPECT_TRUE(board.failureRow()->isVisibleTo(&board));
  EXPECT_EQ(board.retryButton()->label(), say("content_retry"));
  EXPECT_EQ(board.model().rowCount(), 1);
  EXPECT_FALSE(board.emptyState()->isVisibleTo(&board));
}

}  // namespace
}  // namespace quendrile::screens::board::testing
