/*
 * Builds the StoreError values of the store, each with a kind, a code and a message. The functions
 * return the error and leave the throw to the caller. The code is 0 except for database errors,
 * which carry the given code, and refusals, which carry SQLITE_CONSTRAINT.
 */
#include "core/storage/store_error.h"

#include <sqlite3.h>

namespace quendrile::storage {

StoreError StoreError::database(int code, std::string message) {
  return StoreError(Kind::Database, code, std::move(message));
}

StoreError StoreError::no_rows() { return StoreError(Kind::NoRows, 0, "Query returned no rows"); }

// Also used for refused accounts, so the kind says more than the text.
StoreError StoreError::rejected() {
  return StoreError(Kind::Rejected, 0, "Query is not read-only");
}

// Shares its kind and code with a constraint failure reported by SQLite, so handlers treat both
// alike.
StoreError StoreError::refused(std::string why) {
  return StoreError(Kind::Database, SQLITE_CONSTRAINT, std::move(why));
}

StoreError StoreError::invalid_parameter_name(const std::string& name) {
  return StoreError(Kind::InvalidParameterName, 0, "Invalid parameter name: " + name);
}

StoreError StoreError::invalid_column_type(ColumnType type, int index, const std::string& name) {
  return StoreError(Kind::InvalidColumnType, 0,
                    "Invalid column type " + std::string(names::of(type)) +
                        " at index: " + std::to_string(index) + ", name: " + name);
}

StoreError StoreError::wrong_parameter_count(int got, int needed) {
  return StoreError(Kind::WrongParameterCount, 0,
                    "Wrong number of parameters passed to query. Got " + std::to_string(got) +
                        ", needed " + std::to_string(needed));
}

}  // namespace quendrile::storage
