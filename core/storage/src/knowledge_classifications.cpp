// Classification reads: one note's classification in one knowledge scope.
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/store.h"

namespace quendrile::storage {

knowledge::Classification Store::knowledge_get(const knowledge::Scope& scope,
                                               std::string_view note_id) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  return knowledge_rows::classification(db_, account, note_id);
}

}  // namespace quendrile::storage
