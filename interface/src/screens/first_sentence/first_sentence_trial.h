// What the first-sentence screen decides without drawing: whether a fresh dictation was heard,
// whether the trial succeeded, and the parts of the instruction line.
#pragma once

#include <QString>
#include <optional>

#include "interface/src/native/dictation_records.h"

namespace quendrile::native {
class OnboardingPlan;
}

namespace quendrile::screens::first_sentence {

// Watches the live dictation state from the moment the screen opened. The state object is
// replaced on every native state, but held by value, so a new state is known by differing
// from the last one looked at; once one has arrived, a finished state with text counts.
class FirstSentenceTrial {
 public:
  explicit FirstSentenceTrial(native::DictationState before) : last_(std::move(before)) {}

  // Looks at the current state; true when the heard flag was set by this look.
  bool observe(const native::DictationState& current);
  bool heard() const { return heard_; }
  // Heard, and the field's text is more than white space.
  bool succeeded(const QString& fieldText) const;

 private:
  native::DictationState last_;
  bool moved_ = false;
  bool heard_ = false;
};

// The instruction line: the prefix, the shortcut chip and the suffix, each trimmed; an empty
// part is left out.
struct InstructionParts {
  QString prefix;
  QString chip;
  QString suffix;
  friend bool operator==(const InstructionParts&, const InstructionParts&) = default;
};

// The parts from the plan's home texts (the English ones without a plan) and the stored
// shortcut (empty when unset).
InstructionParts instructionParts(const native::OnboardingPlan* plan, const QString& hotkey);

}  // namespace quendrile::screens::first_sentence
