// The short sounds that mark a dictation's milestones and the rule that picks one from a
// change of the session's state.
#pragma once

#include <optional>
#include <string_view>

#include "Quendrile/dictation/session/session_state.h"

namespace quendrile::desktop {

enum class FeedbackCue { started, success, attention, failure, empty };

// The cue for a change from the bridge's `previous` live state word to `state`, while the
// bridge is (or is not) cancelling and sound feedback is on or off; nothing for silence.
std::optional<FeedbackCue> selectCue(std::string_view previous,
                                     const dictation::SessionState& state, bool cancelled,
                                     bool enabled);

// The sound file's name (without ".wav") of each cue.
std::string_view soundName(FeedbackCue cue);

}  // namespace quendrile::desktop
