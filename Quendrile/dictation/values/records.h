// Records of the last insertion and of the edits that produced it, and the plan that undoes
// one: what undo and the correction panel work from.
#pragma once

#include <chrono>
#include <string>

#include "platform/dispatch/clock.h"
#include "platform/services/text_insertion.h"

namespace quendrile::dictation {

using InsertionOutcome = platform::InsertionOutcome;

// A point in time of the session: uptime on its clock (dispatch::Clock::uptime()), so that
// windows such as the 120 seconds of undo are immune to wall-clock changes.
using Instant = dispatch::Duration;

// What the last insertion put where.
struct InsertionRecord {
  std::string text;  // the text handed to the insertion function
  Instant at{};      // when the insertion finished
  std::string app;   // identifier of the application in front at insertion; may be empty
  InsertionOutcome outcome;

  friend bool operator==(const InsertionRecord&, const InsertionRecord&) = default;
};

// One replacement step in the history of the last insertion.
struct PolishEdit {
  // How long after the insertion the step may be undone.
  static constexpr std::chrono::seconds window{120};

  std::string local;     // the text before the step
  std::string polished;  // the text after the step, as it stood in the application
  Instant at{};          // insertion time
  std::string app;       // identifier of the application at insertion
  InsertionOutcome outcome;

  friend bool operator==(const PolishEdit&, const PolishEdit&) = default;
};

namespace InsertionGuards {
// How long after an insertion it may be undone or replaced.
inline constexpr std::chrono::seconds window{120};
}  // namespace InsertionGuards

// Undo as keystrokes: delete this many user-perceived characters backwards from the caret,
// then type `insert` (empty for a pure deletion).
struct UndoPlan {
  int deleteCount = 0;
  std::string insert;

  friend bool operator==(const UndoPlan&, const UndoPlan&) = default;
};

}  // namespace quendrile::dictation
