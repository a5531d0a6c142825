// Note lists and search: summaries of live notes, newest first, paged by a keyset cursor and
// narrowed by origins, account and a search text, each answered by one query.
#include <sqlite3.h>

#include <string>

#include "core/storage/store.h"
#include "core/unicode/lower_case.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

namespace {

NoteSummary read_summary(const sqlite::Statement& row) {
  return NoteSummary{
      .id = row.get<std::string>(0),
      .origin = row.get<std::string>(1),
      .title = row.get<std::optional<std::string>>(2),
      .preview = row.get<std::string>(3),
      .created_at = row.get<std::int64_t>(4),
      .updated_at = row.get<std::int64_t>(5),
      .sync_state = row.get<std::string>(6),
      .sync_owner = row.get<std::optional<std::string>>(7),
  };
}

}  // namespace

std::vector<NoteSummary> Store::list_notes_filtered(std::uint64_t limit, const NoteFilter& filter) {
  return summaries_where(std::nullopt, limit, filter);
}

std::vector<NoteSummary> Store::search_notes_filtered(std::string_view q, std::uint64_t limit,
                                                      const NoteFilter& filter) {
  // A longer text finds nothing a person would look for and only costs the search time.
  if (q.size() > kMaxSearchBytes) {
    throw StoreError::database(SQLITE_TOOBIG,
                               "search text over " + std::to_string(kMaxSearchBytes) + " bytes");
  }
  const std::string_view trimmed = unicode::trim_white_space(q);
  if (trimmed.empty()) return summaries_where(std::nullopt, limit, filter);
  return summaries_where(unicode::lower_case(trimmed), limit, filter);
}

std::vector<NoteSummary> Store::summaries_where(std::optional<std::string_view> needle,
                                                std::uint64_t limit, const NoteFilter& filter) {
  if (filter.origins && filter.origins->empty()) return {};

  // Only fixed clause texts go into the statement; every caller value is a numbered parameter.
  std::string sql =
      "SELECT id, origin, title, substr(text, 1, 200), created_at, updated_at, sync_state, "
      "sync_owner FROM notes WHERE deleted_at IS NULL";
  std::vector<sqlite::Value> values;
  auto parameter = [&values](sqlite::Value value) {
    values.push_back(value);
    return "?" + std::to_string(values.size());
  };

  // instr() compares the lower-cased text byte for byte, as LIKE with every wildcard escaped
  // would, but with memcmp at each place instead of a character-by-character pattern walk.
  if (needle) {
    const std::string p = parameter(*needle);
    sql += " AND (instr(lower(text), " + p + ") > 0 OR instr(lower(COALESCE(title, '')), " + p +
           ") > 0)";
  }
  if (filter.before) {
    const std::string a = parameter(filter.before->created_at);
    const std::string b = parameter(std::string_view(filter.before->id));
    sql += " AND (created_at < " + a + " OR (created_at = " + a + " AND id < " + b + "))";
  }
  if (filter.origins) {
    sql += " AND origin IN (";
    for (std::size_t i = 0; i < filter.origins->size(); ++i) {
      if (i != 0) sql += ", ";
      sql += parameter(std::string_view((*filter.origins)[i]));
    }
    sql += ")";
  }
  if (filter.account) sql += " AND sync_owner = " + parameter(std::string_view(*filter.account));
  sql += " ORDER BY created_at DESC, id DESC LIMIT " + parameter(static_cast<std::int64_t>(limit));

  return db_.query_list_values(sql, read_summary, values);
}

}  // namespace quendrile::storage
