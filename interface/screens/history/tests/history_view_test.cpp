// The history view and its dialogs over a real application state with the scripted store:
// the search offered from nine entries, rows rebuilt only when the list changed, the notice
// while history is off, the detail dialog that closes itself, the copies, the confirmation that
// names what the store holds, and dictated markup shown as text.
#include "interface/screens/history/history_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <memory>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_text.h"
#include "interface/screens/history/history_dialogs.h"
#include "interface/screens/history/tests/history_parts_of.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::screens::history {
namespace {

using native::HistoryEntry;
using ui::state::testing::kFixedNow;
using ui::state::testing::settle;

// Exercises the history view and its dialogs in a real, shown window over a loaded application
// state, whose store is a list in memory that the tests edit directly. A test fills the store,
// calls show() to load the state and build the view, then brings about a change and reads the
// visible rows, header and dialogs back from the widget tree. An edit to the store that is meant
// to reach the rows is followed by finish(), whose event makes the state read the list again. Work
// is queued, so checks come after settle() or a helper that has delivered its event.
HistoryEntry entry(std::int64_t id, std::string text, std::int64_t ago = 120) {
  // The default age of 120 seconds is what the detail dialog test reads back as "2 min ago";
  // another default breaks that title check.
  return HistoryEntry{id, std::move(text), kFixedNow - ago, "en", "exact_clean", {}, {}};
}

class HistoryViewTest : public ui::state::testing::DictationFixture {
 protected:
  // Builds a new window and view on each call. Assigning the new window destroys the previous one
  // together with its view, so pointers into the old view are dead afterwards.
  HistoryView& show() {
    // Loading waits until here so that a test can fill the store first. Once a state exists it is
    // kept, and a test that wants a fresh load calls ready() itself.
    if (!state) ready();
    window = std::make_unique<QWidget>();
    window->resize(760, 700);
    view = new HistoryView(historyPartsOf(*state), window.get());
    view->resize(760, 700);
    window->show();
    // A widget reports keyboard focus only in the active window, which the search test's
    // hasFocus() check depends on.
    window->activateWindow();
    // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();
    return *view;
  }

  void withEntries(int count) {
    // Counts down so that the highest id comes first: withEntries(3) stores 3, 2, 1. The tests
    // treat the front of the list as the newest entry.
    for (int i = count; i >= 1; --i)
      store.history.push_back(entry(i, "entry " + std::to_string(i)));
  }

  std::vector<design::QdText*> rowTexts() const {
    std::vector<design::QdText*> texts;
    for (auto* text : view->findChildren<design::QdText*>("history-row-text")) {
      // Replaced rows can linger hidden until they are deleted, so only the visible ones count.
      if (text->isVisible()) texts.push_back(text);
    }
    // In the order shown, top to bottom (kept rows were made before new ones).
    std::sort(texts.begin(), texts.end(), [this](design::QdText* a, design::QdText* b) {
      // Each label has its position relative to its own row, so both are mapped into the view
      // before their heights are compared.
      return a->mapTo(view, QPoint(0, 0)).y() < b->mapTo(view, QPoint(0, 0)).y();
    });
    return texts;
  }

  // A finished dictation whose history write reloads the list from the store.
  void finish(const std::string& text) {
    sendState({{"state", "finished"}, {"text", text}, {"outcome", "inserted"}});
  }

  // The header now shown (a replaced one may wait for its deletion).
  QString countLabel() const {
    for (auto* header : view->findChildren<design::QdCardHeader*>("history-header")) {
      if (header->isVisible()) return header->titleText()->text();
    }
    // A marker no header can show, which keeps a missing header apart from one that reads "0
    // dictations".
    return QStringLiteral("(no header)");
  }

  HistoryConfirmDialog* confirmation() const {
    // Searches the whole window, so it does not matter which widget the dialog hangs under, and
    // passes over dialogs that are closed but still exist.
    for (auto* dialog : window->findChildren<HistoryConfirmDialog*>()) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }

  // Owns the view as its child; the raw pointer beside it is good only until show() replaces the
  // window.
  std::unique_ptr<QWidget> window;
  HistoryView* view = nullptr;
};

TEST_F(HistoryViewTest, SearchIsOfferedFromNineEntriesAndNarrowsTheRows) {
  // Eight is one below the threshold, so the field must still be hidden.
  withEntries(8);
  show();
  EXPECT_FALSE(view->searchField()->isVisible());
  EXPECT_EQ(rowTexts().size(), 8u);
  // The view hears nothing of this insertion until finish() adds its own entry and reloads: 8 + 1
  // + 1 gives the ten rows expected below.
  store.history.insert(store.history.begin(), entry(9, "Hello world"));
  finish("third hello");
  ASSERT_TRUE(view->searchField()->isVisible());
  EXPECT_EQ(rowTexts().size(), 10u);
  view->searchField()->setFocus();
  // The blanks and capitals check that the query is trimmed and matched without regard to case: it
  // finds "third hello" and "Hello world", and none of the "entry N" rows.
  QTest::keyClicks(view->searchField(), " HELLO ");
  settle();
  ASSERT_EQ(rowTexts().size(), 2u);
  EXPECT_EQ(rowTexts()[0]->text().toStdString(), "third hello");
  EXPECT_EQ(countLabel().toStdString(), "2 dictations");
  // The field keeps the focus and its text while the rows follow.
  EXPECT_TRUE(view->searchField()->hasFocus());
  view->searchField()->setText("zebra");
  settle();
  EXPECT_TRUE(rowTexts().empty());
  // A search without a match keeps the header with a zero count, unlike an empty history, which
  // has no header.
  EXPECT_EQ(countLabel().toStdString(), "0 dictations");
  EXPECT_NE(view->findChild<design::QdEmptyState*>("history-no-match"), nullptr);
}

TEST_F(HistoryViewTest, OneEntryCountsInTheSingularAndAnEmptyHistoryHasNoHeader) {
  show();
  EXPECT_EQ(countLabel().toStdString(), "(no header)");
  EXPECT_NE(view->findChild<design::QdEmptyState*>("history-empty"), nullptr);
  finish("only one");
  EXPECT_EQ(countLabel().toStdString(), "1 dictation");
}

TEST_F(HistoryViewTest, RowsAreRebuiltOnlyWhenTheListChanged) {
  withEntries(3);
  show();
  // Taken after show(), because building the first rows counts too.
  const int builds = view->builds();
  // A dictation state and an unrelated setting both notify the view, but neither alters the list.
  sendState({{"state", "listening"}});
  await(state->settingsPart().updateSetting("processing_mode", "verbatim"));
  settle();
  EXPECT_EQ(view->builds(), builds);
  finish("new one");
  // Exactly one build: a finished dictation must not rebuild once for its event and again for the
  // reloaded list.
  EXPECT_EQ(view->builds(), builds + 1);
  EXPECT_EQ(rowTexts().front()->text(), "new one");
}

// Each change once, from the same three rows: what it does to the rows' build count.
TEST_F(HistoryViewTest, ChangesRebuildTheRowsOnlyWhenTheyTouchWhatIsShown) {
  // The lambdas capture the fixture, not the view, so each one acts on the view that show() made
  // for its own round.
  const struct {
    const char* name;
    std::function<void()> change;
    bool rebuilds;
  } cases[] = {
      {"a dictation state",
       [this] {
         sendState({{"state", "processing"}});
       },
       false},
      {"another setting",
       [this] { await(state->settingsPart().updateSetting("processing_mode", "verbatim")); },
       false},
      {"the same list again",
       [this] { await(state->settingsPart().updateSetting("history_retention", "30d")); }, false},
      {"a new dictation", [this] { finish("new one"); }, true},
      {"the search", [this] { view->searchField()->setText("entry 2"); }, true},
      {"history off",
       [this] { await(state->settingsPart().updateSetting("history_retention", "off")); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store outlives a round, so the entry added by "a new dictation" would otherwise still be
    // there in the next one.
    store.history.clear();
    withEntries(3);
    // show() loads only when there is no state yet, so from the second round on the refilled store
    // needs this explicit load.
    ready();
    // Puts the value in force before the count is taken. That makes the later "30d" case a write
    // without effect and "off" a real change.
    await(state->settingsPart().updateSetting("history_retention", "30d"));
    show();
    const int builds = view->builds();
    c.change();
    settle();
    EXPECT_EQ(view->builds(), builds + (c.rebuilds ? 1 : 0));
  }
}

// No row asks for a height that depends on its width: the list's layout keeps each row's size
// instead of measuring every text again whenever one row comes or goes.
TEST_F(HistoryViewTest, RowsKeepTheirHeightWhateverTheWidth) {
  withEntries(3);
  show();
  // The anchors and digits pick the rows themselves and leave out parts such as "history-row-text"
  // and "history-row-copy".
  const auto rows = view->findChildren<QWidget*>(QRegularExpression("^history-row-\\d+$"));
  ASSERT_EQ(rows.size(), 3);
  for (QWidget* row : rows) {
    SCOPED_TRACE(row->objectName().toStdString());
    EXPECT_FALSE(row->hasHeightForWidth());
    // The parts are checked as well, since a layout depends on width as soon as one of its items
    // does.
    for (QWidget* part : row->findChildren<QWidget*>()) {
      EXPECT_FALSE(part->hasHeightForWidth()) << part->objectName().toStdString();
    }
  }
}

TEST_F(HistoryViewTest, HistoryOffShowsTheNoticeWhoseActionKeepsThirtyDays) {
  // Set before show(), so the state already loads with history off. The twelve stored entries stay
  // hidden rather than deleted, which is why all of them return at the end.
  store.rows["history_retention"] = "off";
  withEntries(12);
  show();
  EXPECT_EQ(countLabel().toStdString(), "(no header)");
  EXPECT_TRUE(rowTexts().empty());
  auto* notice = view->findChild<design::QdEmptyState*>("history-off");
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(notice->actionButton(), nullptr);
  EXPECT_EQ(notice->actionButton()->label(), "For 30 days");
  notice->actionButton()->click();
  settle();
  ASSERT_FALSE(store.writes.empty());
  EXPECT_EQ(store.writes.back(), (std::pair<std::string, std::string>{"history_retention", "30d"}));
  EXPECT_EQ(rowTexts().size(), 12u);
}

TEST_F(HistoryViewTest, TheDetailDialogShowsTheDiffAndCopiesWhileItsEntryIsShown) {
  HistoryEntry cut = entry(1, "Hello world");
  cut.raw = "Hello um world";
  // The pieces joined in order give the raw text, "Hello" + " um " + "world"; the blanks around
  // the removed word belong to the cut piece.
  cut.diff = {{"same", "Hello"}, {"cut", " um "}, {"same", "world"}};
  store.history = {cut, entry(2, "plain one")};
  show();
  view->openEntry(1);
  settle();
  HistoryDetailDialog* dialog = view->openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->titleText()->text(), "2 min ago");
  EXPECT_EQ(dialog->windowTitle(), "Dictation") << "the window names what it is, not a time";
  EXPECT_EQ(dialog->parentWidget(), view->window()) << "above its window and modal to it";
  ASSERT_NE(dialog->diffText(), nullptr);
  EXPECT_EQ(dialog->diffText()->toPlainText(), "Hello um world");
  ASSERT_NE(dialog->copyOriginalButton(), nullptr);
  dialog->copyOriginalButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "Hello um world");
  dialog->copyButton()->click();
  // The two buttons must differ: this one copies the cleaned text, the other the raw text with
  // "um" in it.
  EXPECT_EQ(QApplication::clipboard()->text(), "Hello world");
  QTest::keyClick(dialog, Qt::Key_Escape);
  settle();
  EXPECT_EQ(view->openDialog(), nullptr);

  // Raw text without a cut: plain text and no "Copy original".
  store.history[1].raw = "plain one";
  view->openEntry(2);
  settle();
  ASSERT_NE(view->openDialog(), nullptr);
  EXPECT_EQ(view->openDialog()->copyOriginalButton(), nullptr);
  EXPECT_EQ(view->openDialog()->diffText(), nullptr);
}

TEST_F(HistoryViewTest, TheDetailDialogClosesWhenItsEntryIsClearedPrunedOrChanged) {
  // Three ways for entry 1 to stop being what the dialog shows: the list emptied, the entry gone,
  // or the same id with other text.
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"cleared", [this] { await(state->dictationPart().clearHistory()); }},
      {"pruned",
       [this] {
         std::erase_if(store.history, [](const HistoryEntry& e) { return e.id == 1; });
         finish("later");
       }},
      {"text changed",
       [this] {
         for (auto& e : store.history)
           if (e.id == 1) e.text = "edited";
         finish("later");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.history = {entry(1, "first"), entry(2, "second")};
    // Later rounds keep the same view, so the reset store has to be reloaded into it; the first
    // round has no state yet and loads in show().
    if (state) finish("refresh");
    if (!view) show();
    view->openEntry(1);
    settle();
    // The dialog may be deleted as it closes, and a QPointer then turns null where a plain pointer
    // would dangle.
    QPointer<HistoryDetailDialog> dialog = view->openDialog();
    ASSERT_TRUE(dialog);
    c.change();
    // Checked before settle(): the entry must count as gone at once, even while the dialog is
    // still on screen.
    EXPECT_FALSE(dialog && dialog->available());
    settle();
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    // A copy pressed meanwhile copies nothing.
    QApplication::clipboard()->setText("kept");
    if (dialog) dialog->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  }
}

TEST_F(HistoryViewTest, TheConfirmationNamesEveryStoredEntryAndOnlyDeleteClears) {
  withEntries(50);
  // Entries the store counts but does not list: 50 listed + 99,950 gives the 100,000 in the
  // question, so the number cannot come from the list's length.
  store.historyBeyondList = 100'000 - 50;
  show();
  confirmClear(historyPartsOf(*state), view);
  // The stored count is asked for first, so the dialog appears only after the queued work has run.
  settle();
  HistoryConfirmDialog* dialog = confirmation();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->bodyText()->text(),
            "This removes 100000 saved dictations from this device. It cannot be undone.");
  // Escape has to mean no, just as the keep button does below.
  QTest::keyClick(dialog, Qt::Key_Escape);
  settle();
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_EQ(store.historyClears, 0);

  confirmClear(historyPartsOf(*state), view);
  settle();
  ASSERT_NE(confirmation(), nullptr);
  confirmation()->keepButton()->click();
  settle();
  EXPECT_EQ(store.historyClears, 0);

  confirmClear(historyPartsOf(*state), view);
  settle();
  ASSERT_NE(confirmation(), nullptr);
  confirmation()->deleteButton()->click();
  settle();
  EXPECT_EQ(store.historyClears, 1);
  EXPECT_TRUE(state->dictationPart().history().empty());
  EXPECT_NE(view->findChild<design::QdEmptyState*>("history-empty"), nullptr);
}

TEST_F(HistoryViewTest, WithoutAStoredCountNothingAsksAndNothingIsDeleted) {
  withEntries(3);
  show();
  // Makes the count behind the question fail. Without a number to name, no dialog may open, and
  // the three entries must stay.
  store.failWithCore("history_count", 1, "database is locked");
  confirmClear(historyPartsOf(*state), view);
  settle();
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_EQ(store.historyClears, 0);
  EXPECT_EQ(state->dictationPart().history().size(), 3u);
}

TEST_F(HistoryViewTest, DictatedMarkupShowsLiterally) {
  const std::string markup = "<b>x</b><img src=x>";
  store.history = {entry(1, markup)};
  show();
  ASSERT_EQ(rowTexts().size(), 1u);
  EXPECT_EQ(rowTexts()[0]->text().toStdString(), markup);
  view->openEntry(1);
  settle();
  ASSERT_NE(view->openDialog(), nullptr);
  QLabel* text = view->openDialog()->plainText();
  ASSERT_NE(text, nullptr);
  // text() returns the same string whatever the format, so the format is checked too. A QLabel
  // left on its default guesses, and would render this string as rich text.
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(text->text().toStdString(), markup);
  view->findChild<SettingsIconButton*>("history-row-copy")->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), markup);
}

}  // namespace
}  // namespace quendrile::screens::history
