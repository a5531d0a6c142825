/*
 * Picks a feedback cue from a change of session state and names its sound file. The state decides
 * the cue, and the previous state's word keeps a cue from repeating when the same state is
 * reported again.
 */
#include "Quendrile/desktop/cues/feedback_cue.h"

namespace quendrile::desktop {

using Kind = dictation::SessionState::Kind;
using OutcomeKind = platform::InsertionOutcome::Kind;

std::optional<FeedbackCue> selectCue(std::string_view previous,
                                     const dictation::SessionState& state, bool cancelled,
                                     bool enabled) {
  if (!enabled) return std::nullopt;
  switch (state.kind()) {
    case Kind::finished:
      // Only entering the state sounds: "processing" to finished gives a cue, "finished" to
      // finished none.
      if (previous == "finished") return std::nullopt;
      switch (state.finishedPayload().outcome.kind) {
        case OutcomeKind::inserted:
        case OutcomeKind::pasted:
          return FeedbackCue::success;
        case OutcomeKind::copied:
          return FeedbackCue::attention;
        case OutcomeKind::failed:
          return FeedbackCue::failure;
      }
      return std::nullopt;
    case Kind::refused:
      return previous == "refused" ? std::nullopt : std::optional(FeedbackCue::attention);
    case Kind::failed:
      return previous == "failed" ? std::nullopt : std::optional(FeedbackCue::failure);
    case Kind::idle:
      // Cancelling also leads back to idle, and must not sound like a dictation in which nothing
      // was recognised.
      if (cancelled) return std::nullopt;
      // Going from processing straight to idle, without finishing or failing, means there was no
      // result; idle after any other state is silent.
      return previous == "processing" ? std::optional(FeedbackCue::empty) : std::nullopt;
    case Kind::listening:
      return previous == "listening" ? std::nullopt : std::optional(FeedbackCue::started);
    // Listed by name instead of under a default, so the compiler can warn when a new kind is not
    // handled.
    case Kind::processing:
    case Kind::commandRan:
    case Kind::commandRefused:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string_view soundName(FeedbackCue cue) {
  switch (cue) {
    case FeedbackCue::started:
      return "FeedbackStart";
    case FeedbackCue::success:
      return "FeedbackSuccess";
    case FeedbackCue::attention:
      return "FeedbackAttention";
    case FeedbackCue::failure:
      return "FeedbackFailure";
    case FeedbackCue::empty:
      return "FeedbackEmpty";
  }
  return {};
}

}  // namespace quendrile::desktop
