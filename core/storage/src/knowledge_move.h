// Moving a note's device-scope classification into an account when the note gets that owner:
// every entity and custom field it names is mapped to the account's copy, made once per
// account and source record. Runs on the caller's open transaction.
#pragma once

#include <string>
#include <string_view>

#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::knowledge_move {

// The account's copy of a device-scope entity, cloned (with a new "ent-" id, same kind, name,
// revision and archived flag) the first time. "Query returned no rows" when the device scope
// has no entity with that id.
std::string mapped_entity(sqlite::Connection& db, std::string_view account,
                          std::string_view source_id);

// Moves the note's device-scope classification row, if any, into the account, with every
// reference rewritten to the account's copies. Revisions stay as they are. Refused
// (StoreError::rejected) for a payload or field that does not read, a person or company value
// that is not a text, or a missing field.
void rebind_on_owner_change(sqlite::Connection& db, std::string_view note_id,
                            std::string_view account);

}  // namespace quendrile::storage::knowledge_move
