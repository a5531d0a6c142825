/*
 * Decides whether text already inserted can still be taken back, and how. Both planners first ask
 * one guard about time, application and outcome, then give the number of graphemes to remove and
 * the text to put in their place, none for a whole insertion.
 */
#include "Quendrile/dictation/session/undo_plans.h"

#include "core/unicode/graphemes.h"

namespace quendrile::dictation {

int graphemeCount(std::string_view text) { return static_cast<int>(unicode::grapheme_count(text)); }

namespace InsertionGuards {

bool pass(Instant now, Instant at, const std::string& front, const std::string& app,
          const InsertionOutcome& outcome) {
  // An unknown application is recorded as an empty name, so two unknown ones must not match.
  if (app.empty() || front != app) return false;
  if (now < at) return false;
  // Exactly the window's length still passes.
  if (now - at > std::chrono::duration_cast<Instant>(window)) return false;
  return outcome.kind == InsertionOutcome::Kind::inserted ||
         outcome.kind == InsertionOutcome::Kind::pasted;
}

}  // namespace InsertionGuards

std::optional<UndoPlan> undoPlan(const PolishEdit& edit, Instant now, const std::string& front) {
  if (!InsertionGuards::pass(now, edit.at, front, edit.app, edit.outcome)) return std::nullopt;
  if (edit.polished == edit.local || edit.polished.empty()) return std::nullopt;
  return UndoPlan{graphemeCount(edit.polished), edit.local};
}

std::optional<UndoPlan> scratchPlan(const InsertionRecord& record, Instant now,
                                    const std::string& front) {
  if (!InsertionGuards::pass(now, record.at, front, record.app, record.outcome)) {
    return std::nullopt;
  }
  if (record.text.empty()) return std::nullopt;
  return UndoPlan{graphemeCount(record.text), {}};
}

}  // namespace quendrile::dictation
