// Test rows over the store's public operations and its connection.
#include "core/storage/testing/store_rows.h"

namespace quendrile::storage::testing {

std::int64_t add_history(Store& store, std::string_view text, std::string_view lang,
                         std::string_view mode, std::int64_t created_at) {
  return store.add_history_with_raw(text, std::nullopt, lang, mode, created_at);
}

std::int64_t prune_history_keep_last(Store& store, std::int64_t n) {
  // Rows are ranked newest first and equal created_at values are settled by the higher id, so the
  // cut is definite. With created_at 1, 2, 3 and n = 2, the row of 1 goes. With n = 0 the inner
  // list is empty and the whole table goes; a negative n means no limit in SQLite, so nothing
  // goes.
  return store.connection().execute(
      "DELETE FROM history WHERE id NOT IN "
      "(SELECT id FROM history ORDER BY created_at DESC, id DESC LIMIT ?1)",
      n);
}

std::vector<ReplacementPair> list_replacements(Store& store, std::string_view lang) {
  std::vector<ReplacementPair> pairs;
  for (const DictEntry& entry : store.list_terms(lang)) {
    // An entry without `replaces` gives no pair; one with several heard forms gives a pair for
    // each form that differs from the term.
    if (!entry.replaces) continue;
    for (std::string_view heard : heard_forms(*entry.replaces)) {
      if (heard == entry.term) continue;
      // The pair takes its own copy of the heard text, because a view must not outlive the string
      // it points into.
      pairs.push_back(ReplacementPair{std::string(heard), entry.term});
    }
  }
  return pairs;
}

std::optional<ModelInfo> get_model(Store& store, std::string_view name) {
  for (ModelInfo& model : store.list_models()) {
    if (model.name == name) return std::move(model);
  }
  return std::nullopt;
}

void upsert_model(Store& store, std::string_view name, std::string_view version,
                  std::string_view checksum, std::int64_t size_bytes, std::int64_t installed_at) {
  // `excluded` names the values this insert offered, so a second call with the same name
  // overwrites the row instead of failing.
  store.connection().execute(
      "INSERT INTO models (name, version, checksum, size_bytes, installed_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (name) DO UPDATE SET "
      "version = excluded.version, checksum = excluded.checksum, "
      "size_bytes = excluded.size_bytes, installed_at = excluded.installed_at",
      name, version, checksum, size_bytes, installed_at);
}

bool remove_model(Store& store, std::string_view name) {
  return store.connection().execute("DELETE FROM models WHERE name = ?1", name) != 0;
}

std::int64_t total_model_bytes(Store& store) {
  // SUM over an empty table is NULL, which COALESCE turns into the 0 that an integer read can
  // take.
  return store.connection().query_value<std::int64_t>(
      "SELECT COALESCE(SUM(size_bytes), 0) FROM models");
}

std::int64_t note_count(Store& store) {
  return store.connection().query_value<std::int64_t>(
      "SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL");
}

std::vector<NoteSummary> list_notes(Store& store, std::uint64_t limit) {
  return store.list_notes_filtered(limit, NoteFilter{});
}

std::vector<NoteSummary> search_notes(Store& store, std::string_view q, std::uint64_t limit) {
  return store.search_notes_filtered(q, limit, NoteFilter{});
}

}  // namespace quendrile::storage::testing
