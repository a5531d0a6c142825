/*
 * Decides from sync state and server revisions what a pulled note does to the local copy, and
 * moves the pull cursor forward.
 */
#include "core/note/sync.h"

namespace quendrile::note::sync {

MergeDecision merge(const std::optional<LocalNote>& local, const RemoteNote& remote) {
  if (!local) return MergeDecision::Insert;
  // Comes before the revision checks, so such a note is kept whatever the server sent.
  if (local->sync_state == "local_only") return MergeDecision::KeepLocalOnly;
  if (local->server_rev) {
    // With local revision 5, a pulled 5 changes nothing even if edits are pending; a pulled 6
    // conflicts with them.
    if (*local->server_rev >= remote.server_rev) return MergeDecision::UpToDate;
    if (local->sync_state == "pending" || local->sync_state == "conflict") {
      return MergeDecision::Conflict;
    }
    return MergeDecision::Overwrite;
  }
  // Never confirmed by the server: take the pulled copy only when it is identical.
  return local->note == remote.note ? MergeDecision::Overwrite : MergeDecision::Conflict;
}

// The cursor never moves back: 7 with pulled revisions 5 and 9 gives 9, and an empty pull gives 7.
std::int64_t advance_cursor(std::int64_t cursor, const std::vector<RemoteNote>& pulled) {
  std::int64_t running = cursor;
  for (const RemoteNote& note : pulled) {
    if (note.server_rev > running) running = note.server_rev;
  }
  return running;
}

}  // namespace quendrile::note::sync
