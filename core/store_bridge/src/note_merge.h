// Applying one note pulled from the account vault: the merge decision and, in one transaction,
// the writes it calls for.
#pragma once

#include "core/json/value.h"
#include "core/storage/store.h"
#include "core/wire/sync_requests.h"

namespace quendrile::store_bridge {

// Answers {"applied", "decision"}. Insert and overwrite store the pulled copy, give it to the
// account (with one) and mark it synced, and are applied only when the marking took; a conflict
// keeps the pulled copy beside the local note. Nothing is written when any step fails.
json::Tree merge_pulled_note(storage::Store& store, const wire::NoteMerge& request);

}  // namespace quendrile::store_bridge
