// The list indexes: note lists page newest first on (created_at, id), for every note or for the
// notes of one owner, straight from an index instead of sorting the whole table per page.
#include "core/storage/src/list_indexes.h"

namespace quendrile::storage {

void create_list_indexes(sqlite::Connection& db) {
  db.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_notes_list ON notes (created_at DESC, id DESC);"
      "CREATE INDEX IF NOT EXISTS idx_notes_owner_list "
      "ON notes (sync_owner, created_at DESC, id DESC);");
}

}  // namespace quendrile::storage
