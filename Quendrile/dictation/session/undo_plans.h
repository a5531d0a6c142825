// The guard rule of undo and the plans that take back or replace the last insertion:
// pure functions of the records, the time and the application in front.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Quendrile/dictation/values/records.h"

namespace quendrile::dictation {

// The number of Delete keystrokes that remove an inserted UTF-8 text: its user-perceived
// characters (unicode::grapheme_count), each invalid byte counting as one.
int graphemeCount(std::string_view text);

namespace InsertionGuards {
// Whether an insertion made at `at` into `app` with `outcome` may be undone at `now` while
// `front` is in front: same known application, not older than the window, not in the future,
// and the text reached the application (inserted or pasted).
bool pass(Instant now, Instant at, const std::string& front, const std::string& app,
          const InsertionOutcome& outcome);
}  // namespace InsertionGuards

// The plan that puts `edit.local` back in place of `edit.polished`, when the guards pass and
// there is something to take back.
std::optional<UndoPlan> undoPlan(const PolishEdit& edit, Instant now, const std::string& front);

// The plan that deletes the inserted text, when the guards pass and the text is not empty.
std::optional<UndoPlan> scratchPlan(const InsertionRecord& record, Instant now,
                                    const std::string& front);

}  // namespace quendrile::dictation
