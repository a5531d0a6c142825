// The menu and panel actions on the last dictation, on the fake clock of the main queue.
#include "Quendrile/app/tests/bridge_fixture.h"

namespace quendrile::app {
namespace {

using channel::Value;
using platform::InsertionOutcome;

// The paste and notice hooks write into one shared list, each entry prefixed with its hook, so a
// test can check which feedback came and in what order. The clock is moved by hand, so a delay can
// be checked to the millisecond.
class LastDictationActions : public testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    setDesktopHook(&DesktopHooks::pasteFeedback,
                   [this](const std::string& word) { shown.push_back("paste " + word); });
    setDesktopHook(&DesktopHooks::noticeFeedback,
                   [this](const std::string& word) { shown.push_back("notice " + word); });
  }
  // Moves the fake clock forward and then pumps, so work that came due during the step has run
  // before the caller checks anything. No real time passes, and the steps add up: 0.199 followed
  // by 0.001 lands on the 0.2 s mark.
  void wait(double seconds) {
    main.advanceBy(dispatch::seconds(seconds));
    pump();
  }
  // The interface answers `correction` with this reply and records the pair it was sent.
  void answerCorrections(channel::Reply reply) {
    // The lambda keeps its own copy of the reply, because the parameter is gone when the bridge
    // calls. It gives the same answer to whatever method is called, not just to a correction.
    interfaceAnswer = [reply](const channel::MethodCall&) { return reply; };
  }
  // Drains the main queue first, so a call that is posted but not yet delivered is counted. The
  // list holds what has arrived since the events were last cleared, in order of arrival.
  std::vector<channel::MethodCall> corrections() {
    main.runUntilIdle();
    std::vector<channel::MethodCall> found;
    for (const auto& event : events) {
      if (event.method == "correction") found.push_back(event);
    }
    return found;
  }

  std::vector<std::string> shown;
};

TEST_F(LastDictationActions, PasteLastPutsTheTextOnTheClipboardAndInsertsItAfterAPause) {
  struct Case {
    std::optional<InsertionOutcome> outcome;
    bool pasteAllowed;
    std::string word;
  };
  // The copied case has no queued outcome: pasting is not allowed there, so the text is left on
  // the clipboard and the inserter is still called, with false as its second argument.
  const Case cases[] = {
      {InsertionOutcome::inserted(), true, "inserted"},
      {InsertionOutcome::pasted(), true, "pasted"},
      {std::nullopt, false, "copied"},
      {InsertionOutcome::failed("clipboard-write-failed"), true, "failed"},
  };
  bridge->setLastTranscription("hello again");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    shown.clear();
    // Overwrites the clipboard in each round. Otherwise the text left by the round before would
    // satisfy the clipboard check without a new write.
    pasteboard->externalWrite("something else");
    inserter->setPasteAllowed(c.pasteAllowed);
    if (c.outcome) inserter->queueOutcome(*c.outcome);
    // The inserter's call list grows over the cases, so the checks compare with the count before
    // the action and not with a fixed number.
    const auto before = inserter->insertCalls().size();
    bridge->pasteLastTranscription();
    EXPECT_EQ(pasteboard->text(), "hello again");
    // The clipboard is filled at once, but the insertion waits 0.2 s. One millisecond short of
    // that there must be no new call, and the last millisecond must bring exactly one.
    wait(0.199);
    EXPECT_EQ(inserter->insertCalls().size(), before);
    wait(0.001);
    ASSERT_EQ(inserter->insertCalls().size(), before + 1);
    EXPECT_EQ(inserter->insertCalls().back(),
              (platform::fake::FakeTextInserter::InsertCall{"hello again", c.pasteAllowed}));
    EXPECT_EQ(shown, (std::vector<std::string>{"paste " + c.word}));
  }
}

TEST_F(LastDictationActions, NothingToPasteDoesNothing) {
  // A missing text and an empty one have to behave alike: no clipboard write, no insertion and no
  // feedback, even after a wait five times as long as the pause.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    bridge->setLastTranscription(text);
    pasteboard->externalWrite("kept");
    bridge->pasteLastTranscription();
    wait(1);
    EXPECT_EQ(pasteboard->text(), "kept");
    EXPECT_TRUE(inserter->insertCalls().empty());
    EXPECT_TRUE(shown.empty());
  }
}

TEST_F(LastDictationActions, PasteAfterTheBridgeIsGoneDoesNothing) {
  bridge->setLastTranscription("hello");
  bridge->pasteLastTranscription();
  // The bridge goes while the paste is still pending in its 0.2 s pause. The wait then passes the
  // due time, so a delayed call that ignored the bridge's end would show up as an insertion.
  bridge.reset();
  wait(1);
  EXPECT_TRUE(inserter->insertCalls().empty());
}

TEST_F(LastDictationActions, UndoFromTheMenuRevertsTheCleanUpAfterAPause) {
  bridge->undoPolishFromMenu();
  wait(1);
  EXPECT_TRUE(shown.empty()) << "no session: nothing";

  createModelFile();
  activate(full());
  // Dropping three characters stands in for the clean-up: "um hello" is inserted as "hello". The
  // undo must therefore replace the last 5 characters, the length of the cleaned text, with the 8
  // characters of the raw one.
  cleaner->setTransform([](const std::string& text) { return text.substr(3); });
  finishDictation("um hello");
  ASSERT_EQ(bridge->session->state().word(), "finished");
  bridge->undoPolishFromMenu();
  wait(0.199);
  EXPECT_TRUE(inserter->replaceCalls().empty());
  wait(0.001);
  EXPECT_EQ(inserter->replaceCalls(),
            (std::vector<platform::fake::FakeTextInserter::ReplaceCall>{{5, "um hello"}}));
  EXPECT_EQ(shown, (std::vector<std::string>{"notice cleanup_undone"}));

  // Nothing left to undo: silently nothing.
  bridge->undoPolishFromMenu();
  wait(0.2);
  // Still the one notice from the first undo. The undo is used up, and a second request adds
  // neither a replacement notice nor an error.
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(LastDictationActions, TextForCorrectionPrefersTheLastInsertion) {
  EXPECT_EQ(bridge->textForCorrection(), std::nullopt);
  bridge->setLastTranscription("from the menu");
  EXPECT_EQ(bridge->textForCorrection(), "from the menu");
  createModelFile();
  activate(full());
  EXPECT_EQ(bridge->textForCorrection(), "from the menu") << "a session without an insertion";
  finishDictation("inserted text");
  EXPECT_EQ(bridge->textForCorrection(), "inserted text");
}

TEST_F(LastDictationActions, ACorrectionWithNothingChangedDoesNothing) {
  bridge->setLastTranscription("same");
  pasteboard->externalWrite("kept");
  // An empty corrected text counts as no change, so clearing the field cannot delete the
  // dictation. The 3 s wait covers both the 0.2 s pause and the later clipboard message.
  bridge->applyCorrection("same", "");
  bridge->applyCorrection("same", "same");
  wait(3);
  EXPECT_TRUE(corrections().empty());
  EXPECT_EQ(pasteboard->text(), "kept");
  EXPECT_EQ(bridge->lastTranscription(), "same");
  EXPECT_TRUE(shown.empty());
}

TEST_F(LastDictationActions, ACorrectionReplacedInPlaceShowsOnlyTheLearnedWord) {
  createModelFile();
  activate(full());
  finishDictation("their car");
  // Two learned words still give a single notice, as the list checked at the end shows.
  answerCorrections(Value(2));
  pasteboard->externalWrite("kept");
  bridge->applyCorrection("their car", "there car");
  // The stored text changes at once, ahead of the pause, while the event to the interface and the
  // replacement in the other application come at 0.2 s.
  EXPECT_EQ(bridge->lastTranscription(), "there car");
  wait(0.199);
  EXPECT_TRUE(corrections().empty());
  wait(0.001);
  ASSERT_EQ(corrections().size(), 1u);
  EXPECT_EQ(corrections()[0].arguments,
            Value::map({{"before", "their car"}, {"after", "there car"}}));
  // The 9 is the length of "their car", the text being replaced; that the new text also has 9
  // characters is a coincidence.
  EXPECT_EQ(inserter->replaceCalls(),
            (std::vector<platform::fake::FakeTextInserter::ReplaceCall>{{9, "there car"}}));
  // Waits well past the 1.6 s after which a clipboard message would follow a notice, so a late
  // "paste copied" would be caught.
  wait(5);
  EXPECT_EQ(shown, (std::vector<std::string>{"notice word_added"}));
  EXPECT_EQ(pasteboard->text(), "kept");
}

TEST_F(LastDictationActions, ACorrectionWhileOurOwnWindowHasTheFocusIsNotTypedIntoIt) {
  struct Case {
    bool ownFocus;
    bool replaced;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {true, false, {"paste copied"}},  // the corrected text waits on the clipboard
      {false, true, {}},                // the other application has the focus: replaced
  };
  createModelFile();
  activate(full());
  answerCorrections(Value(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ownFocus ? "own window focused" : "other window focused");
    shell->ownWindowHasFocus = [&] { return c.ownFocus; };
    finishDictation("their car");
    // The dictation just finished may have produced feedback of its own. Clearing here leaves only
    // what the correction causes.
    shown.clear();
    const std::size_t replacesBefore = inserter->replaceCalls().size();
    pasteboard->externalWrite("kept");
    bridge->applyCorrection("their car", "there car");
    wait(0.2);
    EXPECT_EQ(inserter->replaceCalls().size() - replacesBefore, c.replaced ? 1u : 0u);
    EXPECT_EQ(pasteboard->text(), c.replaced ? "kept" : "there car");
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(LastDictationActions, ACorrectionThatCannotReplaceWaitsOnTheClipboard) {
  struct Case {
    std::string name;
    channel::Reply reply;
    std::vector<std::string> atOnce;
    std::vector<std::string> later;  // 1.6 s after the reply
  };
  // Only an integer above zero counts as learned. When a word was learned its notice comes first
  // and the clipboard message follows 1.6 s later, so that one does not cover the other; with
  // nothing learned the clipboard message comes at once.
  const Case cases[] = {
      {"none learned", Value(0), {"paste copied"}, {"paste copied"}},
      {"one learned", Value(1), {"notice word_added"}, {"notice word_added", "paste copied"}},
      {"a double is not an integer", Value(1.0), {"paste copied"}, {"paste copied"}},
      {"an error counts as none",
       channel::Reply::error("learn_failed"),
       {"paste copied"},
       {"paste copied"}},
      {"no handler counts as none",
       channel::Reply::notImplemented(),
       {"paste copied"},
       {"paste copied"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    events.clear();
    answerCorrections(c.reply);
    bridge->setLastTranscription("teh cat");
    bridge->applyCorrection("teh cat", "the cat");  // no session: nothing to replace
    wait(0.2);
    EXPECT_EQ(pasteboard->text(), "the cat");
    EXPECT_EQ(corrections().size(), 1u);
    EXPECT_EQ(shown, c.atOnce);
    // Together with the next millisecond this makes exactly 1.6 s from the reply. Before it the
    // list must be unchanged, also in the cases whose message was shown at once and must not come
    // twice.
    wait(1.599);
    EXPECT_EQ(shown, c.atOnce);
    wait(0.001);
    EXPECT_EQ(shown, c.later);
  }
}

TEST_F(LastDictationActions, MenuPicksAreReportedUnchanged) {
  bridge->userPickedLanguage("ko");
  bridge->userPickedProcessing("polish");
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"pickLanguage", "pickProcessing"}));
  EXPECT_EQ(events[0].arguments, Value::map({{"language", "ko"}}));
  EXPECT_EQ(events[1].arguments, Value::map({{"mode", "polish"}}));
  // The picks were "ko" and "polish", yet the bridge's own settings keep their values. A pick is
  // sent on as an event and does not take effect by itself.
  EXPECT_EQ(bridge->settings().language, "en");
  EXPECT_EQ(bridge->settings().processing, ProcessingMode::exact_clean);
}

}  // namespace
}  // namespace quendrile::app
