#include "Quendrile/dictation/session/undo_plans.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace quendrile::dictation {

int graphemeCount(std::string_view text) {
  if (text.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status) || !breaks) {
    if (utext != nullptr) utext_close(utext);
    // Without ICU the best count is one per code point start.
    int count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
  }
  breaks->setText(utext, status);
  int count = 0;
  for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) ++count;
  breaks.reset();
  utext_close(utext);
  return count;
}

namespace InsertionGuards {

bool pass(Instant now, Instant at, const std::string& front, const std::string& app,
          const InsertionOutcome& outcome) {
  if (app.empty() || front != app) return false;
  if (now < at) return false;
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
