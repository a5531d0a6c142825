// The list indexes: note lists page newest first on (created_at, id), for every note or for the
// notes of one owner, straight from an index instead of sorting the whole table per page; the
// synchronisation lists (pending notes, conflicts, audio waiting for upload) read their few rows
// in order from partial indexes instead of scanning or sorting the notes; the known spellings
// read the dictionary in term order.
#include "core/storage/src/list_indexes.h"

namespace quendrile::storage {

void create_list_indexes(sqlite::Connection& db) {
  db.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_notes_list ON notes (created_at DESC, id DESC);"
      "CREATE INDEX IF NOT EXISTS idx_notes_owner_list "
      "ON notes (sync_owner, created_at DESC, id DESC);"
      "CREATE INDEX IF NOT EXISTS idx_notes_pending_order "
      "ON notes (sync_state, updated_at) WHERE sync_state = 'pending';"
      "CREATE INDEX IF NOT EXISTS idx_notes_owner_pending_order "
      "ON notes (sync_owner, sync_state, updated_at) WHERE sync_state = 'pending';"
      "CREATE INDEX IF NOT EXISTS idx_notes_conflict_order "
      "ON notes (sync_state, updated_at) WHERE sync_state = 'conflict';"
      "CREATE INDEX IF NOT EXISTS idx_audio_pending_order "
      "ON note_audio (uploaded, note_id, idx) WHERE uploaded = 0;"
      "CREATE INDEX IF NOT EXISTS idx_dict_term ON personal_dictionary (term);");
}

}  // namespace quendrile::storage
