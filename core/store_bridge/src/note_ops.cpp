// The note operations: saving and reading notes, lists and searches, soft deletion, the
// bookkeeping of the account-vault sync and the checkpoints of a live meeting recording.
#include <optional>
#include <string>
#include <vector>

#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/store_bridge/src/note_merge.h"
#include "core/store_bridge/src/note_reading.h"
#include "core/store_bridge/src/note_summary.h"
#include "core/unicode/white_space.h"
#include "core/wire/note_requests.h"
#include "core/wire/sync_requests.h"

namespace quendrile::store_bridge {

namespace {

using storage::Store;

json::Tree handle(Store& store, const wire::NoteSave& r) {
  // The note is read before any branch, so a malformed one is refused whatever the flags say.
  const note::Note note = note_from(r.note, "note is not a valid note object: ");
  // The order of the branches sets the precedence: owned, local_only, account, plain. With owned
  // false, local_only true and account "a", the note is saved as local and the account is ignored.
  if (r.owned) {
    // An account of white space alone counts as missing. The trimming serves this test only; the
    // account is handed to the store as it was sent.
    if (!r.account || unicode::trim_white_space(*r.account).empty()) {
      throw Refusal{"owned note needs an account"};
    }
    store.save_owned_note(note, *r.account, r.local_only);
  } else if (r.local_only) {
    store.save_local_note(note);
  } else if (r.account) {
    store.save_account_note(note, *r.account);
  } else {
    store.save_note(note);
  }
  return wire::answer::note_saved(note.id);
}

json::Tree handle(Store& store, const wire::NoteGet& r) {
  const std::optional<storage::StoredNote> stored = store.get_note(r.id);
  // An unknown id is an ordinary answer with no note and no revision, not a refusal. The sync
  // state is looked up after this, once the note is known to exist.
  if (!stored) return wire::answer::note_found(nullptr, std::nullopt);
  const storage::NoteSyncState state = store.note_sync_state(r.id);
  return wire::answer::note_found(&stored->note, state.server_rev);
}

// Note limits are counts; a negative one lists every note, as the pending lists do.
std::uint64_t count_limit(std::int64_t limit) { return static_cast<std::uint64_t>(limit); }

// A limit of -1 becomes 2^64 - 1, larger than any real number of notes, so the list is in effect
// unbounded.
json::Tree handle(Store& store, const wire::NoteList& r) {
  std::optional<storage::NoteCursor> before;
  if (r.before)
    before = storage::NoteCursor{.created_at = r.before->created_at, .id = r.before->id};
  const storage::NoteFilter filter{.origins = r.origins, .account = r.account, .before = before};
  return note_summary_json(store.list_notes_filtered(count_limit(r.limit), filter), r.now,
                           r.fade_days);
}

json::Tree handle(Store& store, const wire::NoteSearch& r) {
  // A search carries no cursor, so unlike the list it cannot be continued from an earlier page.
  const storage::NoteFilter filter{.origins = r.origins, .account = r.account, .before = {}};
  return note_summary_json(store.search_notes_filtered(r.q, count_limit(r.limit), filter), r.now,
                           r.fade_days);
}

json::Tree handle(Store& store, const wire::NotePending& r) {
  // This limit stays signed and skips count_limit, because the pending calls take it as it is.
  return wire::answer::ids(r.account ? store.pending_account_notes(*r.account, r.limit)
                                     : store.pending_note_ids(r.limit));
}

json::Tree handle(Store& store, const wire::NoteMarkSynced& r) {
  if (r.account) {
    // For an account, two conditions come before the marking: its consent is on, and it owns the
    // note. Failing either answers marked = false without a write and without an error;
    // merge_pulled_note applies the same pair of tests.
    if (!store.vault_consent(*r.account)) return wire::answer::marked(false);
    const std::optional<std::string> owner = store.note_sync_owner(r.id);
    // A note without an owner is treated like one owned by another account.
    if (!owner || *owner != *r.account) return wire::answer::marked(false);
  }
  return wire::answer::marked(store.mark_note_synced(r.id, r.updated_at, r.rev));
}

json::Tree handle(Store& store, const wire::NoteAudioPending& r) {
  return wire::answer::pending_chunks(store.pending_audio(r.limit));
}

json::Tree handle(Store& store, const wire::NoteConflictCopy& r) {
  const std::optional<storage::ConflictCopy> copy = store.conflict_copy(r.id);
  // No stored copy gives an answer without note or revision, which keeps it distinct from the
  // refusal below for a copy that cannot be parsed.
  if (!copy) return wire::answer::conflict_copy(nullptr, std::nullopt);
  json::Tree parsed;
  try {
    // The copy is kept as JSON text, as merge_pulled_note writes it on a conflict, so it has to be
    // parsed before it can be nested in the answer.
    parsed = json::parse_tree(copy->remote);
  } catch (const json::Error& error) {
    throw Refusal{std::string("stored conflict copy is not JSON: ") + error.what()};
  }
  return wire::answer::conflict_copy(&parsed, copy->rev);
}

// Each account has a cursor apart from the one used without an account, so the read and the write
// below must choose by the same test.
json::Tree handle(Store& store, const wire::NoteCursor& r) {
  return wire::answer::pulled_until(r.account ? store.account_sync_cursor(*r.account)
                                              : store.sync_cursor());
}

json::Tree handle(Store& store, const wire::NoteSetCursor& r) {
  if (r.account) {
    store.set_account_sync_cursor(*r.account, r.pulled_until);
  } else {
    store.set_sync_cursor(r.pulled_until, r.now);
  }
  return wire::answer::cursor_set();
}

json::Tree handle(Store& store, const wire::RecordingCheckpoint& r) {
  // The empty prefix leaves the failure text of a bad seed without the introduction that a saved
  // note's failure gets.
  const note::Note seed = note_from(r.seed, "");
  store.append_recording_checkpoint(seed, r.account, r.session, r.text, r.sequence, r.transcript,
                                    r.now);
  return wire::answer::checkpoint_applied();
}

Answer handle(Store& store, const wire::NoteDelete& r) {
  return wire::answer::note_deleted(store.delete_note(r.id, r.now));
}

Answer handle(Store& store, const wire::RecordingDelete& r) {
  return wire::answer::note_deleted(store.delete_recording_note(r.id, r.now));
}

Answer handle(Store& store, const wire::NoteMarkLocalOnly& request) {
  return wire::answer::marked(store.mark_note_local_only(request.id));
}

// A chunk is addressed by the note's id and its index together.
Answer handle(Store& store, const wire::NoteAudioUploaded& r) {
  return wire::answer::marked(store.mark_audio_uploaded(r.note_id, r.idx));
}

// The merge opens a transaction of its own, which is a savepoint inside the request's transaction.
Answer handle(Store& store, const wire::NoteMerge& request) {
  return merge_pulled_note(store, request);
}

Answer handle(Store& store, const wire::NoteResolveConflict& r) {
  return wire::answer::conflict_resolved(store.resolve_note_conflict(r.id, r.keep_mine, r.now));
}

Answer handle(Store& store, const wire::NoteConflicts&) {
  return wire::answer::ids(store.conflicted_note_ids());
}

}  // namespace

// The store is captured by reference, which is sound because the visit finishes before this call
// returns.
Answer run_note_op(Store& store, const wire::StoreOp& op) {
  return visit_family<wire::Family::note>(
      op, [&store](const auto& request) { return handle(store, request); });
}

}  // namespace quendrile::store_bridge
