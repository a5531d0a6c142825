// Stored notes for the note screens' tests and gallery, shaped as the store accepts them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/channel/value.h"

namespace quendrile::screens::notes::testing {

// A plain note of `id` at `at` (Unix seconds); `extra` members are added or replace the
// defaults. Recording notes get the participants' consent record the store asks for.
inline channel::Value::Map sampleNote(const std::string& id, std::int64_t at,
                                      channel::Value::Map extra) {
  using channel::Value;
  Value::Map note{{"id", id},         {"schema", 1},         {"origin", "quicknote"},
                  {"created_at", at}, {"updated_at", at}, {"text", "notes"}};
  for (auto& [key, value] : extra) note[key] = value;
  const Value& origin = note["origin"];
  if (origin == Value("meeting") || origin == Value("call") || origin == Value("ambient")) {
    Value::Map meta = note.contains("meta") ? note["meta"].asMap() : Value::Map{};
    meta["consent"] = Value::list({Value::map({{"subject", "all_participants"},
                                                {"at", at},
                                                {"notice_version", "local_recording_v1"},
                                                {"method", "in_app"}})});
    note["meta"] = Value(std::move(meta));
  }
  return note;
}

}  // namespace quendrile::screens::notes::testing
