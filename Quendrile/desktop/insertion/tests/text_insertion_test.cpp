/*
 * Drives the text insertion against a fake focus probe, clipboard and keyboard, and checks which
 * route a text takes: written straight into the field, pasted through the clipboard, or left on
 * the clipboard. Whether a write or a paste landed is told from the field's fingerprint, so the
 * tests script the values that the probe hands out in turn. Clipboard restores are delayed tasks
 * on a manual queue, which run when a test advances it. Tests that swap a fake build a new
 * insertion afterwards, because the insertion holds the fakes it was built with.
 */
#include "Quendrile/desktop/insertion/text_insertion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/fake/fake_insertion_services.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::desktop {
namespace {

using platform::InsertionOutcome;
using platform::PasteboardItem;
using platform::PasteboardSnapshot;
using platform::fake::FakeFocusProbe;
using platform::fake::FakeKeySynth;
using platform::fake::FakePasteboard;
using namespace std::chrono_literals;

// The members are public because the set-up functions in the route table reach them through a
// TextInsertionTest reference, which protected access would not allow from a test's own class.
class TextInsertionTest : public ::testing::Test {
 public:
  TextInsertionTest() {
    // The sleeper does not really wait: it counts the call and moves the fake clock by the time
    // asked for, so a test can check how many waits a route took.
    TextInsertion::Services services{probe, pasteboard, keys, &main, [this](dispatch::Duration d) {
                                       ++sleeps;
                                       main.fakeClock().advance(d);
                                     }};
    insertion = std::make_unique<TextInsertion>(services);
  }

  // A field whose fingerprint moves when the paste lands.
  void pasteLandsAfterChecks(int checks) {
    // The script is set at the moment of the paste, so the reading taken before it still comes
    // from the old list. With 2 checks, two unchanged readings follow the paste and the third
    // shows the change. The hook goes into the current `keys`, so a test that replaces them must
    // call this afterwards.
    keys->onPaste = [this, checks] {
      probe->fingerprints.clear();
      for (int i = 0; i < checks; ++i) probe->fingerprints.push_back("4:4:0");
      probe->fingerprints.push_back("9:9:0");
    };
  }

  // Declared before `insertion`, which holds a pointer to it: members are destroyed in reverse
  // order, so the queue outlives the insertion.
  dispatch::ManualQueue main;
  std::shared_ptr<FakeFocusProbe> probe = std::make_shared<FakeFocusProbe>();
  std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
  std::shared_ptr<FakeKeySynth> keys = std::make_shared<FakeKeySynth>();
  std::unique_ptr<TextInsertion> insertion;
  int sleeps = 0;
  // Two items, one of them in two formats, so that comparing with it shows the whole clipboard
  // came back and not just its plain text. The explicit length of 5 keeps the zero byte at the
  // end, which a plain literal would lose.
  const PasteboardSnapshot previous{
      PasteboardItem{{{"public.utf8-plain-text", "before"}, {"public.html", "<b>before</b>"}}},
      PasteboardItem{{{"public.png", std::string("\x89PNG\0", 5)}}}};
};

TEST_F(TextInsertionTest, EmptyTextIsInsertedWithoutTouchingAnything) {
  EXPECT_EQ(insertion->insert("", true), InsertionOutcome::inserted());
  EXPECT_EQ(insertion->insert("", false), InsertionOutcome::inserted());
  EXPECT_EQ(pasteboard->count, 0);
  EXPECT_EQ(probe->focusQueries, 0);
  EXPECT_TRUE(keys->log.empty());
}

// Left out, the second argument of `insert` falls back on the setting made by `setPasteAllowed`.
// No delayed task may remain, because a restore would take the text away from a user who has yet
// to paste it.
TEST_F(TextInsertionTest, ClipboardOnlyCopiesWithoutKeysOrRestore) {
  pasteboard->items = previous;
  insertion->setPasteAllowed(false);
  EXPECT_FALSE(insertion->pasteAllowed());
  EXPECT_EQ(insertion->insert("hello"), InsertionOutcome::copied());
  EXPECT_EQ(pasteboard->text(), "hello");
  EXPECT_EQ(probe->focusQueries, 0);
  EXPECT_TRUE(keys->log.empty());
  EXPECT_EQ(main.delayedCount(), 0u);

  pasteboard->refuseWrites = true;
  EXPECT_EQ(insertion->insert("again"), InsertionOutcome::failed("clipboard-write-failed"));
}

TEST_F(TextInsertionTest, ADirectWriteSeenToLandIsInsertedAndLeavesTheClipboard) {
  pasteboard->items = previous;
  // The first value is the reading before the write. Checks one and two still see it and are each
  // followed by a wait, the third sees the change: two waits in all.
  probe->fingerprints = {"4:4:0", "4:4:0", "4:4:0", "9:9:0"};
  EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::inserted());
  EXPECT_EQ(probe->written, std::vector<std::string>{"hello"});
  EXPECT_EQ(sleeps, 2);  // the first check comes right after the write
  EXPECT_EQ(pasteboard->count, 0);
  EXPECT_TRUE(keys->log.empty());
}

TEST_F(TextInsertionTest, FieldsThatCannotBeWrittenGoStraightToThePaste) {
  struct Case {
    const char* name;
    std::function<void(FakeFocusProbe&)> setUp;
  };
  for (const Case& c : {
           Case{"web content", [](FakeFocusProbe& p) { p.web = true; }},
           Case{"not settable", [](FakeFocusProbe& p) { p.settable = false; }},
           Case{"write refused", [](FakeFocusProbe& p) { p.setSucceeds = false; }},
       }) {
    SCOPED_TRACE(c.name);
    // Fresh fakes start each case's counts at zero. The set-up function must run after this and
    // the insertion must be rebuilt, or they would work on the fakes of the case before.
    probe = std::make_shared<FakeFocusProbe>();
    keys = std::make_shared<FakeKeySynth>();
    probe->fingerprints = {"4:4:0"};
    c.setUp(*probe);
    insertion = std::make_unique<TextInsertion>(
        TextInsertion::Services{probe, pasteboard, keys, &main,
                                [this](dispatch::Duration d) { main.fakeClock().advance(d); }});
    pasteLandsAfterChecks(0);
    EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::pasted());
    EXPECT_TRUE(probe->written.empty());
    EXPECT_EQ(keys->pastes, 1);
    // Nothing was written, so the element found for the write serves the paste check.
    EXPECT_EQ(probe->focusQueries, 1);
  }
}

// The gate is asked again before each step that could reach the field: at the start, before the
// direct write, and before the paste, also when that follows an unseen write. A no at one of them
// turns the insertion into a copy, and the number of calls shows where it stopped.
TEST_F(TextInsertionTest, AGateThatSaysNoKeepsTheTextOutOfTheFieldAndOnTheClipboard) {
  struct Case {
    const char* name;
    bool settable;
    // The gate's answers in turn; the last one stays.
    std::vector<bool> answers;
    InsertionOutcome outcome;
    std::vector<std::string> written;
    int pastes;
    int gateCalls;
  };
  for (const Case& c : {
           Case{"moved before the insertion began",
                true,
                {false},
                InsertionOutcome::copied(),
                {},
                0,
                1},
           Case{"moved before the direct write",
                true,
                {true, false},
                InsertionOutcome::copied(),
                {},
                0,
                2},
           Case{"moved while an unseen write was checked",
                true,
                {true, true, false},
                InsertionOutcome::copied(),
                {"hello"},
                0,
                3},
           Case{"moved before the paste of an unwritable field",
                false,
                {true, false},
                InsertionOutcome::copied(),
                {},
                0,
                2},
           Case{"still in place: pasted", false, {true}, InsertionOutcome::pasted(), {}, 1, 2},
       }) {
    SCOPED_TRACE(c.name);
    probe = std::make_shared<FakeFocusProbe>();
    keys = std::make_shared<FakeKeySynth>();
    pasteboard = std::make_shared<FakePasteboard>();
    pasteboard->items = previous;
    probe->settable = c.settable;
    probe->fingerprints = {"4:4:0"};  // a direct write is never seen to land
    insertion = std::make_unique<TextInsertion>(
        TextInsertion::Services{probe, pasteboard, keys, &main, [](dispatch::Duration) {}});
    std::size_t calls = 0;
    const platform::InsertionGate gate = [&] {
      // Past the end the last answer repeats: with {true, false} the calls get true, false, false.
      // The list must hold at least one answer.
      const bool answer = c.answers[std::min(calls, c.answers.size() - 1)];
      ++calls;
      return answer;
    };
    EXPECT_EQ(insertion->insert("hello", true, gate), c.outcome);
    EXPECT_EQ(probe->written, c.written);
    EXPECT_EQ(keys->pastes, c.pastes);
    EXPECT_EQ(static_cast<int>(calls), c.gateCalls);
    if (c.pastes == 0) {
      // Copied: the text stays for the user to paste, and the old clipboard never comes back.
      EXPECT_EQ(pasteboard->text(), "hello");
      main.advanceBy(TextInsertion::kUnconfirmedRestoreDelay);
      EXPECT_EQ(pasteboard->text(), "hello");
    }
  }
}

// When the place the text was meant for lost the focus during the dictation, the text is on the
// clipboard at once: no field is looked up, nothing is written, no paste is checked for.
TEST_F(TextInsertionTest, TextForAPlaceThatLostTheFocusIsCopiedWithoutALookUp) {
  pasteboard->items = previous;
  EXPECT_EQ(insertion->insert("hello", true, [] { return false; }), InsertionOutcome::copied());
  EXPECT_EQ(probe->focusQueries, 0);
  EXPECT_EQ(probe->focusChecks, 0);
  EXPECT_EQ(probe->fingerprintReads, 0);
  EXPECT_EQ(sleeps, 0);
  EXPECT_EQ(pasteboard->text(), "hello");
}

// The outcome would be a copy whatever the gate said, so the call count is what proves that it was
// not asked.
TEST_F(TextInsertionTest, ClipboardOnlyNeverAsksTheGate) {
  insertion->setPasteAllowed(false);
  int calls = 0;
  EXPECT_EQ(insertion->insert("hello",
                              [&] {
                                ++calls;
                                return false;
                              }),
            InsertionOutcome::copied());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(pasteboard->text(), "hello");
}

// The look-up made by `prepare` is used only after a check that its element still has the focus.
// That check replaces a query, so the first case ends with 1 query and the second with 2: the
// prepared one and the new one.
TEST_F(TextInsertionTest, APreparedLookUpServesTheNextInsertionWhileItsElementKeepsTheFocus) {
  struct Case {
    const char* name;
    bool lookUpDone;
    bool focusKept;
    int focusQueries;  // prepare's own look-up included when it ran
  };
  for (const Case& c : {
           Case{"still focused: no second look-up", true, true, 1},
           Case{"the focus moved: looked up again", true, false, 2},
           Case{"the look-up has not run yet: looked up afresh", false, true, 1},
       }) {
    SCOPED_TRACE(c.name);
    probe = std::make_shared<FakeFocusProbe>();
    keys = std::make_shared<FakeKeySynth>();
    probe->settable = false;
    probe->focusKept = c.focusKept;
    // A queue apart from `main`, so that the test decides whether the look-up has run by the time
    // `insert` is called.
    dispatch::ManualQueue probing;
    insertion = std::make_unique<TextInsertion>(TextInsertion::Services{
        probe, pasteboard, keys, &main, [](dispatch::Duration) {}, &probing});
    pasteLandsAfterChecks(0);
    insertion->prepare();
    EXPECT_EQ(probe->focusQueries, 0);  // nothing is looked up on the caller's thread
    if (c.lookUpDone) probing.runUntilIdle();
    EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::pasted());
    EXPECT_EQ(probe->focusQueries, c.focusQueries);
    EXPECT_EQ(probe->focusChecks, c.lookUpDone ? 1 : 0);
    // A prepared element serves one insertion only.
    probing.runUntilIdle();
    // Read after the queue is drained, so a late look-up is already counted and the difference of
    // 1 belongs to the second insertion alone.
    const int before = probe->focusQueries;
    // The first paste left the field at 9:9:0. Going back to the old value lets the second paste
    // show a change again.
    probe->fingerprints = {"4:4:0"};
    EXPECT_EQ(insertion->insert("again", true), InsertionOutcome::pasted());
    EXPECT_EQ(probe->focusQueries, before + 1);
  }
}

TEST_F(TextInsertionTest, AFieldThatNeverChangesIsPastedAndGetsItsClipboardBackLater) {
  pasteboard->items = previous;
  probe->fingerprints = {"4:4:0"};
  EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::pasted());
  EXPECT_EQ(probe->written, std::vector<std::string>{"hello"});
  EXPECT_EQ(keys->pastes, 1);
  // Each of the 8 failed checks of the direct write is followed by a wait, and each of the 24
  // paste checks comes after one.
  EXPECT_EQ(sleeps, 8 + 24);
  // Direct write: before + 8 checks; paste: before + 24 checks.
  EXPECT_EQ(probe->fingerprintReads, 1 + 8 + 1 + 24);
  // The focus is read again for the paste: it may have moved during the write's checks.
  EXPECT_EQ(probe->focusQueries, 2);
  // An unseen paste leaves the application longer to read the clipboard.
  main.advanceBy(TextInsertion::kRestoreDelay);
  EXPECT_EQ(pasteboard->text(), "hello");
  main.advanceBy(TextInsertion::kUnconfirmedRestoreDelay - TextInsertion::kRestoreDelay);
  EXPECT_EQ(pasteboard->items, previous);
}

TEST_F(TextInsertionTest, AConfirmedPasteGivesThePreviousClipboardBack400msLater) {
  pasteboard->items = previous;
  probe->settable = false;
  probe->fingerprints = {"4:4:0"};
  pasteLandsAfterChecks(23);  // lands on the last of the 24 checks
  EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::pasted());
  // The change is seen on check 24, yet 24 waits were made: for a paste the wait comes before the
  // check, unlike for the direct write, whose first check comes at once.
  EXPECT_EQ(sleeps, 24);
  EXPECT_EQ(pasteboard->text(), "hello");
  // At 399 ms the text must still be there for an application slow to read it; the next
  // millisecond brings the old items back.
  main.advanceBy(399ms);
  EXPECT_EQ(pasteboard->text(), "hello");
  main.advanceBy(1ms);
  EXPECT_EQ(pasteboard->items, previous);
}

TEST_F(TextInsertionTest, TheRestoreLeavesAClipboardChangedMeanwhileAlone) {
  pasteboard->items = previous;
  probe->settable = false;
  pasteLandsAfterChecks(0);
  EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::pasted());
  main.advanceBy(100ms);
  // The user copies something 100 ms after the paste, before the restore is due at 400 ms. The
  // second that follows passes that time, and putting the old items back then would lose what the
  // user copied.
  pasteboard->externalWrite("copied by the user");
  main.advanceBy(1s);
  EXPECT_EQ(pasteboard->text(), "copied by the user");
}

// The next dictation's paste comes before the last one's clipboard went back: the user's
// clipboard is not overwritten by the last text, it comes back once, after the new paste.
TEST_F(TextInsertionTest, APasteBeforeTheLastRestoreTakesTheUsersClipboardOver) {
  struct Case {
    const char* name;
    int firstChecks;  // -1: the first paste is never seen to land
    dispatch::Duration gap;
  };
  for (const Case& c : {Case{"after a confirmed paste", 0, 100ms},
                        Case{"after an unseen paste", -1, 1s}, Case{"at once", 0, 0ms}}) {
    SCOPED_TRACE(c.name);
    pasteboard = std::make_shared<FakePasteboard>();
    pasteboard->items = previous;
    probe = std::make_shared<FakeFocusProbe>();
    probe->settable = false;
    probe->fingerprints = {"4:4:0"};
    keys = std::make_shared<FakeKeySynth>();
    insertion = std::make_unique<TextInsertion>(
        TextInsertion::Services{probe, pasteboard, keys, &main, [](dispatch::Duration) {}});
    if (c.firstChecks >= 0) pasteLandsAfterChecks(c.firstChecks);
    std::vector<std::string> pasted;
    // Empty when no landing was scripted, hence the test before the call. Wrapping the hook lets
    // `pasted` record what the clipboard holds at the keystroke itself, which is what an
    // application would read.
    const auto lands = keys->onPaste;
    keys->onPaste = [&, lands] {
      pasted.push_back(pasteboard->text().value_or(""));
      if (lands) lands();
    };
    ASSERT_EQ(insertion->insert("one", true), InsertionOutcome::pasted());
    main.advanceBy(c.gap);
    pasteLandsAfterChecks(0);
    const auto second = keys->onPaste;
    keys->onPaste = [&, second] {
      pasted.push_back(pasteboard->text().value_or(""));
      second();
    };
    ASSERT_EQ(insertion->insert("two", true), InsertionOutcome::pasted());
    EXPECT_EQ(pasted, (std::vector<std::string>{"one", "two"}));
    // The first restore's time passes: it no longer applies.
    main.advanceBy(TextInsertion::kRestoreDelay - 1ms);
    // With a gap of 100 ms, 499 ms have passed since the first paste, so its restore at 400 ms
    // would have fired, while the second paste's restore is still at least 1 ms away.
    EXPECT_EQ(pasteboard->text(), "two");
    main.advanceBy(TextInsertion::kUnconfirmedRestoreDelay);
    // By now the second paste's restore has run, whether or not that paste was seen to land. It
    // must bring back the user's items and not "one", which was on the clipboard when the second
    // paste began.
    EXPECT_EQ(pasteboard->items, previous);
  }
}

TEST_F(TextInsertionTest, ACopyAfterAPasteKeepsTheCopiedTextOnTheClipboard) {
  pasteboard->items = previous;
  probe->settable = false;
  pasteLandsAfterChecks(0);
  ASSERT_EQ(insertion->insert("one", true), InsertionOutcome::pasted());
  // The closed gate turns the second insertion into a copy. The restore still pending from the
  // first paste must lapse, or it would replace the text the user is about to paste.
  EXPECT_EQ(insertion->insert("two", true, [] { return false; }), InsertionOutcome::copied());
  main.advanceBy(TextInsertion::kUnconfirmedRestoreDelay);
  EXPECT_EQ(pasteboard->text(), "two");
}

// A text that follows a word or a sentence in the field is set off by one space; where the
// field's text cannot be read it goes in as it is.
TEST_F(TextInsertionTest, AfterAWordOrSentenceTheTextBeginsWithASpace) {
  struct Case {
    // No value stands for a field whose text cannot be read, an empty string for a field with
    // nothing before the caret. Neither gets a space.
    std::optional<std::string> before;
    bool settable;
    std::string expected;
  };
  for (const Case& c :
       {Case{"brown fox", true, " the end"}, Case{"Done.", false, " the end"},
        Case{"fox ", true, "the end"}, Case{"", true, "the end"},
        Case{std::nullopt, true, "the end"}, Case{std::nullopt, false, "the end"}}) {
    SCOPED_TRACE(c.before.value_or("(unreadable)"));
    probe = std::make_shared<FakeFocusProbe>();
    probe->beforeCaret = c.before;
    probe->settable = c.settable;
    // The write changes the fingerprint, so it is seen to land and no paste follows, which keeps
    // the two routes apart.
    probe->onSet = [this] { probe->fingerprints = {"1:1:0"}; };
    pasteboard = std::make_shared<FakePasteboard>();
    keys = std::make_shared<FakeKeySynth>();
    std::string pasted;
    keys->onPaste = [&] {
      pasted = pasteboard->text().value_or("");
      probe->fingerprints = {"9:9:0"};
    };
    insertion = std::make_unique<TextInsertion>(
        TextInsertion::Services{probe, pasteboard, keys, &main, [](dispatch::Duration) {}});
    const auto outcome = insertion->insert("the end", true);
    if (c.settable) {
      EXPECT_EQ(outcome, InsertionOutcome::inserted());
      EXPECT_EQ(probe->written, std::vector<std::string>{c.expected});
    } else {
      EXPECT_EQ(outcome, InsertionOutcome::pasted());
      EXPECT_EQ(pasted, c.expected);
    }
  }
}

TEST_F(TextInsertionTest, APreviouslyEmptyClipboardIsEmptyAgain) {
  probe->settable = false;
  pasteLandsAfterChecks(2);
  EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::pasted());
  main.advanceBy(400ms);
  EXPECT_TRUE(pasteboard->items.empty());
}

// Whatever the route, a dictation is typed (the clipboard ends as it was) or copied (nothing
// typed, the text stays on the clipboard), never both.
TEST_F(TextInsertionTest, EveryRouteEitherTypesOrCopiesNeverBoth) {
  struct Case {
    const char* name;
    std::function<void(TextInsertionTest&)> setUp;
    InsertionOutcome outcome;
    int pastes;
  };
  const auto notSettable = [](TextInsertionTest& t) { t.probe->settable = false; };
  for (const Case& c : {
           Case{"clipboard-only insertion",
                [](TextInsertionTest& t) { t.insertion->setPasteAllowed(false); },
                InsertionOutcome::copied(), 0},
           Case{"direct write seen to land",
                [](TextInsertionTest& t) {
                  t.probe->fingerprints = {"4:4:0", "9:9:0"};
                },
                InsertionOutcome::inserted(), 0},
           Case{"paste seen to land",
                [notSettable](TextInsertionTest& t) {
                  notSettable(t);
                  t.pasteLandsAfterChecks(1);
                },
                InsertionOutcome::pasted(), 1},
           Case{"no focused element: the paste is posted unseen",
                [](TextInsertionTest& t) { t.probe->hasFocus = false; }, InsertionOutcome::pasted(),
                1},
           Case{"no fingerprint to compare with",
                [notSettable](TextInsertionTest& t) {
                  notSettable(t);
                  // Without a reading from before the paste there is nothing to compare with, so
                  // its landing cannot be confirmed; the outcome is still a paste.
                  t.probe->fingerprints.clear();
                },
                InsertionOutcome::pasted(), 1},
           Case{"a field that never changes",
                [notSettable](TextInsertionTest& t) {
                  notSettable(t);
                  t.probe->fingerprints = {"4:4:0"};
                },
                InsertionOutcome::pasted(), 1},
           Case{"the paste cannot be posted",
                [notSettable](TextInsertionTest& t) {
                  notSettable(t);
                  t.keys->pasteSucceeds = false;
                },
                InsertionOutcome::copied(), 0},
       }) {
    SCOPED_TRACE(c.name);
    probe = std::make_shared<FakeFocusProbe>();
    keys = std::make_shared<FakeKeySynth>();
    pasteboard = std::make_shared<FakePasteboard>();
    pasteboard->items = previous;
    insertion = std::make_unique<TextInsertion>(
        TextInsertion::Services{probe, pasteboard, keys, &main, [](dispatch::Duration) {}});
    // Runs after the insertion is rebuilt, because the clipboard-only case changes a setting of
    // the insertion itself.
    c.setUp(*this);
    // As the session inserts: paste allowed unless clipboard-only insertion is chosen.
    EXPECT_EQ(insertion->insert("hello"), c.outcome);
    EXPECT_EQ(keys->pastes, c.pastes);
    main.advanceBy(TextInsertion::kUnconfirmedRestoreDelay);
    const bool typed = c.outcome.kind == InsertionOutcome::Kind::inserted ||
                       c.outcome.kind == InsertionOutcome::Kind::pasted;
    if (typed) {
      EXPECT_EQ(pasteboard->items, previous) << "typed: the clipboard is the user's again";
    } else {
      EXPECT_TRUE(probe->written.empty());
      EXPECT_EQ(pasteboard->text(), "hello") << "copied: the text waits on the clipboard";
    }
    // The restore has run or there was none; a leftover task could still change the clipboard
    // later.
    EXPECT_EQ(main.delayedCount(), 0u);
  }
}

// The paste key makes the application read the clipboard, so it may be posted only once the text
// is there. Posted after a refused write, it would insert the user's old content.
TEST_F(TextInsertionTest, ARefusedClipboardFailsBeforeAnyKey) {
  probe->settable = false;
  pasteboard->refuseWrites = true;
  EXPECT_EQ(insertion->insert("hello", true), InsertionOutcome::failed("clipboard-write-failed"));
  EXPECT_TRUE(keys->log.empty());
}

// Counts from 1 to 4000 are accepted. Outside that range nothing is deleted: 0, -1 and 4001 return
// false with no delete posted.
TEST_F(TextInsertionTest, ReplaceBackwardsDeletesThenInserts) {
  struct Case {
    int count;
    bool expected;
    int deletes;
  };
  for (const Case& c : {Case{0, false, 0}, Case{-1, false, 0}, Case{4001, false, 0},
                        Case{1, true, 1}, Case{4000, true, 4000}}) {
    SCOPED_TRACE(c.count);
    keys = std::make_shared<FakeKeySynth>();
    insertion = std::make_unique<TextInsertion>(
        TextInsertion::Services{probe, pasteboard, keys, &main, [](dispatch::Duration) {}});
    EXPECT_EQ(insertion->replaceBackwards(c.count, ""), c.expected);
    EXPECT_EQ(keys->deletes, c.deletes);
  }
  // Three deletes and an empty text: a pure deletion, done once the deletes are posted.
  keys = std::make_shared<FakeKeySynth>();
  insertion = std::make_unique<TextInsertion>(
      TextInsertion::Services{probe, pasteboard, keys, &main, [](dispatch::Duration) {}});
  EXPECT_TRUE(insertion->replaceBackwards(3, ""));
  EXPECT_EQ(keys->log, std::vector<std::string>{"delete 3"});
  EXPECT_EQ(pasteboard->count, 0);

  // Deletes, then the text the ordinary way.
  probe->fingerprints = {"4:4:0", "7:7:0"};
  EXPECT_TRUE(insertion->replaceBackwards(2, "abc"));
  EXPECT_EQ(probe->written, std::vector<std::string>{"abc"});

  // The checks below share these fakes, so a switch is set back before a check that needs it
  // otherwise. Deletes that could not be posted end the replacement with false.
  keys->deleteSucceeds = false;
  EXPECT_FALSE(insertion->replaceBackwards(2, "abc"));
  keys->deleteSucceeds = true;
  // Neither route is open now: the field takes no direct write and the clipboard refuses the text.
  probe->settable = false;
  pasteboard->refuseWrites = true;
  EXPECT_FALSE(insertion->replaceBackwards(2, "abc"));  // the insertion failed
  insertion->setPasteAllowed(false);
  pasteboard->refuseWrites = false;
  EXPECT_TRUE(insertion->replaceBackwards(2, "abc"));  // copied counts as done
}

}  // namespace
}  // namespace quendrile::desktop
