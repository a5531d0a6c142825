// The note summary rows of note lists and searches: the store's listing rows with whether each
// has faded, given the caller's clock and fading period.
#pragma once

#include <cstdint>
#include <vector>

#include "core/json/value.h"
#include "core/storage/note_records.h"
#include "core/wire/note_requests.h"

namespace quendrile::store_bridge {

// Whether a note last updated at `updated_at` has faded by `now` (Unix milliseconds): never
// when `fade_days` is 0; an updated_at below 10^11 in magnitude counts as seconds.
bool note_dimmed(std::int64_t updated_at, std::int64_t now, std::uint32_t fade_days);

// One listing row as answered: texts and times as stored, and whether it is dimmed.
wire::NoteSummary note_summary(const storage::NoteSummary& row, std::int64_t now,
                               std::uint32_t fade_days);

// The answer {"notes": [...]} of a list or search, in the store's order.
json::Tree note_summary_json(const std::vector<storage::NoteSummary>& rows, std::int64_t now,
                             std::uint32_t fade_days);

}  // namespace quendrile::store_bridge
