// Knowledge fixtures of the store tests: notes in a scope and classification rows written
// directly, so that reads and queries can be tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/knowledge/knowledge.h"
#include "core/storage/store.h"
#include "core/storage/tests/note_support.h"

namespace quendrile::storage::testing {

inline const knowledge::Scope kDevice = knowledge::Scope::device();
inline knowledge::Scope account_scope(std::string account) {
  return knowledge::Scope::for_account(std::move(account));
}

// A local-only note with no owner and, when given, a recording account in its meta.
inline void save_unowned(Store& store, note::Note note,
                         std::optional<std::string> recording_account = std::nullopt) {
  if (recording_account) note.meta.extra["recording_account"] = *recording_account;
  store.save_note_with_local_only(note, true, std::nullopt);
}

// Writes a classification row for the note in the account's scope (none: the device).
inline void put_classification(Store& store, std::optional<std::string_view> account,
                               knowledge::Classification classification) {
  if (classification.revision == 0) classification.revision = 1;
  store.connection().execute(
      "INSERT OR REPLACE INTO knowledge_classifications (note_id, account, revision, event_at_ms, "
      "timezone, utc_offset_minutes, local_date, payload) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      classification.note_id, account, classification.revision, classification.event_at_ms,
      classification.timezone, classification.utc_offset_minutes, classification.local_date,
      knowledge::to_json(classification));
}

inline knowledge::Classification classified(std::string note_id,
                                            std::optional<std::int64_t> event_at_ms = {}) {
  knowledge::Classification c;
  c.note_id = std::move(note_id);
  c.revision = 1;
  c.event_at_ms = event_at_ms;
  return c;
}

}  // namespace quendrile::storage::testing
