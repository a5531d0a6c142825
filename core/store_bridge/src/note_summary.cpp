/*
 * Turns the store's listing rows into the rows of an answer, adding one computed member: whether
 * the note has faded. The list function passes each row through the single-row function, which
 * asks the fading test, so one answer judges its rows against the same `now` and period. The
 * caller supplies the clock, and nothing is kept between calls.
 */
#include "core/store_bridge/src/note_summary.h"

#include <limits>

namespace quendrile::store_bridge {

namespace {

constexpr std::int64_t kSecondsBelow = 100'000'000'000;
constexpr std::int64_t kDayMs = 86'400'000;

}  // namespace

bool note_dimmed(std::int64_t updated_at, std::int64_t now, std::uint32_t fade_days) {
  if (fade_days == 0) return false;
  const bool seconds = updated_at > -kSecondsBelow && updated_at < kSecondsBelow;
  // With a period of 1 day and now = 1,700,086,400,000, an updated_at of 1,700,000,000 becomes
  // 1,700,000,000,000; the age is exactly 86,400,000, which already counts as faded.
  const std::int64_t updated_ms = seconds ? updated_at * 1000 : updated_at;
  if (updated_ms >= now) return false;
  std::int64_t age = 0;
  // A far negative updated_at can push the difference past 64 bits; it then counts as the greatest
  // age instead of wrapping round.
  if (__builtin_sub_overflow(now, updated_ms, &age)) age = std::numeric_limits<std::int64_t>::max();
  // Widened before multiplying: the largest 32-bit day count gives about 3.7 × 10^17, which fits.
  return age >= static_cast<std::int64_t>(fade_days) * kDayMs;
}

wire::NoteSummary note_summary(const storage::NoteSummary& row, std::int64_t now,
                               std::uint32_t fade_days) {
  return wire::NoteSummary{.id = row.id,
                           .origin = row.origin,
                           .title = row.title,
                           .preview = row.preview,
                           .created_at = row.created_at,
                           .updated_at = row.updated_at,
                           .sync_state = row.sync_state,
                           .sync_owner = row.sync_owner,
                           .dimmed = note_dimmed(row.updated_at, now, fade_days)};
}

json::Tree note_summary_json(const std::vector<storage::NoteSummary>& rows, std::int64_t now,
                             std::uint32_t fade_days) {
  std::vector<wire::NoteSummary> summaries;
  summaries.reserve(rows.size());
  for (const storage::NoteSummary& row : rows)
    summaries.push_back(note_summary(row, now, fade_days));
  return wire::answer::notes(summaries);
}

}  // namespace quendrile::store_bridge
