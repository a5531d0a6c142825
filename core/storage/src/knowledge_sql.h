// The knowledge query's statement builder and row scan: one statement from fixed clause texts
// with every caller value bound, and a scan that tests each row against the filter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/knowledge/filter.h"
#include "core/storage/knowledge_records.h"
#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::knowledge_sql {

// A statement and its values for ?1 .. ?N, owned.
struct ScopedSql {
  std::string sql;
  std::vector<std::variant<std::nullptr_t, std::int64_t, std::string>> values;

  // Adds a value and answers its placeholder.
  std::string add(std::variant<std::nullptr_t, std::int64_t, std::string> value);
  // The values as the SQLite layer binds them (views into this object).
  std::vector<sqlite::Value> bound() const;
};

// The live notes of the account's scope (none: the device scope) that meet the filter's
// search text, entity, department and tag conditions, its time range and the cursor, as rows
// of id, title, origin, preview, sync_state, sync_owner, created_at, tags, payload, revision and
// event_at_ms; newest event first (then id, descending) when `ordered`. Custom predicates are
// not part of the statement.
ScopedSql scoped_sql(std::optional<std::string_view> account,
                     const knowledge::KnowledgeFilter& filter,
                     const std::optional<knowledge::KnowledgeCursor>& cursor, bool ordered);

struct Scan {
  std::uint64_t count = 0;
  std::vector<KnowledgeItem> items;
};

// Runs the statement and counts the rows whose classification matches the filter; keeps the
// first `limit` of them as items (none with limit 0). Stored text that does not read refuses.
Scan scan_knowledge(sqlite::Connection& db, const ScopedSql& statement,
                    const knowledge::KnowledgeFilter& filter, std::uint64_t limit);

}  // namespace quendrile::storage::knowledge_sql
