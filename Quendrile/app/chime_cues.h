// The bridge's sound cues over the chime: the cue of a state change chosen with the user's
// sound setting, and played by the chime.
#pragma once

#include <memory>

#include "Quendrile/app/bridge_ports.h"
#include "Quendrile/desktop/cues/chime.h"
#include "Quendrile/desktop/cues/feedback_cue.h"

namespace quendrile::app {

class ChimeCues final : public FeedbackCuePort {
 public:
  explicit ChimeCues(std::shared_ptr<desktop::Chime> chime) : chime_(std::move(chime)) {}

  std::optional<Cue> select(std::string_view previous, const dictation::SessionState& state,
                            bool cancelled) override {
    const auto cue =
        desktop::selectCue(previous, state, cancelled, chime_->setting.value_or(false));
    if (!cue) return std::nullopt;
    return static_cast<Cue>(*cue);
  }
  void play(Cue cue) override { chime_->play(static_cast<desktop::FeedbackCue>(cue)); }
  void setSoundEnabled(bool enabled) override { chime_->setSoundFeedback(enabled); }

 private:
  // Both enumerations list the same cues in the same order.
  static_assert(static_cast<int>(Cue::empty) == static_cast<int>(desktop::FeedbackCue::empty));
  std::shared_ptr<desktop::Chime> chime_;
};

}  // namespace quendrile::app
