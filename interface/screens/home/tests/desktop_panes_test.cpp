// The desktop panes over a real application state: which views each pane holds, the segment
// control and the remembered view, views that keep their state while another is shown (with a
// searchable, scrolling page as the view), and the home pane's header.
#include "interface/screens/home/desktop_panes.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "interface/design/qd_button.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_text.h"
#include "interface/screens/home/home_screen.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::screens::home {
namespace {

using design::DesktopNavigationController;
using design::QdDesktopPage;

// A view as the later screens draw one: its own page with a search field over a long list.
class SearchView final : public QdDesktopPage {
 public:
  // Static because the base constructor takes the body before any member of the view exists.
  static QWidget* body() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* search = new QLineEdit(body);
    search->setObjectName("search");
    column->addWidget(search);
    auto* list = new QScrollArea(body);
    list->setObjectName("list");
    auto* rows = new QWidget;
    // Far taller than the 560 pixel window the tests use, so the scroll bar has room for the value
    // 700 set later.
    rows->setMinimumHeight(4000);
    list->setWidget(rows);
    column->addWidget(list, 1);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return body;
  }

  // Members are initialised after the base, so the two children can be looked up by object name
  // once the page has taken the body.
  SearchView(const QString& title, QWidget* parent)
      : QdDesktopPage(title, {}, body(), parent),
        search(findChild<QLineEdit*>("search")),
        list(findChild<QScrollArea*>("list")) {}

  QLineEdit* const search;
  QScrollArea* const list;
};

// Returns a builder that makes a fresh SearchView and, when given a counter, adds one to it for
// each build. The title is captured as a bare pointer, so pass a string literal; the counter must
// outlive the pane.
PaneViewBuilder searchView(const char* title, int* builds = nullptr) {
  return [title, builds](QWidget* parent) -> QWidget* {
    if (builds != nullptr) ++*builds;
    return new SearchView(QString::fromLatin1(title), parent);
  };
}

// Adds pane helpers to the dictation fixture, which supplies the state and its store.
class PanesTest : public ui::state::testing::DictationFixture {
 protected:
  // Calls ready only when no state exists yet, so rows a test wants loaded must be in the store
  // before the first call, and a second pane shares the first one's state. The caller holds the
  // pane in a local, which is destroyed before the fixture's state it refers to.
  template <class Pane, class Views>
  Pane& show(std::unique_ptr<Pane>& pane, Views views) {
    if (!state) ready();
    pane = std::make_unique<Pane>(*state, std::move(views));
    pane->resize(760, 560);
    pane->show();
    ui::state::testing::settle();
    return *pane;
  }

  static SearchView* viewOf(SegmentedPane& pane, const char* key) {
    // Null when the key is unknown or the widget is another type. SearchView has no Q_OBJECT
    // macro, so qobject_cast cannot be used for it.
    return dynamic_cast<SearchView*>(pane.view(QString::fromLatin1(key)));
  }

  // Taps a segment option in the header of the shown view's page.
  static void tap(SegmentedPane& pane, const char* key) {
    // The control sits in the header of the page now shown, so the way to it starts at the
    // selected key. A failed ASSERT leaves only this helper; the test itself goes on.
    auto* page = dynamic_cast<QdDesktopPage*>(pane.view(pane.selectedKey()));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->segment(), nullptr) << "no segment in the header";
    ASSERT_NE(page->segment()->option(QString::fromLatin1(key)), nullptr);
    page->segment()->option(QString::fromLatin1(key))->click();
    ui::state::testing::settle();
  }

  std::vector<QString> keys(const SegmentedPane& pane) const { return pane.viewKeys(); }
};

// Typed text and a scroll position serve as the proof: a rebuilt view would start with an empty
// field at the top of its list.
TEST_F(PanesTest, AViewKeepsItsSearchAndScrollAcrossSwitches) {
  std::unique_ptr<WordsPane> words;
  int dictionaryBuilds = 0;
  show(words,
       WordsViews{searchView("Dictionary view", &dictionaryBuilds), searchView("Snippets view")});
  SegmentedPane& pane = *words->pane();
  EXPECT_EQ(keys(pane), (std::vector<QString>{"dictionary", "snippets"}));
  EXPECT_EQ(pane.selectedKey(), "dictionary") << "a pane opens on its first view";
  SearchView* dictionary = viewOf(pane, "dictionary");
  ASSERT_NE(dictionary, nullptr);
  // The name is joined from "view-", the pane id words and the view key.
  EXPECT_EQ(dictionary->objectName(), "view-words-dictionary");
  EXPECT_TRUE(dictionary->isVisible());
  EXPECT_FALSE(viewOf(pane, "snippets")->isVisible()) << "built, but not shown";

  QTest::keyClicks(dictionary->search, "kubern");
  dictionary->list->verticalScrollBar()->setValue(700);

  // Goes away and comes back, so the dictionary is hidden once in between.
  tap(pane, "snippets");
  EXPECT_EQ(pane.selectedKey(), "snippets");
  EXPECT_TRUE(viewOf(pane, "snippets")->isVisible());
  EXPECT_FALSE(dictionary->isVisible());
  tap(pane, "dictionary");

  EXPECT_EQ(viewOf(pane, "dictionary"), dictionary) << "the same view, not a new one";
  // Counts builder calls over the whole round trip; the pointer comparison above could not show a
  // build whose widget was dropped.
  EXPECT_EQ(dictionaryBuilds, 1);
  EXPECT_EQ(dictionary->search->text(), "kubern");
  EXPECT_EQ(dictionary->list->verticalScrollBar()->value(), 700);

  // A notification of the state keeps the views too.
  await(state->settingsPart().updateSetting("sound_feedback", "true"));
  EXPECT_EQ(viewOf(pane, "dictionary"), dictionary);
  EXPECT_EQ(dictionary->search->text(), "kubern");
}

// The views are built with the titles "Dictionary view" and "Snippets view", yet the header must
// show what the pane's scope sets.
TEST_F(PanesTest, TheHeaderShowsThePaneTitleAndTheSegmentInsteadOfTheViewsTitle) {
  std::unique_ptr<WordsPane> words;
  show(words, WordsViews{searchView("Dictionary view"), searchView("Snippets view")});
  SearchView* dictionary = viewOf(*words->pane(), "dictionary");
  // Checks the title against the plan's own text first, then against the English word, so a plan
  // that yields an empty string would fail too.
  EXPECT_EQ(dictionary->titleText()->text(),
            QString::fromStdString(state->readinessPart().plan()->say("nav_words")));
  EXPECT_EQ(dictionary->titleText()->text(), "Words");
  ASSERT_NE(dictionary->segment(), nullptr);
  EXPECT_EQ(dictionary->segment()->spec().options,
            (design::QdSegmentOptions{{"dictionary", "Dictionary"}, {"snippets", "Snippets"}}));
  EXPECT_EQ(dictionary->segment()->spec().selected, "dictionary");
}

// The empty second builder takes snippets out of the pane, and one view alone gets no segment,
// neither in the pane's own value nor in the page header.
TEST_F(PanesTest, ASingleViewHasNoSegment) {
  std::unique_ptr<WordsPane> words;
  show(words, WordsViews{searchView("Dictionary view"), {}});
  EXPECT_EQ(keys(*words->pane()), std::vector<QString>{"dictionary"});
  EXPECT_FALSE(words->pane()->segment());
  EXPECT_EQ(viewOf(*words->pane(), "dictionary")->segment(), nullptr);
}

TEST_F(PanesTest, APaneWithoutViewsStillShowsItsTitle) {
  std::unique_ptr<LibraryPane> library;
  // With all builders empty the pane puts one untitled page in its stack. That is the single page
  // found below, and its title comes from the scope.
  show(library, LibraryViews{});
  EXPECT_TRUE(keys(*library->pane()).empty());
  auto pages = library->findChildren<QdDesktopPage*>();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_EQ(pages[0]->titleText()->text(), "Library");
}

// The first pane has no meetings builder, so the key is left out even though the plan has the
// texts. The second has both and shows meetings in front of the other two.
TEST_F(PanesTest, TheLibraryHasMeetingsOnlyWithARecorderAndRecordingTexts) {
  std::unique_ptr<LibraryPane> without;
  show(without, LibraryViews{{}, searchView("Board"), searchView("To-dos")});
  EXPECT_EQ(keys(*without->pane()), (std::vector<QString>{"notes", "todos"}));
  ASSERT_TRUE(without->pane()->segment()) << "two views still get a segment";

  std::unique_ptr<LibraryPane> with;
  show(with, LibraryViews{searchView("Meetings"), searchView("Board"), searchView("To-dos")});
  EXPECT_EQ(keys(*with->pane()), (std::vector<QString>{"meetings", "notes", "todos"}));
  ASSERT_TRUE(with->pane()->segment());
  // Labels are compared with the plan's texts, so this checks which key gets which text and in
  // which order, not the wording.
  EXPECT_EQ(
      with->pane()->segment()->options,
      (design::QdSegmentOptions{
          {"meetings", QString::fromStdString(state->readinessPart().plan()->say("lib_meetings"))},
          {"notes", QString::fromStdString(state->readinessPart().plan()->say("lib_notes"))},
          {"todos", QString::fromStdString(state->readinessPart().plan()->say("lib_todos"))}}));
}

// Calls the free functions directly, with no fixture or widgets. The meetings builder is supplied
// but the plan is null, so the view is dropped.
TEST(LibraryViews, NoPlanOrNoRecordingTextsMeansNoMeetings) {
  const LibraryViews all{searchView("Meetings"), searchView("Board"), searchView("To-dos")};
  const auto keysOf = [](const std::vector<PaneView>& views) {
    std::vector<QString> keys;
    for (const auto& view : views) keys.push_back(view.key);
    return keys;
  };
  EXPECT_EQ(keysOf(libraryPaneViews(nullptr, all)), (std::vector<QString>{"notes", "todos"}));
  for (const auto& view : libraryPaneViews(nullptr, all)) {
    EXPECT_TRUE(view.label.isEmpty()) << "shell texts are empty without a plan";
  }
  // Words labels fall back to English without a plan.
  const auto words = wordsPaneViews(nullptr, WordsViews{searchView("D"), searchView("S")});
  // An assertion, because the next lines index the vector.
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].label, "Dictionary");
  EXPECT_EQ(words[1].label, "Snippets");
}

TEST_F(PanesTest, WithoutAPlanTheTitlesAreEmptyAndMeetingsAppearWithThePlan) {
  // Makes a state that has no plan yet, so the pane first appears without its texts.
  make(companions());
  std::unique_ptr<LibraryPane> library;
  library = std::make_unique<LibraryPane>(
      *state, LibraryViews{searchView("Meetings"), searchView("Board"), searchView("To-dos")});
  library->resize(760, 560);
  library->show();
  ui::state::testing::settle();
  EXPECT_EQ(keys(*library->pane()), (std::vector<QString>{"notes", "todos"}));
  SearchView* notes = viewOf(*library->pane(), "notes");
  EXPECT_EQ(notes->titleText()->text(), "");
  // Typing is no choice of a view: the controller still remembers nothing, which matters for the
  // selected key below.
  QTest::keyClicks(notes->search, "budget");

  // The plan arrives while the pane is on screen. The key list grows at its front, the notes page
  // must survive with its text, and the selection moves to meetings because nothing was
  // remembered.
  ready();
  EXPECT_EQ(keys(*library->pane()), (std::vector<QString>{"meetings", "notes", "todos"}));
  EXPECT_EQ(viewOf(*library->pane(), "notes"), notes) << "kept while a view is added";
  EXPECT_EQ(notes->search->text(), "budget");
  EXPECT_EQ(library->pane()->selectedKey(), "meetings") << "nothing chosen yet: the first view";
  EXPECT_EQ(viewOf(*library->pane(), "meetings")->titleText()->text(), "Library");
}

TEST_F(PanesTest, ARememberedViewThePaneLacksSelectsTheFirst) {
  ready();
  // Declared before the scope, so it is destroyed after everything that follows it.
  DesktopNavigationController navigation;
  // Remembers a view before the pane exists, and one the pane will not have, since its meetings
  // builder is empty.
  navigation.open("library", QString("meetings"));
  auto scope = std::make_unique<design::DesktopNavigationScope>(&navigation);
  // The scope owns the pane, hence the raw pointer.
  auto* library = new LibraryPane(
      *state, LibraryViews{{}, searchView("Board"), searchView("To-dos")}, scope.get());
  auto* column = new QVBoxLayout(scope.get());
  column->addWidget(library);
  scope->resize(760, 560);
  scope->show();
  ui::state::testing::settle();
  EXPECT_EQ(library->pane()->controller(), &navigation);
  EXPECT_EQ(library->pane()->selectedKey(), "notes");
  navigation.open("library", QString("todos"));
  ui::state::testing::settle();
  EXPECT_EQ(library->pane()->selectedKey(), "todos");
  EXPECT_TRUE(viewOf(*library->pane(), "todos")->isVisible());
}

TEST_F(PanesTest, InTheShellAnAliasOpensThePaneAtItsView) {
  ready();
  DesktopNavigationController navigation;
  WordsPane* words = nullptr;
  // The builder stores the pane's address when the shell runs it. The pane is made without a
  // parent, so it can find the shell's controller only after it has been put in place.
  auto panes = settingsPanes(
      "Library", [] { return new QWidget; }, "Words",
      [&] {
        words = new WordsPane(*state, WordsViews{searchView("D"), searchView("S")});
        return words;
      },
      "General", [] { return new QWidget; });
  // The home pane is not among those settingsPanes was given; it is put first.
  panes.insert(panes.begin(), homePane("Home", [&] { return new HomePane(*state); }));
  SettingsShell shell(std::move(panes), &navigation);
  shell.resize(1000, 640);
  shell.show();
  ui::state::testing::settle();
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->pane()->controller(), &navigation) << "the shell's controller, not its own";
  EXPECT_EQ(shell.selectedId(), "overview");

  // Snippets is a view key and not a pane id; the shell must select words and the pane its
  // snippets view.
  navigation.open("snippets");
  ui::state::testing::settle();
  EXPECT_EQ(shell.selectedId(), "words");
  EXPECT_EQ(words->pane()->selectedKey(), "snippets");
  EXPECT_TRUE(viewOf(*words->pane(), "snippets")->isVisible());

  // Choosing in the segment records the view for the pane.
  tap(*words->pane(), "dictionary");
  EXPECT_EQ(navigation.viewOf("words"), QString("dictionary"));
  // Leaves the pane and returns without naming a view, so the dictionary choice must come from the
  // controller's memory.
  navigation.open("overview");
  navigation.open("words");
  ui::state::testing::settle();
  EXPECT_EQ(words->pane()->selectedKey(), "dictionary") << "back to the view last chosen";
}

TEST_F(PanesTest, TheHomePaneHoldsTheHomeScreenAboveTheHistory) {
  std::unique_ptr<HomePane> home;
  // The search view stands in as the history, since only its place on the page matters here.
  show(home, HomePaneViews{searchView("History")});
  EXPECT_EQ(home->page()->titleText()->text(), "Home");
  ASSERT_NE(home->homeScreen(), nullptr);
  EXPECT_EQ(home->homeScreen()->objectName(), "home-status");
  ASSERT_NE(home->historyView(), nullptr);
  EXPECT_TRUE(home->scroll()->widget()->isAncestorOf(home->homeScreen()));
  EXPECT_TRUE(home->scroll()->widget()->isAncestorOf(home->historyView()))
      << "one scroll view: the home screen scrolls away with the list";
  // Geometry is relative to the parent widget, so the comparison needs both to have the same
  // parent.
  EXPECT_LT(home->homeScreen()->geometry().top(), home->historyView()->geometry().top());
}

// One row of the table: whether an entry is stored, the retention setting, whether a confirmation
// callback is given, and whether the button should appear.
struct ClearCase {
  const char* name;
  bool withHistory;
  const char* historySetting;
  bool withConfirm;
  bool offered;
};

class HomeClearTest : public PanesTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(HomeClearTest, OffersClearOnlyForAKeptNonEmptyHistory) {
  const ClearCase& row = GetParam();
  // Set before show, which loads the state; the assertion on the settings below proves that the
  // value got there.
  store.rows["history_retention"] = row.historySetting;
  if (row.withHistory) {
    native::HistoryEntry entry;
    entry.id = 1;
    entry.text = "Hello there.";
    entry.createdAt = ui::state::testing::kFixedNow;
    entry.lang = "en";
    entry.mode = "exact_clean";
    store.history.push_back(entry);
  }
  int asked = 0;
  HomePaneViews views;
  if (row.withConfirm) {
    // The callback only counts and checks which state it is handed. It clears nothing, so the
    // entry is still there after the click.
    views.confirmClearHistory = [&](ui::state::AppState& asking, QWidget*) {
      EXPECT_EQ(&asking, state.get());
      ++asked;
    };
  }
  std::unique_ptr<HomePane> home;
  show(home, std::move(views));
  ASSERT_EQ(state->settingsPart().settings()->history, row.historySetting);
  if (!row.offered) {
    EXPECT_EQ(home->clearButton(), nullptr);
    // Rows without a button end here; the rest would dereference null.
    return;
  }
  ASSERT_NE(home->clearButton(), nullptr);
  EXPECT_EQ(home->clearButton()->objectName(), "home-clear-history");
  EXPECT_EQ(home->clearButton()->label().toStdString(),
            state->readinessPart().plan()->settings.text("history_clear"));
  EXPECT_EQ(native::SettingsCopy().text("history_clear"), "Clear") << "without a plan";
  home->clearButton()->click();
  EXPECT_EQ(asked, 1);

  // Clears the history directly, in place of a confirmed dialog, and the button must vanish
  // without a new pane being made.
  await(state->dictationPart().clearHistory());
  ui::state::testing::settle();
  EXPECT_EQ(home->clearButton(), nullptr) << "gone with the last entry";
}

// Only the first row meets all three conditions. Each of the others breaks one: no entry, history
// set to off, or no callback to ask with.
INSTANTIATE_TEST_SUITE_P(Cases, HomeClearTest,
                         ::testing::Values(ClearCase{"kept", true, "30d", true, true},
                                           ClearCase{"empty", false, "forever", true, false},
                                           ClearCase{"off", true, "off", true, false},
                                           ClearCase{"no_confirmation", true, "7d", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrile::screens::home
