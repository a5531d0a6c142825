// The entry and the library page over a real application state and recording controller: when
// the entry offers the library and what it asks the store for, the page's paging, failures,
// scope switch, playback and reveal, and its terminal state after an account change.
#include "interface/screens/library/local_library.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "interface/screens/library/tests/library_fixture.h"
#include "interface/state/app_state.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::library {
namespace {

using channel::Value;
using ui::state::KnowledgeScope;
using ui::state::testing::settle;

// Adds nothing to the fixture but the suite's name. The tests share one order: notes and
// recordings go to the store and disk, loadedWithRecordings() builds the state over them, signIn()
// picks the account where one is needed, and only then does entry() or page() show the widget. A
// reference from entry() or page() is used only until window.reset() or closeState(), which take
// the widget away.
class LocalLibraryTest : public testing::LibraryFixture {};

TEST_F(LocalLibraryTest, SignedOutWithAnUnownedRecordingOffersTheLibraryWithoutAStoreRequest) {
  // With no owner the folder gets neither ownerAccount nor processingAccount, which makes it a
  // recording of the device, visible while signed out.
  writeRecording("rec-a", std::nullopt);
  loadedWithRecordings();
  LocalLibraryEntry& control = entry();
  EXPECT_TRUE(control.available());
  ASSERT_NE(control.button(), nullptr);
  EXPECT_EQ(control.button()->objectName(), "open-local-library");
  EXPECT_EQ(control.button()->label(), "Open Library");
  // The unowned recording alone decides that there is something to show, so the entry is available
  // at once, without a settle() and without asking the store for notes.
  EXPECT_EQ(sent("knowledge_exists"), 0u);
  control.press();
  EXPECT_EQ(opened, 1);

  window.reset();
  LocalLibraryScreen& library = page();
  // Signed out there is only the device scope, so there is nothing to switch between. The segment
  // appears once an account is signed in.
  EXPECT_EQ(named<design::QdSegment>("library-scope"), nullptr);
  ASSERT_EQ(library.recordingsShown().size(), 1u);
  EXPECT_EQ(library.recordingsShown()[0]->id, "rec-a");
  EXPECT_EQ(textOf("library-recording-status"), "Saved on this Mac");
}

// Which probes the entry sends and what it offers, per account and where notes are.
TEST_F(LocalLibraryTest, TheProbeAsksScopesInOrderAndStopsAtTheFirstWithNotes) {
  // One row of the table: who is signed in, which scopes the store reports notes for, the scopes
  // the entry must ask about in that order, and whether it then offers the button. For "account
  // notes only" the device probe answers false, so the account is asked too and the list is
  // {device, account}. With device notes the first answer is true and the list ends at {device}.
  struct Case {
    const char* name;
    std::optional<std::string> user;
    std::vector<KnowledgeScope> notes;
    std::vector<Value> probed;
    bool available;
  };
  const Value device = KnowledgeScope::device().toJson();
  const Value account = KnowledgeScope::of("u1").toJson();
  const std::vector<Case> cases{
      {"signed out, no notes", std::nullopt, {}, {device}, false},
      {"signed out, device notes", std::nullopt, {KnowledgeScope::device()}, {device}, true},
      {"signed in, account notes only", "u1", {KnowledgeScope::of("u1")}, {device, account}, true},
      {"signed in, device notes", "u1", {KnowledgeScope::device()}, {device}, true},
      {"signed in, no notes", "u1", {}, {device, account}, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    loadedWithRecordings();
    if (each.user) signIn(each.user);
    notesIn(each.notes);
    // Cleared after loading and signing in, so that the list below holds only what the entry
    // created next asks for.
    store.knowledgeRequests.clear();
    LocalLibraryEntry& control = entry();
    settle();
    std::vector<Value> probed;
    for (const auto& request : store.knowledgeRequestsOf("knowledge_exists")) {
      probed.push_back(request.at("scope"));
    }
    // Comparing whole lists checks order and number together: a probe sent after a scope has
    // already answered true fails here just as a missing one does.
    EXPECT_EQ(probed, each.probed);
    EXPECT_EQ(control.available(), each.available);
    EXPECT_EQ(control.button() != nullptr, each.available);
    // The widgets refer to the state, so closeState() drops the window first and the state after
    // it. The next case then loads its own.
    closeState();
    // notesIn() runs only after the next case has loaded and signed in, so without this line both
    // would still run under the answers of the case before.
    store.adjustKnowledge = nullptr;
  }
}

TEST_F(LocalLibraryTest, ASignInHidesTheButtonWhileItsProbeRuns) {
  loadedWithRecordings();
  // Only the account has notes, so the signed-out probe of the device finds none and the entry
  // starts out unavailable.
  notesIn({KnowledgeScope::of("u1")});
  LocalLibraryEntry& control = entry();
  settle();
  EXPECT_FALSE(control.available());
  // Held before the sign-in, so that the probe it starts stays unanswered and the state in between
  // can be looked at.
  store.holdKnowledge = true;
  signIn("u1");
  EXPECT_FALSE(control.available());
  const std::vector<std::string> held = store.heldKnowledge();
  // Looks for the probe among the held requests instead of comparing the whole list, since the
  // sign-in may have sent other requests as well.
  ASSERT_NE(std::find(held.begin(), held.end(), "knowledge_exists"), held.end());
  // The hold ends before the release: the device probe answers false and a second probe for the
  // account must follow, which would otherwise be held in its turn.
  store.holdKnowledge = false;
  store.releaseAll();
  settle();
  EXPECT_TRUE(control.available());
  control.press();
  EXPECT_EQ(opened, 1);
  // A press after the account changed again opens nothing.
  flows->setSession(std::nullopt);
  // There is no settle() after the session change, so the press itself must already see that the
  // account is a different one. The count stays at 1 from the press before.
  control.press();
  EXPECT_EQ(opened, 1);
}

TEST_F(LocalLibraryTest, ARecordingOfAnotherAccountIsNeitherCountedNorShown) {
  writeRecording("rec-other", "u2");
  loadedWithRecordings();
  signIn("u1");
  LocalLibraryEntry& control = entry();
  settle();
  EXPECT_FALSE(control.available());
  // Two probes, device and then u1, show that the recording of u2 did not count: a recording the
  // entry may offer makes it available without any probe, as the signed-out test shows.
  EXPECT_EQ(sent("knowledge_exists"), 2u);
  window.reset();
  LocalLibraryScreen& library = page();
  EXPECT_TRUE(library.recordingsShown().empty());
  // The page opens on the device scope, so the account scope is checked as well. The recording of
  // u2 belongs in neither.
  library.selectScope(KnowledgeScope::of("u1"));
  settle();
  EXPECT_TRUE(library.recordingsShown().empty());
  EXPECT_EQ(named("library-recordings"), nullptr);
}

TEST_F(LocalLibraryTest, ABurstOfKnowledgeChangesGivesOneProbe) {
  loadedWithRecordings();
  LocalLibraryEntry& control = entry();
  settle();
  ASSERT_FALSE(control.available());
  // The entry has already probed once when it was created, so the test counts from here and not
  // from zero.
  const std::size_t before = sent("knowledge_exists");
  store.holdKnowledge = true;
  ui::state::KnowledgeController& knowledge = state->knowledge();
  // The refreshes are started without waiting for one another, and the held store keeps them all
  // from finishing. The controller therefore goes on loading through the settle() that follows.
  for (int i = 0; i < 3; ++i) ui::state::runDetached(knowledge.refresh(), "refresh");
  // While the controller loads nothing is probed.
  settle();
  EXPECT_EQ(sent("knowledge_exists"), before);
  // Written straight to the store while the refreshes still wait. The one probe after the release
  // then finds it, which shows that the probe runs after the loading and not before.
  saveNote("n1", 1772000000);
  store.holdKnowledge = false;
  store.releaseAll();
  settle();
  EXPECT_EQ(sent("knowledge_exists"), before + 1);
  EXPECT_TRUE(control.available());
}

TEST_F(LocalLibraryTest, PagesOfFiftyLoadMoreAndRetryKeepsTheCursor) {
  // 51 notes are one more than a page, so the first page holds 50 and the second a single one.
  // Counting from 100 gives ids n100 to n150, all of the same length, which sort in the same order
  // as their times.
  for (int i = 0; i < 51; ++i) saveNote("n" + std::to_string(100 + i), 1772000000 + i);
  loadedWithRecordings();
  LocalLibraryScreen& library = page();
  settle();
  ASSERT_EQ(library.items().size(), 50u);
  ASSERT_TRUE(library.cursor().has_value());
  const auto first = store.knowledgeRequestsOf("knowledge_query").back();
  EXPECT_EQ(first.at("limit"), Value(kLibraryPageSize));
  EXPECT_EQ(first.at("filter"), Value(Value::Map{}));
  // The first request carries no cursor at all. One is sent only when an earlier page has handed
  // it out.
  EXPECT_FALSE(first.contains("cursor"));
  ASSERT_NE(named<design::QdButton>("library-more"), nullptr);

  // A copy, because the page drops its cursor once the last page has arrived, and the retried
  // request is compared with it after that.
  const Value::Map cursor = *library.cursor();
  store.failWithCore("knowledge_query", 1, "database is locked");
  ASSERT_TRUE(press(named<design::QdButton>("library-more")));
  EXPECT_TRUE(library.failed());
  EXPECT_EQ(library.items().size(), 50u);
  ASSERT_NE(named("library-failed"), nullptr);

  ASSERT_TRUE(press(named<design::QdButton>("library-retry")));
  const auto retried = store.knowledgeRequestsOf("knowledge_query").back();
  // The failed request left both the 50 items and the cursor in place, so the retry asks for the
  // same second page. Its single note is appended, giving 51, and since no cursor comes back the
  // button goes.
  EXPECT_EQ(retried.at("cursor"), Value(cursor));
  EXPECT_FALSE(library.failed());
  EXPECT_EQ(library.items().size(), 51u);
  EXPECT_FALSE(library.cursor().has_value());
  EXPECT_EQ(named<design::QdButton>("library-more"), nullptr);
}

TEST_F(LocalLibraryTest, TheNextPageArrivesBelowTheReaderWithoutScrollingBack) {
  for (int i = 0; i < 60; ++i) saveNote("n" + std::to_string(100 + i), 1772000000 + i);
  loadedWithRecordings();
  LocalLibraryScreen& library = page();
  settle();
  ASSERT_EQ(library.items().size(), 50u);
  QScrollBar* bar = library.scrollArea()->verticalScrollBar();
  // The 50 rows must be higher than the viewport. Otherwise the bar would stay at 0 and the
  // comparison below would hold whatever the page did.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  const int bottom = bar->value();
  ASSERT_TRUE(press(named<design::QdButton>("library-more")));
  settle();
  ASSERT_EQ(library.items().size(), 60u);
  // The bar keeps its value while its maximum grows by the ten new rows. A page that rebuilt its
  // body and started from the top would show 0 here.
  EXPECT_EQ(bar->value(), bottom);
  EXPECT_GT(bar->maximum(), bottom) << "the new rows lie below";
}

TEST_F(LocalLibraryTest, OnlyRecordingChangesThePageShowsRebuildIt) {
  writeRecording("rec-a", std::nullopt);
  loadedWithRecordings();
  native.answer("playRecording", Value(true));
  LocalLibraryScreen& library = page();
  settle();
  // A QPointer turns null when its widget is deleted, so a new body that happens to get the old
  // one's address cannot pass for it.
  QPointer<QWidget> body = library.scrollArea()->widget();
  // The controller announces levels and clock ticks too: nothing shown changed.
  for (int tick = 0; tick < 3; ++tick) Q_EMIT controller->changed();
  settle();
  EXPECT_EQ(library.scrollArea()->widget(), body.data());
  // Its playback shows: the play button turns into stop.
  named<recordings::IconButton>("library-play")->click();
  settle();
  EXPECT_NE(library.scrollArea()->widget(), body.data());
  // The button is looked up again because the rebuild replaced the row, and a pointer taken before
  // the click would belong to the old body.
  EXPECT_EQ(named<recordings::IconButton>("library-play")->toolTip(), "Stop playback");
}

TEST_F(LocalLibraryTest, ClosingThePageWhileItPlaysStopsThePlayback) {
  writeRecording("rec-a", std::nullopt);
  loadedWithRecordings();
  native.answer("playRecording", Value(true));
  page();
  settle();
  named<recordings::IconButton>("library-play")->click();
  settle();
  ASSERT_EQ(controller->playingId(), std::optional<std::string>("rec-a"));
  // Forgets the calls made so far, so that the count below covers only the closing: it must stop
  // the playback exactly once.
  forgetCalls();
  // The stop is announced at once, while the page is being destroyed.
  window.reset();
  settle();
  EXPECT_EQ(controller->playingId(), std::nullopt);
  EXPECT_EQ(native.callsOf("stopRecordingPlayback").size(), 1u);
}

TEST_F(LocalLibraryTest, TheHeaderNamesThePageAndItsBackButtonAndShortcutLeaveIt) {
  loadedWithRecordings();
  int backs = 0;
  page([&] { ++backs; });
  settle();
  EXPECT_EQ(textOf("library-title"), "Library");
  auto* back = named<recordings::IconButton>("library-back");
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->accessibleName().isEmpty());
  back->click();
  EXPECT_EQ(backs, 1);
  // The key goes to the page's body and not to the button, so the shortcut has to work from the
  // content.
  QTest::keyClick(named("library-body"), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(backs, 2);

  // A page that cannot be left has the title alone.
  window.reset();
  page();
  settle();
  EXPECT_EQ(textOf("library-title"), "Library");
  EXPECT_EQ(named("library-back"), nullptr);
}

TEST_F(LocalLibraryTest, LoadMoreIsHiddenWhileARequestRuns) {
  for (int i = 0; i < 51; ++i) saveNote("n" + std::to_string(100 + i), 1772000000 + i);
  loadedWithRecordings();
  LocalLibraryScreen& library = page();
  settle();
  store.holdKnowledge = true;
  ASSERT_TRUE(press(named<design::QdButton>("library-more")));
  EXPECT_TRUE(library.loading());
  EXPECT_EQ(library.items().size(), 50u);
  // named() returns only visible widgets, so null means hidden as well as absent. The same holds
  // for the progress line further down.
  EXPECT_EQ(named<design::QdButton>("library-more"), nullptr);
  EXPECT_NE(named("library-progress"), nullptr);
  store.holdKnowledge = false;
  store.releaseAll();
  settle();
  EXPECT_FALSE(library.loading());
  EXPECT_EQ(named("library-progress"), nullptr);
  EXPECT_EQ(library.items().size(), 51u);
}

TEST_F(LocalLibraryTest, RetryAfterAFailedFirstPageStartsFromScratch) {
  saveNote("n1", 1772000000);
  loadedWithRecordings();
  // Set after loading and before the page is shown, so that the page's own first query is the one
  // to fail. An empty list after a failure must not read as an empty library, hence the check on
  // "library-empty".
  store.failWithCore("knowledge_query", 1, "database is locked");
  LocalLibraryScreen& library = page();
  settle();
  EXPECT_TRUE(library.failed());
  EXPECT_FALSE(library.loading());
  EXPECT_EQ(named("library-empty"), nullptr);
  ASSERT_TRUE(press(named<design::QdButton>("library-retry")));
  EXPECT_FALSE(store.knowledgeRequestsOf("knowledge_query").back().contains("cursor"));
  EXPECT_EQ(itemIds(), std::vector<std::string>{"n1"});
}

TEST_F(LocalLibraryTest, AnEmptyTitleReadsAsWhatWasSaidAndAnEmptyPreviewHasNoSubtitle) {
  saveNote("n1", 1772000000);
  loadedWithRecordings();
  store.adjustKnowledge = [](const std::string& op, Value::Map& answer) {
    if (op != "knowledge_query") return;
    // The list and its first item are copies, so the changed item has to be put back into the list
    // and the list back into the answer.
    Value::List items = answer.at("items").asList();
    Value::Map item = items.at(0).asMap();
    item.insert_or_assign("title", "");
    item.insert_or_assign("preview", "");
    items[0] = Value(item);
    answer.insert_or_assign("items", Value(items));
  };
  page();
  settle();
  const QString original = QString::fromStdString(
      ui::state::settingsCopyOf(state->readinessPart()).text("tpl_original"));
  // textOf() returns an empty string for a widget it does not find. Were the expected copy empty
  // too, the comparison below would pass with no title on the page.
  ASSERT_FALSE(original.isEmpty());
  EXPECT_EQ(textOf("library-note-title"), original);
  EXPECT_EQ(named("library-note-preview"), nullptr);
}

TEST_F(LocalLibraryTest, TitlesAndPreviewsThatLookLikeMarkupShowAsTyped) {
  saveNote("n1", 1772000000);
  loadedWithRecordings();
  const QString title = "<b>Budget</b> &amp; <a href=\"https://example.com\">plan</a>";
  const QString preview = "<img src=\"x\"> <i>spring</i> hiring";
  store.adjustKnowledge = [&](const std::string& op, Value::Map& answer) {
    if (op != "knowledge_query") return;
    Value::List items = answer.at("items").asList();
    Value::Map item = items.at(0).asMap();
    item.insert_or_assign("title", title.toStdString());
    item.insert_or_assign("preview", preview.toStdString());
    items[0] = Value(item);
    answer.insert_or_assign("items", Value(items));
  };
  page();
  settle();
  EXPECT_EQ(textOf("library-note-title"), title);
  EXPECT_EQ(textOf("library-note-preview"), preview);
  // Nothing of the row hands the title to a place that reads markup.
  QWidget* row = named("library-note");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->accessibleName(), title);
  // Qt shows a tooltip that looks like markup as rich text, so no widget of the row may carry one.
  for (const QWidget* child : row->findChildren<QWidget*>()) {
    EXPECT_TRUE(child->toolTip().isEmpty()) << child->toolTip().toStdString();
  }
}

TEST_F(LocalLibraryTest, OnThisSystemThePageSpeaksOfTheComputerAndItsFolders) {
  // Set before the state is loaded, since the wording and the labels follow the platform the store
  // reports.
  store.platform = "linux";
  writeRecording("rec-a", std::nullopt);
  writeRecording("rec-p", std::nullopt, "paused");
  saveNote("n1", 1772000000);
  loadedWithRecordings();
  LocalLibraryEntry& control = entry();
  ASSERT_NE(control.button(), nullptr);
  EXPECT_EQ(control.button()->label(), "Open Library");
  EXPECT_TRUE(control.button()->hasLeadingIcon());
  window.reset();

  native.answer("playRecording", Value(false));
  // The empty callback gives the header its back button, so that button's tooltip is covered by
  // the search at the end too.
  page([] {});
  settle();
  // Only rec-a has a play button, as a paused recording gets none. The native side answers false,
  // which brings up the failure line expected in the table.
  named<recordings::IconButton>("library-play")->click();
  settle();
  struct Shown {
    const char* name;
    QString text;
  };
  const std::vector<Shown> shown{
      {"library-title", "Library"},
      {"library-read-only",
       "Read and copy items saved on this computer. New recordings, AI processing, and sharing "
       "are unavailable here."},
      {"library-recording-failure",
       "Could not play this recording. Open its folder to inspect the file."},
  };
  for (const Shown& each : shown) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(textOf(each.name), each.text);
  }
  auto* reveal = named<recordings::IconButton>("library-reveal");
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(reveal->toolTip(), "Show in folder");
  // The kit's text has no meta-object of its own, so it is found as a widget.
  const auto texts = [&](const QString& name = {}) {
    // Without a name findChildren() matches every widget, so one helper collects both the status
    // lines and all the text of the page.
    QStringList found;
    for (QWidget* widget : window->findChildren<QWidget*>(name)) {
      if (const auto* text = dynamic_cast<design::QdText*>(widget)) found << text->text();
    }
    return found;
  };
  const QStringList statuses = texts("library-recording-status");
  EXPECT_EQ(statuses, (QStringList{"Saved on this computer",
                                   "An unfinished recording is preserved on this computer. "
                                   "Finish setup to continue or save it."}));
  // No word of the page speaks of another desktop.
  const QStringList all = texts();
  // Makes sure the search found the page's text, because the loop below would pass on an empty
  // list.
  EXPECT_GT(all.size(), 6);
  for (const QString& text : all) {
    EXPECT_FALSE(text.contains("Mac")) << text.toStdString();
    EXPECT_FALSE(text.contains("Finder")) << text.toStdString();
  }
  for (const auto* widget : window->findChildren<QWidget*>()) {
    EXPECT_FALSE(widget->toolTip().contains("Finder")) << widget->toolTip().toStdString();
  }
}

TEST_F(LocalLibraryTest, ALatePageAfterAScopeSwitchIsDropped) {
  saveNote("n1", 1772000000);
  loadedWithRecordings();
  signIn("u1");
  store.holdKnowledge = true;
  LocalLibraryScreen& library = page();
  ASSERT_NE(named<design::QdSegment>("library-scope"), nullptr);
  library.selectScope(KnowledgeScope::of("u1"));
  // The switch sends its query without waiting for the device's, so both are held in the order
  // they were sent. Releasing index 0 removes it, and the account's query then moves up to index
  // 0.
  ASSERT_EQ(store.heldKnowledge(),
            (std::vector<std::string>{"knowledge_query", "knowledge_query"}));
  store.release(0);  // the device page, answered late
  settle();
  // The late device answer contains n1, but it belongs to the scope that was left. It must neither
  // fill the list nor end the loading, which now stands for the account's query.
  EXPECT_TRUE(library.loading());
  EXPECT_TRUE(library.items().empty());
  store.release(0);
  settle();
  EXPECT_FALSE(library.loading());
  EXPECT_TRUE(library.items().empty());
  EXPECT_EQ(textOf("library-empty"), "Nothing on the board yet");
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_query").back().at("scope"),
            KnowledgeScope::of("u1").toJson());
}

TEST_F(LocalLibraryTest, AScopeSwitchStopsItsPlaybackAndReloads) {
  writeRecording("rec-a", std::nullopt);
  loadedWithRecordings();
  signIn("u1");
  native.answer("playRecording", Value(true));
  LocalLibraryScreen& library = page();
  settle();
  ASSERT_EQ(library.recordingsShown().size(), 1u);
  auto* play = named<recordings::IconButton>("library-play");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->toolTip(), "Play");
  play->click();
  settle();
  EXPECT_EQ(controller->playingId(), std::optional<std::string>("rec-a"));
  EXPECT_TRUE(library.playing());
  EXPECT_EQ(named<recordings::IconButton>("library-play")->toolTip(), "Stop playback");
  const std::size_t queries = sent("knowledge_query");
  library.selectScope(KnowledgeScope::of("u1"));
  settle();
  EXPECT_FALSE(library.playing());
  EXPECT_EQ(controller->playingId(), std::nullopt);
  // Exactly one new query: the switch loads the account's first page once, and stopping the
  // playback does not cause another.
  EXPECT_EQ(sent("knowledge_query"), queries + 1);
  EXPECT_TRUE(library.recordingsShown().empty());
}

TEST_F(LocalLibraryTest, SigningOutOrInLeavesOnlyTheAccountChangedText) {
  struct Case {
    const char* name;
    std::optional<std::string> openedAs;
    std::optional<std::string> then;
  };
  const std::vector<Case> cases{{"sign-out", "u1", std::nullopt}, {"sign-in", std::nullopt, "u1"}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // The store outlives closeState(), so the second case saves the note again under the same id,
    // and the page must still count one.
    saveNote("n1", 1772000000);
    writeRecording("rec-a", std::nullopt);
    loadedWithRecordings();
    if (each.openedAs) signIn(each.openedAs);
    native.answer("playRecording", Value(true));
    LocalLibraryScreen& library = page();
    settle();
    ASSERT_EQ(library.items().size(), 1u);
    named<recordings::IconButton>("library-play")->click();
    settle();
    ASSERT_TRUE(controller->playingId().has_value());
    signIn(each.then);
    // Checked without a settle(): the page lets go of its items and stops its playback during the
    // account change itself, so nothing of the old account stays on screen.
    EXPECT_TRUE(library.stale());
    EXPECT_TRUE(library.items().empty());
    EXPECT_EQ(controller->playingId(), std::nullopt);
    EXPECT_EQ(textOf("library-stale"),
              "Your account changed. Close this sheet and open the summary again.");
    EXPECT_EQ(named("library-knowledge"), nullptr);
    // The same account back does not bring the page back.
    signIn(each.openedAs);
    EXPECT_TRUE(library.stale());
    const std::size_t queries = sent("knowledge_query");
    // Once stale, the page stays so even when asked to load directly, and sends nothing to the
    // store.
    library.load();
    EXPECT_EQ(sent("knowledge_query"), queries);
    closeState();
    // closeState() leaves the controller alone. It has played a recording here, so it is disposed
    // and dropped as well before the next case loads.
    controller->dispose();
    settle();
    controller.reset();
  }
}

TEST_F(LocalLibraryTest, RevealAsksForTheRecordingsFileAndARefusalShowsTheFailure) {
  // The native side refuses a path outside the recordings folder; the refusal reaches the page.
  writeRecording("rec-a", std::nullopt);
  loadedWithRecordings();
  native.answer("revealRecording", [](const Value&) { return channel::Reply::error("bad_path"); });
  LocalLibraryScreen& library = page();
  settle();
  auto* reveal = named<recordings::IconButton>("library-reveal");
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(reveal->toolTip(), "Show in Finder");
  reveal->click();
  settle();
  ASSERT_EQ(native.callsOf("revealRecording").size(), 1u);
  // Compares the whole argument: the call carries the path of the file and nothing else.
  EXPECT_EQ(native.callsOf("revealRecording").at(0),
            Value::map({{"path", controller->filePath(*library.recordingsShown().at(0))}}));
  // The line says so with the file's path, which the user can select.
  const QString path =
      QString::fromStdString(controller->filePath(*library.recordingsShown().at(0)));
  EXPECT_EQ(library.revealFailed(), path);
  auto* failure = named<recordings::RecordingMessage>("library-recording-failure");
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->text()->text(), "Could not open the folder. The recording is here:");
  ASSERT_NE(failure->detail(), nullptr);
  EXPECT_EQ(failure->detail()->text(), path);
  EXPECT_TRUE(failure->detail()->textInteractionFlags() & Qt::TextSelectableByMouse);

  // A reveal that works clears the line.
  native.answer("revealRecording", Value());
  named<recordings::IconButton>("library-reveal")->click();
  settle();
  EXPECT_EQ(library.revealFailed(), std::nullopt);
  EXPECT_EQ(named<recordings::RecordingMessage>("library-recording-failure"), nullptr);
}

TEST_F(LocalLibraryTest, AFailedPlaybackShowsThePlaybackLine) {
  writeRecording("rec-a", std::nullopt);
  loadedWithRecordings();
  native.answer("playRecording", Value(false));
  LocalLibraryScreen& library = page();
  settle();
  named<recordings::IconButton>("library-play")->click();
  settle();
  EXPECT_EQ(controller->problem(), std::optional<std::string>("playback"));
  EXPECT_EQ(textOf("library-recording-failure"),
            "Could not play this recording. Use Finder to inspect the file.");
  // Playback and reveal failures appear under the same widget name. A failed playback is the
  // controller's problem "playback" and must leave the page's own reveal failure unset.
  EXPECT_EQ(library.revealFailed(), std::nullopt);
}

TEST_F(LocalLibraryTest, UnsavedRecordingsShowTheRecoveryNoteAndNoButtons) {
  // writeRecording() puts an audio file on disk only for the phase "saved", so this folder has
  // nothing to play.
  writeRecording("rec-p", std::nullopt, "paused");
  loadedWithRecordings();
  page();
  settle();
  EXPECT_EQ(textOf("library-recording-status"),
            "An unfinished recording is preserved on this Mac. Finish setup to continue or save "
            "it.");
  EXPECT_EQ(named("library-play"), nullptr);
  EXPECT_EQ(named("library-reveal"), nullptr);
}

TEST_F(LocalLibraryTest, PlayIsDisabledWhileTheControllerIsBusy) {
  writeRecording("rec-a", std::nullopt);
  loadedWithRecordings();
  page();
  settle();
  EXPECT_TRUE(named<recordings::IconButton>("library-play")->isEnabled());
  native.hold("startRecording");
  // Started detached because start() cannot finish while the native reply is held, and the
  // controller stays busy for that long.
  ui::state::runDetached(controller->start("en", false, std::nullopt, std::nullopt), "start");
  settle();
  ASSERT_TRUE(controller->busy());
  EXPECT_FALSE(named<recordings::IconButton>("library-play")->isEnabled());
  // Answers the held call so that the detached start can finish before the fixture is torn down.
  native.answerHeld();
  settle();
}

// Needs no fixture, as fullDate() takes only the seconds and the locale. The three locales differ
// in the order of day, month and year as well as in their words, so a fixed pattern with
// translated names would fail.
TEST(LibraryDates, RecordingsShowTheirFullDateInTheInterfaceLocale) {
  // Midday in UTC: the same calendar day in every time zone the tests run in.
  const std::int64_t seconds = 1772712000;  // 2026-03-05 12:00:00 UTC
  const struct {
    const char* locale;
    QString expected;
  } cases[] = {{"en-US", QStringLiteral("Thursday, March 5, 2026")},
               {"de-DE", QStringLiteral("Donnerstag, 5. März 2026")},
               {"ja-JP", QStringLiteral("2026年3月5日木曜日")}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.locale);
    EXPECT_EQ(fullDate(seconds, each.locale), each.expected);
  }
}

}  // namespace
}  // namespace quendrile::screens::library
