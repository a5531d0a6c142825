/*
 * Pins down two mappings: from a change of dictation state to the cue it earns, and from a cue to
 * the name of its sound. The first runs selectCue over a table of transitions, where the old state
 * is given as a word and the new one as a full SessionState, since a finished state also needs its
 * insertion outcome to choose a cue.
 */
#include "Quendrile/desktop/cues/feedback_cue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile::desktop {
namespace {

using dictation::Refusal;
using dictation::SessionState;
using platform::InsertionOutcome;

TEST(FeedbackCueTest, ChoosesTheCueOfAStateChange) {
  struct Case {
    std::string name;
    std::string previous;
    SessionState state;
    // Tells two changes from processing to idle apart: false expects the empty cue, true expects
    // silence.
    bool cancelled;
    // With false, a start of listening that would otherwise earn the started cue expects nothing.
    bool enabled;
    std::optional<FeedbackCue> expected;
  };
  const auto finished = [](InsertionOutcome outcome) {
    return SessionState::finished("text", std::move(outcome));
  };
  // Rows whose previous word already names the new state expect nothing, whatever the details:
  // finished after finished stays silent even with an inserted outcome. Inserted and pasted share
  // the success cue, while copied earns attention.
  const std::vector<Case> cases = {
      {"sound off", "idle", SessionState::listening(), false, false, std::nullopt},
      {"listening starts", "idle", SessionState::listening(), false, true, FeedbackCue::started},
      {"listening again", "listening", SessionState::listening(), false, true, std::nullopt},
      {"processing", "listening", SessionState::processing(), false, true, std::nullopt},
      {"inserted", "processing", finished(InsertionOutcome::inserted()), false, true,
       FeedbackCue::success},
      {"pasted", "processing", finished(InsertionOutcome::pasted()), false, true,
       FeedbackCue::success},
      {"copied", "processing", finished(InsertionOutcome::copied()), false, true,
       FeedbackCue::attention},
      {"insert failed", "processing", finished(InsertionOutcome::failed("x")), false, true,
       FeedbackCue::failure},
      {"late duplicate finished", "finished", finished(InsertionOutcome::inserted()), false, true,
       std::nullopt},
      {"refused", "idle", SessionState::refused(Refusal::secureField("password")), false, true,
       FeedbackCue::attention},
      {"refused again", "refused", SessionState::refused(Refusal::microphoneNotAuthorized()), false,
       true, std::nullopt},
      {"failed", "processing", SessionState::failed("boom"), false, true, FeedbackCue::failure},
      {"failed again", "failed", SessionState::failed("boom"), false, true, std::nullopt},
      {"nothing recognised", "processing", SessionState::idle(), false, true, FeedbackCue::empty},
      {"cancelled while processing", "processing", SessionState::idle(), true, true, std::nullopt},
      {"idle after a result", "finished", SessionState::idle(), false, true, std::nullopt},
      {"command ran", "processing", SessionState::commandRan(dictation::SpokenCommand::scratchThat),
       false, true, std::nullopt},
      {"command refused", "processing",
       SessionState::commandRefused(dictation::CommandRefusal::nothingToUndo), false, true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectCue(c.previous, c.state, c.cancelled, c.enabled), c.expected);
  }
}

// The names double as file stems: the chime's tests look for the built sound at this name plus
// .wav, so a rename must reach the files too.
TEST(FeedbackCueTest, EveryCueHasItsOwnSound) {
  EXPECT_EQ(soundName(FeedbackCue::started), "FeedbackStart");
  EXPECT_EQ(soundName(FeedbackCue::success), "FeedbackSuccess");
  EXPECT_EQ(soundName(FeedbackCue::attention), "FeedbackAttention");
  EXPECT_EQ(soundName(FeedbackCue::failure), "FeedbackFailure");
  EXPECT_EQ(soundName(FeedbackCue::empty), "FeedbackEmpty");
}

}  // namespace
}  // namespace quendrile::desktop
