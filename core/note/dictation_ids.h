// Note identifiers of dictation history rows: "dictation-<device id>-<row id>",
// and the older form "dictation-<row id>" that carried no device id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendrile::note {

// "dictation-" + device_id + "-" + rowid in decimal. Nothing is checked.
std::string dictation_note_id(std::string_view device_id, std::int64_t rowid);

// The row id when `note_id` has exactly the current form for `device_id`
// (a non-empty device id, then "-" and ASCII digits only, within int64).
std::optional<std::int64_t> dictation_history_rowid(std::string_view note_id,
                                                    std::string_view device_id);

// The row id when `note_id` is exactly "dictation-" followed by ASCII digits.
std::optional<std::int64_t> legacy_dictation_rowid(std::string_view note_id);

}  // namespace quendrile::note
