// The personal dictionary: terms per language with tombstones, replacement pairs and corrections
// learned from the user's edits.
#include <vector>

#include "core/storage/store.h"
#include "core/unicode/lower_case.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

namespace {

// Reads by position: a query using this reader must select id, lang, term, reading, replaces,
// created_at in that order.
DictEntry read_entry(const sqlite::Statement& row) {
  return DictEntry{
      .id = row.get<std::int64_t>(0),
      .lang = row.get<std::string>(1),
      .term = row.get<std::string>(2),
      .reading = row.get<std::optional<std::string>>(3),
      .replaces = row.get<std::optional<std::string>>(4),
      .created_at = row.get<std::int64_t>(5),
  };
}

}  // namespace

// Splits the newline-separated replacements into trimmed, non-blank forms: "a\n\n b " gives "a"
// and "b". The views point into `replaces`, so its text must outlive the result.
std::vector<std::string_view> heard_forms(std::string_view replaces) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Start may equal the size, for empty text or after a final newline; that pass yields an empty
  // line, which is dropped. The last line sets start to size + 1, which ends the loop.
  while (start <= replaces.size()) {
    std::size_t end = replaces.find('\n', start);
    if (end == std::string_view::npos) end = replaces.size();
    std::string_view line = unicode::trim_white_space(replaces.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Callers that want to keep an existing reading or replacement list must pass it back in. With a
// stored updated_at of 100, a `now` of 90 writes 101 and a `now` of 200 writes 200.
std::int64_t Store::add_term(std::string_view lang, std::string_view term,
                             std::optional<std::string_view> reading,
                             std::optional<std::string_view> replaces, std::int64_t now) {
  // A row with this key, live or tombstone, is changed in place: it keeps its id and created_at,
  // takes the new reading and replacements (none clears them), is revived, and its updated_at
  // moves forward by at least one.
  db_.execute(
      "INSERT INTO personal_dictionary (lang, term, reading, replaces, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (lang, term) DO UPDATE SET "
      "reading = excluded.reading, replaces = excluded.replaces, "
      "updated_at = MAX(excluded.updated_at, personal_dictionary.updated_at + 1), "
      "deleted_at = NULL",
      lang, term, reading, replaces, now);
  // Looked up by key because an upsert that takes the update path does not set SQLite's last
  // insert rowid.
  return db_.query_value<std::int64_t>(
      "SELECT id FROM personal_dictionary WHERE lang = ?1 AND term = ?2", lang, term);
}

// Leaves a tombstone instead of deleting the row, and moves updated_at forward even if the clock
// went back. False means the id is unknown or was already removed, in which case updated_at is
// untouched.
bool Store::remove_term(std::int64_t id, std::int64_t now) {
  return db_.execute(
             "UPDATE personal_dictionary SET deleted_at = ?2, "
             "updated_at = MAX(?2, updated_at + 1), reading = NULL, replaces = NULL "
             "WHERE id = ?1 AND deleted_at IS NULL",
             id, now) != 0;
}

bool Store::has_term(std::string_view lang, std::string_view term) {
  return db_.query_value<bool>(
      "SELECT EXISTS (SELECT 1 FROM personal_dictionary "
      "WHERE lang = ?1 AND term = ?2 AND deleted_at IS NULL)",
      lang, term);
}

// Entries stored under '*' are returned for any language, mixed with the language's own in term
// order.
std::vector<DictEntry> Store::list_terms(std::string_view lang) {
  return db_.query_list(
      "SELECT id, lang, term, reading, replaces, created_at FROM personal_dictionary "
      "WHERE (lang = ?1 OR lang = '*') AND deleted_at IS NULL ORDER BY term",
      read_entry, lang);
}

std::vector<DictEntry> Store::list_all_terms() {
  return db_.query_list(
      "SELECT id, lang, term, reading, replaces, created_at FROM personal_dictionary "
      "WHERE deleted_at IS NULL ORDER BY lang, term",
      read_entry);
}

// Tombstones are included because there is no deleted_at filter. The key is language plus term, so
// a spelling held in two languages appears twice.
std::vector<std::string> Store::term_spellings_including_removed() {
  return db_.query_list("SELECT term FROM personal_dictionary ORDER BY term",
                        [](const sqlite::Statement& row) { return row.get<std::string>(0); });
}

// Adds `heard` to the forms that `term` replaces, creating the term if needed; true means
// something was written.
bool Store::learn_correction(std::string_view lang, std::string_view heard, std::string_view term,
                             std::int64_t now) {
  heard = unicode::trim_white_space(heard);
  term = unicode::trim_white_space(term);
  // A newline inside `heard` would be split into several forms when read back. The comparison with
  // `term` is case-sensitive, so "anna" can still be learned for "Anna".
  if (heard.empty() || term.empty() || heard == term ||
      heard.find('\n') != std::string_view::npos) {
    return false;
  }

  struct Live {
    std::optional<std::string> reading;
    std::optional<std::string> replaces;
  };
  // A tombstone counts as absent here, so add_term below revives it with this form as its sole
  // replacement.
  auto live = db_.query_optional(
      "SELECT reading, replaces FROM personal_dictionary "
      "WHERE lang = ?1 AND term = ?2 AND deleted_at IS NULL",
      [](const sqlite::Statement& row) {
        return Live{row.get<std::optional<std::string>>(0), row.get<std::optional<std::string>>(1)};
      },
      lang, term);
  if (!live) {
    add_term(lang, term, std::nullopt, heard, now);
    return true;
  }

  // The forms are views into `live`, which must stay unchanged until the joined text is built.
  std::vector<std::string_view> forms =
      heard_forms(live->replaces ? std::string_view(*live->replaces) : std::string_view());
  const std::string heard_lower = unicode::lower_case(heard);
  for (std::string_view form : forms) {
    // Forms differing just in case are duplicates, so nothing is written and updated_at does not
    // move.
    if (unicode::lower_case(form) == heard_lower) return false;
  }
  // Rebuilt from the trimmed forms, so blank lines disappear: "a" and "b" plus a heard "c" become
  // "a\nb\nc".
  std::string joined;
  for (std::string_view form : forms) {
    joined += form;
    joined += '\n';
  }
  joined += heard;
  // The stored reading is passed along because add_term would otherwise clear it.
  add_term(lang, term, live->reading, joined, now);
  return true;
}

}  // namespace quendrile::storage
