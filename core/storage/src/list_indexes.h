// Indexes that serve the store's newest-first lists, created each time the store opens a file
// rather than by a numbered migration.
#pragma once

#include "core/storage/sqlite/connection.h"

namespace quendrile::storage {

// Creates the missing list indexes ("IF NOT EXISTS"). The schema version does not move: a file
// without them opens and works (they are built here), and a build that does not know them
// reads the file as before while SQLite keeps them current on its writes like any index.
void create_list_indexes(sqlite::Connection& db);

}  // namespace quendrile::storage
