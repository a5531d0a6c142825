// Undo of the last insertion: the guard rule, the plans, grapheme counting, and the
// session's polish, clean-up and correction replacements.
#include "Quendrile/dictation/session/tests/session_fixture.h"
#include "Quendrile/dictation/session/undo_plans.h"

namespace quendrile::dictation::testing {
namespace {

using namespace std::chrono_literals;

// Instant is a plain duration of clock uptime, so these values are points on the session's clock,
// not dates.
Instant at(std::chrono::nanoseconds value) { return value; }

struct GuardCase {
  const char* name;
  Instant now;
  std::string front;
  std::string app;
  InsertionOutcome outcome;
  bool pass;
};

// Apart from the row with two empty identifiers, each refused row departs from an accepted one in
// a single respect, so the name printed on a failure points at the broken rule. The empty row
// shows that equal identifiers are not enough: an unknown application matches nothing, itself
// included.
TEST(InsertionGuardsTest, SameKnownApplicationWithinTheWindowAfterATextReachedIt) {
  const Instant t0 = at(1000s);
  const std::vector<GuardCase> cases = {
      {"at once", t0, "app", "app", InsertionOutcome::inserted(), true},
      {"120 s exactly", t0 + 120s, "app", "app", InsertionOutcome::inserted(), true},
      {"120.001 s", t0 + 120s + 1ms, "app", "app", InsertionOutcome::inserted(), false},
      {"pasted", t0 + 5s, "app", "app", InsertionOutcome::pasted(), true},
      {"copied", t0 + 5s, "app", "app", InsertionOutcome::copied(), false},
      {"failed", t0 + 5s, "app", "app", InsertionOutcome::failed("clipboard-write-failed"), false},
      {"other application", t0 + 5s, "other", "app", InsertionOutcome::inserted(), false},
      {"unknown application", t0 + 5s, "", "", InsertionOutcome::inserted(), false},
      {"clock set back", t0 - 1ns, "app", "app", InsertionOutcome::inserted(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertionGuards::pass(c.now, t0, c.front, c.app, c.outcome), c.pass) << c.name;
  }
}

// The expected numbers are grapheme clusters, not bytes or code points: both spellings of the
// accented word give 4 although they take 5 and 6 bytes, and CR LF counts as one, so "a\r\nb"
// gives 3. A count too high would delete text that stood before the insertion.
TEST(GraphemeCountTest, CountsUserPerceivedCharacters) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},
      {"hello", 5},
      {"caf\u00e9", 4},
      {"cafe\u0301", 4},                                  // combining accent
      {"\U0001F44D\U0001F3FD", 1},                        // thumbs up with a skin tone
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // family joined by ZWJ
      {"\U0001F1F0\U0001F1F7", 1},                        // a flag
      {"\u2615\uFE0F", 1},                                // emoji presentation selector
      {"\ud55c\uad6d\uc5b4", 3},                          // Hangul syllables
      {"\u1100\u1161\u11A8", 1},                          // one syllable from jamo
      {"a\r\nb", 3},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(graphemeCount(text), count) << text;
}

TEST(UndoPlansTest, PolishPlanRestoresTheLocalText) {
  const PolishEdit edit{"Hello there", "Hello there!", at(10s), "app",
                        InsertionOutcome::inserted()};
  // Ten seconds after the insertion the guards pass; "Hello there!" has 12 characters to delete
  // before the local text is typed.
  EXPECT_EQ(undoPlan(edit, at(20s), "app"), (UndoPlan{12, "Hello there"}));
  EXPECT_FALSE(undoPlan(edit, at(20s), "other"));
  // 131 s is 121 s after the insertion at 10 s, one second beyond the window.
  EXPECT_FALSE(undoPlan(edit, at(131s), "app"));

  PolishEdit same = edit;
  same.polished = same.local;
  EXPECT_FALSE(undoPlan(same, at(20s), "app")) << "nothing to take back";
  PolishEdit empty = edit;
  // With no polished text there is nothing to delete, so no plan is made even though a local text
  // exists.
  empty.polished.clear();
  EXPECT_FALSE(undoPlan(empty, at(20s), "app"));
}

TEST(UndoPlansTest, ScratchPlanDeletesTheWholeText) {
  const InsertionRecord record{"Done 👍🏽", at(10s), "app", InsertionOutcome::pasted()};
  // Four letters, a space and the thumb with its skin tone make 6. The time equals the insertion's
  // own, so an age of zero passes.
  EXPECT_EQ(scratchPlan(record, at(10s), "app"), (UndoPlan{6, ""}));
  InsertionRecord empty = record;
  empty.text.clear();
  EXPECT_FALSE(scratchPlan(empty, at(10s), "app"));
  InsertionRecord copied = record;
  copied.outcome = InsertionOutcome::copied();
  EXPECT_FALSE(scratchPlan(copied, at(10s), "app"));
}

class UndoTest : public SessionFixture {
 protected:
  // Holds each plan handed to the recorder, including those it answers with false, so an empty
  // list proves that a request was refused before any replacement was tried.
  std::vector<UndoPlan> plans;
  bool replaceAnswer = true;
  // Takes the place of the inserter's replacement, so plans made through it do not appear in
  // inserter->replaceCalls(). It reads replaceAnswer when called, which lets a test change the
  // answer at any time. It captures the fixture and must not outlive it.
  DictationSession::ReplaceFunction recorder() {
    return [this](const UndoPlan& plan) {
      plans.push_back(plan);
      return replaceAnswer;
    };
  }

  // A polished dictation: raw "um hello there" -> cleaned "Hello there" (11) -> polished
  // "Hello there!" (12).
  void dictatePolished(InsertionOutcome outcome = InsertionOutcome::inserted()) {
    recognizer->setAnswer("um hello there");
    cleaner->setTransform([](const std::string&) { return std::string("Hello there"); });
    session->updateHooks([&](auto& hooks) {
      hooks.polish = [](const std::string&, const std::string&) {
        return std::optional<std::string>("Hello there!");
      };
    });
    session->setProcessing(ProcessingMode::polish);
    dictate();
    // The expected outcome is only compared here, not arranged: a caller that passes something
    // other than inserted must queue it on the inserter first.
    ASSERT_EQ(session->state(), SessionState::finished("Hello there!", outcome));
  }
};

TEST_F(UndoTest, UndoPolishDeletesThePolishedTextAndTypesTheCleanedOne) {
  dictatePolished();
  EXPECT_TRUE(session->canUndoPolish());
  EXPECT_TRUE(session->undoPolish());  // the inserter's own replacement by default
  EXPECT_EQ(inserter->replaceCalls(),
            (std::vector<platform::fake::FakeTextInserter::ReplaceCall>{{12, "Hello there"}}));
  EXPECT_EQ(inserter->deletesPosted(), 12);
  // The record now describes what stands in the application, so a later step deletes the length of
  // the cleaned text and not of the polished one.
  EXPECT_EQ(session->lastInsertion()->text, "Hello there");
  // The edit is used up by its undo, which is why the second undoPolish below answers false.
  EXPECT_FALSE(session->lastEdit().has_value());
  EXPECT_FALSE(session->canUndoPolish());
  EXPECT_FALSE(session->undoPolish());
}

TEST_F(UndoTest, CleanupIsUndoneInTwoStepsWithinTheWindow) {
  dictatePolished();
  const Instant inserted = now();
  EXPECT_TRUE(session->canUndoCleanup()) << "reports the polish step first";

  EXPECT_TRUE(session->undoCleanup(inserted + 60s, recorder()));
  EXPECT_EQ(plans.back(), (UndoPlan{12, "Hello there"}));
  EXPECT_TRUE(session->lastCleanup().has_value());
  EXPECT_TRUE(session->canUndoCleanup(inserted + 60s)) << "now the clean-up step";

  // Only 60.001 s have passed since the polish step was undone, but 120.001 s since the insertion:
  // taking back one step does not restart the window.
  EXPECT_FALSE(session->undoCleanup(inserted + 120s + 1ms, recorder()))
      << "the window counts from the insertion itself";
  EXPECT_TRUE(session->undoCleanup(inserted + 120s, recorder()));
  // The clean-up step deletes the 11 characters of "Hello there", which the first step left in
  // place, and types the raw utterance.
  EXPECT_EQ(plans.back(), (UndoPlan{11, "um hello there"}));
  EXPECT_EQ(session->lastInsertion()->text, "um hello there");
  EXPECT_EQ(session->lastInsertion()->at, inserted);
  // One second after the insertion is well inside the window, so this refusal comes from the
  // used-up history and not from the time.
  EXPECT_FALSE(session->canUndoCleanup(inserted + 1s));
  EXPECT_FALSE(session->undoCleanup(inserted + 1s, recorder()));
  // The refused calls, one too late and one with no step left, never reached the replace function.
  EXPECT_EQ(plans.size(), 2u);
}

TEST_F(UndoTest, TheWindowIsOneHundredTwentySecondsInclusive) {
  recognizer->setAnswer("um hello");
  cleaner->setTransform([](const std::string&) { return std::string("Hello."); });
  dictate();
  main.advanceBy(120s);
  EXPECT_TRUE(session->canUndoCleanup());
  main.advanceBy(1ms);
  EXPECT_FALSE(session->canUndoCleanup());
  // Without an explicit time the session's own clock decides, and that clock has just been moved
  // past the window.
  EXPECT_FALSE(session->undoCleanup(std::nullopt, recorder()));
  EXPECT_FALSE(session->replaceLastInsertion("Hi.", std::nullopt, recorder()));
  EXPECT_TRUE(plans.empty());
  EXPECT_TRUE(session->lastCleanup().has_value()) << "time alone never clears a record";
}

TEST_F(UndoTest, OnlyInTheApplicationThatReceivedTheText) {
  dictatePolished();
  frontApp = "com.example.chat";
  EXPECT_FALSE(session->canUndoPolish());
  EXPECT_FALSE(session->undoPolish(std::nullopt, recorder()));
  EXPECT_TRUE(plans.empty());
  // The refusal in the other application left the edit in place, so returning to the first one
  // makes the undo possible again.
  frontApp = "com.example.editor";
  EXPECT_TRUE(session->undoPolish(std::nullopt, recorder()));
}

TEST_F(UndoTest, ACopiedInsertionIsNeverUndone) {
  // Must be queued before the dictation, which takes its outcome from the inserter.
  inserter->queueOutcome(InsertionOutcome::copied());
  dictatePolished(InsertionOutcome::copied());
  ASSERT_EQ(session->lastInsertion()->outcome, InsertionOutcome::copied());
  EXPECT_FALSE(session->canUndoPolish());
  EXPECT_FALSE(session->canUndoCleanup());
  EXPECT_FALSE(session->undoCleanup(std::nullopt, recorder()));
  EXPECT_FALSE(session->replaceLastInsertion("Corrected", std::nullopt, recorder()));
  EXPECT_TRUE(plans.empty());

  std::vector<CommandRequest> requests;
  session->updateHooks([&](auto& hooks) {
    // Answers scratchThat whatever the request says, so the refusal below has to come from the
    // session's own check and not from the classifier.
    hooks.classifyCommand = [&](const CommandRequest& request) {
      requests.push_back(request);
      return CommandRoute::run(SpokenCommand::scratchThat);
    };
  });
  session->acknowledge();
  recognizer->setAnswer("scratch that");
  dictate();
  EXPECT_EQ(session->state(), SessionState::commandRefused(CommandRefusal::nothingToUndo));
  EXPECT_FALSE(requests.back().hasUndoableInsertion);
  EXPECT_TRUE(inserter->replaceCalls().empty());
}

TEST_F(UndoTest, AFailedReplacementChangesNoRecord) {
  dictatePolished();
  const auto insertion = session->lastInsertion();
  const auto edit = session->lastEdit();
  const auto cleanup = session->lastCleanup();
  replaceAnswer = false;
  EXPECT_FALSE(session->undoPolish(std::nullopt, recorder()));
  EXPECT_FALSE(session->undoCleanup(std::nullopt, recorder()));
  EXPECT_FALSE(session->replaceLastInsertion("Other", std::nullopt, recorder()));
  // Three plans show that all three requests passed the guards and got as far as the replacement;
  // its false answer alone kept the records as they were.
  EXPECT_EQ(plans.size(), 3u);
  EXPECT_EQ(session->lastInsertion(), insertion);
  EXPECT_EQ(session->lastEdit(), edit);
  EXPECT_EQ(session->lastCleanup(), cleanup);
}

TEST_F(UndoTest, ACorrectionReplacesTheTextAndTheSpokenUndoDeletesIt) {
  dictatePolished();
  // An empty correction and one equal to the present text are both refused before a plan is made.
  EXPECT_FALSE(session->replaceLastInsertion("", std::nullopt, recorder()));
  EXPECT_FALSE(session->replaceLastInsertion("Hello there!", std::nullopt, recorder()));
  EXPECT_TRUE(plans.empty());

  EXPECT_TRUE(session->replaceLastInsertion("Hi 👋", std::nullopt, recorder()));
  EXPECT_EQ(plans.back(), (UndoPlan{12, "Hi 👋"}));
  // A correction drops both history steps: their stored texts no longer match what stands in the
  // application, so undoing them would delete the wrong length.
  EXPECT_FALSE(session->lastEdit().has_value());
  EXPECT_FALSE(session->lastCleanup().has_value());
  EXPECT_EQ(session->lastInsertion()->text, "Hi 👋");
  EXPECT_FALSE(session->canUndoCleanup());

  session->updateHooks([&](auto& hooks) {
    hooks.classifyCommand = [](const CommandRequest&) {
      return CommandRoute::run(SpokenCommand::scratchThat);
    };
  });
  session->acknowledge();
  recognizer->setAnswer("scratch that");
  // Leaves the polish mode that dictatePolished set. The spoken undo takes no recorder, so its
  // deletion shows up in the inserter's own calls.
  session->setProcessing(ProcessingMode::exact_clean);
  dictate();
  EXPECT_EQ(session->state(), SessionState::commandRan(SpokenCommand::scratchThat));
  // "Hi 👋" counts 4: two letters, a space and the hand.
  EXPECT_EQ(inserter->replaceCalls(),
            (std::vector<platform::fake::FakeTextInserter::ReplaceCall>{{4, ""}}))
      << "deletes the correction's length, the waving hand as one";
}

// A correction needs an earlier insertion as much as the undo steps do; it never inserts on its
// own.
TEST_F(UndoTest, NothingToUndoWithoutRecords) {
  EXPECT_FALSE(session->canUndoPolish());
  EXPECT_FALSE(session->canUndoCleanup());
  EXPECT_FALSE(session->undoPolish(std::nullopt, recorder()));
  EXPECT_FALSE(session->undoCleanup(std::nullopt, recorder()));
  EXPECT_FALSE(session->replaceLastInsertion("text", std::nullopt, recorder()));
  EXPECT_TRUE(plans.empty());
}

}  // namespace
}  // namespace quendrile::dictation::testing
