// Note lists and search: summaries of live notes, newest first, paged by a keyset cursor and
// narrowed by origins, account and a search text, each answered by one query.
#include "core/storage/src/search_pattern.h"
#include "core/storage/store.h"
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

std::vector<NoteSummary> Store::list_notes(std::uint64_t limit) {
  return summaries_where(std::nullopt, limit, NoteFilter{});
}

std::vector<NoteSummary> Store::list_notes_filtered(std::uint64_t limit, const NoteFilter& filter) {
  return summaries_where(std::nullopt, limit, filter);
}

std::vector<NoteSummary> Store::search_notes(std::string_view q, std::uint64_t limit) {
  return search_notes_filtered(q, limit, NoteFilter{});
}

std::vector<NoteSummary> Store::search_notes_filtered(std::string_view q, std::uint64_t limit,
                                                      const NoteFilter& filter) {
  const std::string_view trimmed = unicode::trim_white_space(q);
  if (trimmed.empty()) return summaries_where(std::nullopt, limit, filter);
  const std::string pattern = search_pattern(trimmed);
  return summaries_where(pattern, limit, filter);
}

std::vector<NoteSummary> Store::summaries_where(std::optional<std::string_view> pattern,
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

  if (pattern) {
    const std::string p = parameter(*pattern);
    sql += " AND (lower(text) LIKE " + p + " ESCAPE '\\' OR lower(COALESCE(title, '')) LIKE " + p +
           " ESCAPE '\\')";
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
