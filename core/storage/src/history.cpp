// The dictation history: one row per finished dictation, newest first, pruned by age or count.
#include "core/storage/store.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

namespace {

// The raw text worth keeping beside the inserted text: trimmed, and none when it is blank, when
// the dictation was verbatim or when it says the same as the inserted text.
std::optional<std::string_view> raw_to_store(std::string_view inserted,
                                             std::optional<std::string_view> raw,
                                             std::string_view mode) {
  if (!raw) return std::nullopt;
  std::string_view trimmed = unicode::trim_white_space(*raw);
  if (trimmed.empty()) return std::nullopt;
  if (mode == "verbatim") return std::nullopt;
  if (trimmed == unicode::trim_white_space(inserted)) return std::nullopt;
  return trimmed;
}

}  // namespace

std::int64_t Store::add_history_with_raw(std::string_view text, std::optional<std::string_view> raw,
                                         std::string_view lang, std::string_view mode,
                                         std::int64_t created_at) {
  db_.execute("INSERT INTO history (text, raw, lang, mode, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
              text, raw_to_store(text, raw, mode), lang, mode, created_at);
  return db_.last_insert_rowid();
}

std::vector<HistoryEntry> Store::list_history(std::int64_t limit) {
  return db_.query_list(
      "SELECT id, text, raw, lang, mode, created_at FROM history "
      "ORDER BY created_at DESC, id DESC LIMIT ?1",
      [](const sqlite::Statement& row) {
        return HistoryEntry{
            .id = row.get<std::int64_t>(0),
            .text = row.get<std::string>(1),
            .raw = row.get<std::optional<std::string>>(2),
            .lang = row.get<std::string>(3),
            .mode = row.get<std::string>(4),
            .created_at = row.get<std::int64_t>(5),
        };
      },
      limit);
}

std::int64_t Store::clear_history() { return db_.execute("DELETE FROM history"); }

std::int64_t Store::prune_history_older_than(std::int64_t cutoff) {
  return db_.execute("DELETE FROM history WHERE created_at < ?1", cutoff);
}

std::int64_t Store::history_count() {
  return db_.query_value<std::int64_t>("SELECT COUNT(*) FROM history");
}

}  // namespace quendrile::storage
