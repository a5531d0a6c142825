// What the first-sentence screen decides without drawing: whether a fresh dictation was heard,
// whether the trial succeeded, and the parts of the instruction line.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "interface/native/dictation_records.h"

namespace quendrile::native {
class OnboardingPlan;
}

namespace quendrile::screens::first_sentence {

// Watches the live dictation state from the moment the screen opened: once the native side
// has sent a state since then (the state's event count moved), a finished state with text
// counts.
class FirstSentenceTrial {
 public:
  explicit FirstSentenceTrial(std::uint64_t eventsBefore) : eventsBefore_(eventsBefore) {}

  // Looks at the current state and the state's event count; true when the heard flag was set
  // by this look.
  bool observe(const native::DictationState& current, std::uint64_t events);
  bool heard() const { return heard_; }
  // Heard, and the field's text is more than white space.
  bool succeeded(const QString& fieldText) const;

 private:
  std::uint64_t eventsBefore_;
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
