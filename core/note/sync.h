// What happens to a note pulled from the account vault (`sync::merge`), and the
// pull cursor that follows a batch of pulled notes (`sync::advance_cursor`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/names.h"
#include "core/note/note.h"

namespace quendrile::note::sync {

// The local copy as the store holds it.
struct LocalNote {
  Note note;
  std::optional<std::int64_t> server_rev;  // absent until the server confirmed the note
  std::string sync_state;                  // "pending", "synced", "conflict", "local_only"
};

// The pulled copy.
struct RemoteNote {
  Note note;
  std::int64_t server_rev = 0;
};

enum class MergeDecision { Insert, Overwrite, UpToDate, Conflict, KeepLocalOnly };

constexpr auto name_table(names::Of<MergeDecision>) {
  return names::table<MergeDecision>({{MergeDecision::Insert, "insert"},
                                      {MergeDecision::Overwrite, "overwrite"},
                                      {MergeDecision::UpToDate, "up_to_date"},
                                      {MergeDecision::Conflict, "conflict"},
                                      {MergeDecision::KeepLocalOnly, "keep_local_only"}});
}

// Decides from the two copies alone; changes nothing and cannot fail.
MergeDecision merge(const std::optional<LocalNote>& local, const RemoteNote& remote);

// The largest of `cursor` and every pulled note's server revision.
std::int64_t advance_cursor(std::int64_t cursor, const std::vector<RemoteNote>& pulled);

}  // namespace quendrile::note::sync
