// The doubles behave as the services' contracts say, so tests built on them mean something.
#include "platform/services/fake/fake_services.h"

#include <gtest/gtest.h>

namespace quendrile::platform::fake {
namespace {

// Walks one inserter through its states in order. The flag set by setPasteAllowed persists from
// step to step, and the list of calls and the delete count build up, so the later expectations
// depend on the earlier steps.
TEST(FakeTextInserter, FollowsTheInsertionContract) {
  FakeTextInserter inserter;
  EXPECT_EQ(inserter.insert("hello"), InsertionOutcome::inserted());
  inserter.setPasteAllowed(false);
  EXPECT_EQ(inserter.insert("clip"), InsertionOutcome::copied());
  // Empty text counts as inserted even in clipboard-only mode, where other text would come back as
  // copied.
  EXPECT_EQ(inserter.insert(""), InsertionOutcome::inserted()) << "nothing to insert";
  // A queued outcome replaces the one the flags would give for the next insertion.
  inserter.queueOutcome(InsertionOutcome::failed(std::string(kClipboardWriteFailed)));
  EXPECT_EQ(inserter.insert("x", true).reason, "clipboard-write-failed");
  // The second field is the flag the call worked with: taken from pasteAllowed for the short form,
  // and the explicit true for the last call although pasting is off. The empty text is recorded
  // too.
  EXPECT_EQ(inserter.insertCalls(),
            (std::vector<FakeTextInserter::InsertCall>{
                {"hello", true}, {"clip", false}, {"", false}, {"x", true}}));

  inserter.setPasteAllowed(true);
  EXPECT_FALSE(inserter.replaceBackwards(0, "a"));
  // The limit itself is still accepted, as the call with exactly kMaxBackwardsDelete below shows;
  // one more is refused.
  EXPECT_FALSE(inserter.replaceBackwards(kMaxBackwardsDelete + 1, "a"));
  EXPECT_EQ(inserter.deletesPosted(), 0) << "refused counts post nothing";
  // An empty replacement is a plain deletion and succeeds, because inserting nothing counts as
  // inserted.
  EXPECT_TRUE(inserter.replaceBackwards(3, ""));
  EXPECT_TRUE(inserter.replaceBackwards(kMaxBackwardsDelete, "b"));
  // The count adds up over the accepted calls: 3 + 4000 = 4003.
  EXPECT_EQ(inserter.deletesPosted(), 3 + kMaxBackwardsDelete);
  inserter.queueOutcome(InsertionOutcome::failed("clipboard-write-failed"));
  EXPECT_FALSE(inserter.replaceBackwards(1, "c")) << "a failed insertion fails the replacement";
}

TEST(FakeTextInserter, OutcomeWords) {
  EXPECT_EQ(names::of(InsertionOutcome::Kind::inserted), "inserted");
  EXPECT_EQ(names::of(InsertionOutcome::Kind::pasted), "pasted");
  EXPECT_EQ(names::of(InsertionOutcome::Kind::copied), "copied");
  EXPECT_EQ(names::of(InsertionOutcome::Kind::failed), "failed");
  // Two failures with different reasons are unequal, so comparing outcomes also compares the
  // reason codes.
  EXPECT_NE(InsertionOutcome::failed("a"), InsertionOutcome::failed("b"));
}

// Only the undecided status leads to a prompt. In the decided rows promptAnswer is the opposite of
// the expected result, so an answer wrongly taken from the prompt would show.
TEST(FakePermissions, MicrophoneRequestPromptsOnlyWhenUndecided) {
  struct Case {
    MicrophoneAuthorization status;
    bool promptAnswer;
    bool granted;
    int prompts;
    MicrophoneAuthorization after;
  };
  using M = MicrophoneAuthorization;
  for (const Case& c : {Case{M::authorized, false, true, 0, M::authorized},
                        Case{M::denied, true, false, 0, M::denied},
                        Case{M::restricted, true, false, 0, M::restricted},
                        Case{M::notDetermined, true, true, 1, M::authorized},
                        Case{M::notDetermined, false, false, 1, M::denied}}) {
    FakePermissions permissions;
    permissions.setMicrophone(c.status);
    permissions.setPromptAnswer(c.promptAnswer);
    // Stays empty until the callback runs, which tells a callback that never came from one that
    // said false.
    std::optional<bool> answer;
    permissions.requestMicrophone([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, c.granted) << static_cast<int>(c.status);
    EXPECT_EQ(permissions.microphonePrompts(), c.prompts);
    // Has to come before the call to microphone() below, which itself counts as a read.
    EXPECT_EQ(permissions.microphoneReads(), 0) << "a request is not a status read";
    EXPECT_EQ(permissions.microphone(), c.after);
    EXPECT_EQ(permissions.microphoneReads(), 1);
  }
}

TEST(FakePermissions, HeldPromptAnswersLater) {
  FakePermissions permissions;
  permissions.setMicrophone(MicrophoneAuthorization::notDetermined);
  // Held requests leave the callback waiting until answerPendingRequests is called, which returns
  // how many it answered.
  permissions.holdPrompts(true);
  std::optional<bool> answer;
  permissions.requestMicrophone([&](bool granted) { answer = granted; });
  // Tests for an empty optional, that is for no answer yet, and not for a refusal.
  EXPECT_FALSE(answer);
  EXPECT_EQ(permissions.answerPendingRequests(), 1);
  EXPECT_EQ(answer, true);
  EXPECT_EQ(permissions.microphone(), MicrophoneAuthorization::authorized);
  // The request answered above has left the queue, so a second round finds nothing to answer.
  EXPECT_EQ(permissions.answerPendingRequests(), 0);
}

TEST(Permissions, CaseNamesAndSettingsAddresses) {
  EXPECT_EQ(names::of(AccessibilityState::grantedButNotWorking), "grantedButNotWorking");
  EXPECT_EQ(names::of(InputMonitoringState::notDetermined), "notDetermined");
  EXPECT_EQ(settingsAddress(SettingsPane::inputMonitoring),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
  EXPECT_EQ(settingsAddress(SettingsPane::keyboard),
            "x-apple.systempreferences:com.apple.Keyboard-Settings.extension");
  // Pins the number and not just the name, so inserting or reordering enumerators shows up here.
  EXPECT_EQ(static_cast<int>(MicrophoneAuthorization::authorized), 3);
}

// Each call to frontmost takes the next name of the sequence, and the last one repeats: a, b, b.
TEST(FakeFrontApp, SequenceThenLastStays) {
  FakeFrontApp front;
  EXPECT_EQ(front.frontmost(), "");
  front.setFrontmostSequence({"a", "b"});
  front.setName("a", "App A");
  EXPECT_EQ(front.frontmost(), "a");
  EXPECT_EQ(front.frontmost(), "b");
  EXPECT_EQ(front.frontmost(), "b");
  EXPECT_EQ(front.displayName("a"), "App A");
  EXPECT_EQ(front.displayName("b"), "b");
  // Four calls, because the one made before the sequence was set counts as well.
  EXPECT_EQ(front.frontmostCalls(), 4);
}

}  // namespace
}  // namespace quendrile::platform::fake
