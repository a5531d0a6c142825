// Shared fixtures of the snippet and lexicon tests: a whole snippets row as stored, found by id
// or by key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/store.h"

namespace quendrile::storage::testing {

// The language and trigger are left out because a caller already has the key. Comparing every
// field lets one EXPECT_EQ catch a stray change to a counter or a time.
struct SnippetRow {
  std::int64_t id;
  std::string body;
  std::int64_t fired_count;
  std::optional<std::int64_t> last_fired_at;
  std::int64_t created_at;
  std::int64_t updated_at;
  std::optional<std::int64_t> deleted_at;
  bool operator==(const SnippetRow&) const = default;
};

// Columns are read by position, so 0 to 6 must follow the select order of kSnippetRowColumns.
inline SnippetRow read_snippet_row(const sqlite::Statement& r) {
  return SnippetRow{r.get<std::int64_t>(0),
                    r.get<std::string>(1),
                    r.get<std::int64_t>(2),
                    r.get<std::optional<std::int64_t>>(3),
                    r.get<std::int64_t>(4),
                    r.get<std::int64_t>(5),
                    r.get<std::optional<std::int64_t>>(6)};
}

// Ends in a space so that a WHERE clause can be appended directly.
inline constexpr std::string_view kSnippetRowColumns =
    "SELECT id, body, fired_count, last_fired_at, created_at, updated_at, deleted_at "
    "FROM snippets ";

inline SnippetRow snippet_row(Store& store, std::int64_t id) {
  return store.connection().query_row(std::string(kSnippetRowColumns) + "WHERE id = ?1",
                                      read_snippet_row, id);
}

// Gives an empty optional when the key has no row. There is no filter on deleted_at, so a
// tombstone is found too.
inline std::optional<SnippetRow> snippet_row(Store& store, std::string_view lang,
                                             std::string_view trigger) {
  return store.connection().query_optional(
      std::string(kSnippetRowColumns) + "WHERE lang = ?1 AND \"trigger\" = ?2", read_snippet_row,
      lang, trigger);
}

}  // namespace quendrile::storage::testing
