// Snippets: spoken triggers per language with the texts they expand to, checked with the
// snippet rules, counted when they fire, and removed by leaving a tombstone.
#include <string>

#include "core/names/names.h"
#include "core/snippets/snippets.h"
#include "core/storage/store.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

namespace {

// snippet_row reads these columns by position, so both must change together. The trailing space
// lets callers append their WHERE directly.
constexpr std::string_view kSnippetColumns =
    "SELECT id, lang, \"trigger\", body, fired_count, last_fired_at, created_at FROM snippets ";

SnippetEntry snippet_row(const sqlite::Statement& row) {
  return SnippetEntry{
      .id = row.get<std::int64_t>(0),
      .lang = row.get<std::string>(1),
      .trigger = row.get<std::string>(2),
      .body = row.get<std::string>(3),
      .fired_count = row.get<std::int64_t>(4),
      .last_fired_at = row.get<std::optional<std::int64_t>>(5),
      .created_at = row.get<std::int64_t>(6),
  };
}

// No reason means the value passed its check; otherwise the reason's name goes into the thrown
// message.
void refuse_if(std::optional<snippets::Reason> reason, std::string_view what) {
  if (!reason) return;
  throw StoreError::invalid_parameter_name(std::string(what) +
                                           " rejected: " + std::string(names::of(*reason)));
}

}  // namespace

// Both checks run before any write, so a refused snippet leaves the table untouched.
std::int64_t Store::add_snippet(std::string_view lang, std::string_view trigger,
                                std::string_view body, std::int64_t now) {
  refuse_if(snippets::validate_trigger(trigger), "snippet trigger");
  refuse_if(snippets::validate_body(body), "snippet body");
  // The same trimmed key is used for the upsert and for the id lookup below; with the raw trigger
  // the lookup could miss the row.
  const std::string_view trimmed = unicode::trim_white_space(trigger);
  // A row with this key, live or tombstone, takes the new body and is revived; its id, creation
  // time and firing counts stay, and its updated_at moves forward by at least one.
  db_.execute(
      "INSERT INTO snippets (lang, \"trigger\", body, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT (lang, \"trigger\") DO UPDATE SET "
      "body = excluded.body, updated_at = MAX(excluded.updated_at, snippets.updated_at + 1), "
      "deleted_at = NULL",
      lang, trimmed, body, now);
  // The id is looked up by key because SQLite's last insert rowid is not set when the upsert
  // updates an existing row.
  return db_.query_value<std::int64_t>(
      "SELECT id FROM snippets WHERE lang = ?1 AND \"trigger\" = ?2", lang, trimmed);
}

// updated_at moves forward even if the clock went back: with 100 stored and now 90 it becomes 101,
// while deleted_at is 90. The deleted_at condition makes a second removal return false and leave
// both times alone.
bool Store::remove_snippet(std::int64_t id, std::int64_t now) {
  return db_.execute(
             "UPDATE snippets SET deleted_at = ?2, updated_at = MAX(?2, updated_at + 1), "
             "body = '' WHERE id = ?1 AND deleted_at IS NULL",
             id, now) != 0;
}

bool Store::has_snippet(std::string_view lang, std::string_view trigger) {
  return db_.query_value<bool>(
      "SELECT EXISTS (SELECT 1 FROM snippets "
      "WHERE lang = ?1 AND \"trigger\" = ?2 AND deleted_at IS NULL)",
      lang, unicode::trim_white_space(trigger));
}

// Ordering is by id, so a revived snippet returns to its old place.
std::vector<SnippetEntry> Store::list_snippets(std::string_view lang) {
  return db_.query_list(std::string(kSnippetColumns) +
                            "WHERE (lang = ?1 OR lang = '*') AND deleted_at IS NULL ORDER BY id",
                        snippet_row, lang);
}

std::vector<SnippetEntry> Store::list_all_snippets() {
  return db_.query_list(
      std::string(kSnippetColumns) + "WHERE deleted_at IS NULL ORDER BY lang, \"trigger\"",
      snippet_row);
}

// updated_at is left alone, so a firing does not count as an edit when copies are merged by update
// time.
std::uint64_t Store::record_snippet_fire(const std::vector<std::int64_t>& ids, std::int64_t now) {
  std::uint64_t recorded = 0;
  for (const std::int64_t id : ids) {
    // A removed or unknown id adds 0. For ids 3, 3 and 9 with 9 removed, the result is 2 and
    // snippet 3 gains two firings.
    recorded += static_cast<std::uint64_t>(
        db_.execute("UPDATE snippets SET fired_count = fired_count + 1, last_fired_at = ?2 "
                    "WHERE id = ?1 AND deleted_at IS NULL",
                    id, now));
  }
  return recorded;
}

}  // namespace quendrile::storage
