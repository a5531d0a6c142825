// The schema of the store's database file: one SQL script per version, run in ascending order
// by the migration until "PRAGMA user_version" reaches kSchemaVersion.
#pragma once

#include <cstdint>
#include <string_view>

namespace quendrile::storage {

inline constexpr std::int64_t kSchemaVersion = 19;

// The statements of one version (1 .. kSchemaVersion) as one batch; versions 2, 4, 5, 6 and 7
// have none and answer the empty text.
std::string_view migration_script(std::int64_t version);

}  // namespace quendrile::storage
