// The dictation note ids the migration renames. Kept here as a narrow seam: these two rules
// belong to the note records and move there once that module offers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendrile::storage::note_ids {

// "dictation-" + device id + "-" + row id in decimal.
std::string dictation_note_id(std::string_view device_id, std::int64_t rowid);

// The row id of a legacy dictation note id: "dictation-" and one or more ASCII digits only (leading
// zeros allowed) whose value fits a signed 64-bit number; none otherwise.
std::optional<std::int64_t> legacy_dictation_rowid(std::string_view note_id);

}  // namespace quendrile::storage::note_ids
