// Note synchronisation state: which notes and audio chunks wait to be pushed, marking them
// synced or uploaded, conflicts with the server's copy and their resolution on the device.
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/note_write.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

std::string read_id(const sqlite::Statement& row) { return row.get<std::string>(0); }

}  // namespace

std::vector<std::string> Store::pending_note_ids(std::int64_t limit) {
  return db_.query_list(
      "SELECT id FROM notes WHERE sync_state = 'pending' ORDER BY updated_at LIMIT ?1", read_id,
      limit);
}

std::vector<std::string> Store::pending_account_notes(std::string_view account,
                                                      std::int64_t limit) {
  if (!vault_consent(account)) return {};
  return db_.query_list(
      "SELECT id FROM notes WHERE sync_state = 'pending' AND sync_owner = ?1 "
      "ORDER BY updated_at LIMIT ?2",
      read_id, account, limit);
}

bool Store::mark_note_synced(std::string_view id, std::int64_t updated_at, std::int64_t rev) {
  return db_.execute(
             "UPDATE notes SET sync_state = 'synced', server_rev = ?3 WHERE id = ?1 AND "
             "updated_at = ?2 AND sync_state = 'pending' AND ?3 > 0",
             id, updated_at, rev) != 0;
}

bool Store::mark_note_conflict(std::string_view id, std::string_view remote, std::int64_t rev) {
  return db_.execute(
             "UPDATE notes SET sync_state = 'conflict', conflict_remote = ?2, conflict_rev = ?3 "
             "WHERE id = ?1",
             id, remote, rev) != 0;
}

std::optional<ConflictCopy> Store::conflict_copy(std::string_view id) {
  return db_.query_optional(
      "SELECT conflict_remote, conflict_rev FROM notes WHERE id = ?1 AND "
      "sync_state = 'conflict' AND conflict_remote IS NOT NULL AND conflict_rev IS NOT NULL",
      [](const sqlite::Statement& row) {
        return ConflictCopy{row.get<std::string>(0), row.get<std::int64_t>(1)};
      },
      id);
}

std::vector<std::string> Store::conflicted_note_ids() {
  return db_.query_list(
      "SELECT id FROM notes WHERE sync_state = 'conflict' ORDER BY updated_at DESC", read_id);
}

bool Store::resolve_note_conflict(std::string_view id, bool keep_mine, std::int64_t now) {
  if (keep_mine) {
    // The local content stays; the next push offers the revision it clashed with as its base.
    return db_.execute(
               "UPDATE notes SET sync_state = 'pending', updated_at = ?2, "
               "server_rev = COALESCE(conflict_rev, server_rev), conflict_remote = NULL, "
               "conflict_rev = NULL WHERE id = ?1 AND sync_state = 'conflict'",
               id, now) != 0;
  }

  // Take theirs: the server's content and the cleared conflict are written together or not at
  // all, so a failure never leaves the server's copy saved with the note still in conflict.
  sqlite::Transaction transaction(db_);
  const std::optional<ConflictCopy> copy = conflict_copy(id);
  if (!copy) return false;
  note::Note theirs;
  try {
    theirs = note::Note::from_json(copy->remote);
  } catch (const json::Error& error) {
    throw StoreError::database(SQLITE_MISMATCH,
                               std::string("보관된 서버 사본을 읽을 수 없다: ") + error.what());
  }
  // The copy is the server's version of this note, whatever id it carries; the audio files are
  // the ones on this device.
  theirs.id = std::string(id);
  std::optional<StoredNote> mine = get_note(id);
  theirs.audio = mine ? std::move(mine->note.audio) : std::vector<note::AudioChunk>{};
  check_note(theirs);
  write_note(db_, theirs, false, std::nullopt);
  db_.execute(
      "UPDATE notes SET sync_state = 'synced', server_rev = ?2, conflict_remote = NULL, "
      "conflict_rev = NULL WHERE id = ?1",
      id, copy->rev);
  transaction.commit();
  return true;
}

bool Store::mark_note_local_only(std::string_view id) {
  return db_.execute("UPDATE notes SET sync_state = 'local_only' WHERE id = ?1", id) != 0;
}

std::vector<PendingChunk> Store::pending_audio(std::int64_t limit) {
  return db_.query_list(
      "SELECT a.note_id, a.idx, a.key, a.sha256 FROM note_audio AS a "
      "JOIN notes AS n ON n.id = a.note_id WHERE a.uploaded = 0 AND n.deleted_at IS NULL AND "
      "n.sync_state IN ('pending', 'synced') ORDER BY a.note_id, a.idx LIMIT ?1",
      [](const sqlite::Statement& row) {
        return PendingChunk{row.get<std::string>(0), row.get<std::int64_t>(1),
                            row.get<std::string>(2), row.get<std::string>(3)};
      },
      limit);
}

bool Store::mark_audio_uploaded(std::string_view note_id, std::int64_t idx) {
  return db_.execute("UPDATE note_audio SET uploaded = 1 WHERE note_id = ?1 AND idx = ?2", note_id,
                     idx) != 0;
}

}  // namespace quendrile::storage
