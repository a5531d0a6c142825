#include "core/store_bridge/src/note_merge.h"

#include <optional>
#include <string>

#include "core/note/sync.h"
#include "core/storage/sqlite/transaction.h"
#include "core/store_bridge/src/note_reading.h"

namespace quendrile::store_bridge {

using note::sync::MergeDecision;

json::Tree merge_pulled_note(storage::Store& store, const wire::NoteMerge& request) {
  note::Note remote = note_from(request.remote, "remote note is not a valid note object: ");
  const auto keep_local_only = [] {
    return wire::answer::merged(MergeDecision::KeepLocalOnly, false);
  };

  // Reads and writes in one transaction (a savepoint of the caller's, when it has one): the
  // decision rests on what the writes replace, and a failing step leaves the note as it was.
  storage::sqlite::Transaction transaction(store.connection(),
                                           storage::sqlite::Transaction::Behavior::Immediate);
  const std::optional<storage::StoredNote> local = store.get_note(remote.id);
  if (request.account) {
    if (!store.vault_consent(*request.account)) return keep_local_only();
    if (!local) {
      // A pulled note's audio is never stored for an account.
      remote.audio.clear();
    } else {
      const std::optional<std::string> owner = store.note_sync_owner(remote.id);
      if (!owner || *owner != *request.account) return keep_local_only();
      remote.audio = local->note.audio;
    }
  }

  std::optional<note::sync::LocalNote> local_note;
  if (local) {
    // A failing lookup fails the request: the decision must not rest on a guessed state.
    storage::NoteSyncState state = store.note_sync_state(remote.id);
    local_note = note::sync::LocalNote{.note = local->note,
                                       .server_rev = state.server_rev,
                                       .sync_state = std::move(state.sync_state)};
  }
  const MergeDecision decision = note::sync::merge(
      local_note, note::sync::RemoteNote{.note = remote, .server_rev = request.rev});

  bool applied = false;
  switch (decision) {
    case MergeDecision::Insert:
    case MergeDecision::Overwrite:
      store.save_note(remote);
      if (request.account) store.bind_remote_note(remote.id, *request.account);
      applied = store.mark_note_synced(remote.id, remote.updated_at, request.rev);
      break;
    case MergeDecision::Conflict:
      store.mark_note_conflict(remote.id, note::to_json(remote), request.rev);
      break;
    case MergeDecision::UpToDate:
    case MergeDecision::KeepLocalOnly:
      break;
  }
  transaction.commit();
  return wire::answer::merged(decision, applied);
}

}  // namespace quendrile::store_bridge
