/*
 * Converts note members to SQLite values for a write and stored values back for a read. Each JSON
 * text leaves through checked, and fields_text first walks its values for numbers that are not
 * finite. For unsigned numbers, to_column rejects bad input, while unsigned_at reports bad stored
 * data as a database error. insert_transcript sends its times through to_column and opens no
 * transaction, so undoing a partial insert is up to the caller.
 */
#include "core/storage/src/note_columns.h"

#include <cmath>
#include <limits>

#include "core/unicode/utf8.h"

namespace quendrile::storage::note_columns {

// Recurses through arrays and objects; integers, strings, booleans, null and empty containers
// pass.
bool all_numbers_finite(const json::Tree& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const json::Tree& element : value) {
      if (!all_numbers_finite(element)) return false;
    }
  }
  return true;
}

std::string checked(std::string text) {
  if (!unicode::is_valid_utf8(text)) throw StoreError::rejected();
  return text;
}

std::string fields_text(const std::map<std::string, json::Tree>& fields) {
  for (const auto& [key, value] : fields) {
    if (!all_numbers_finite(value)) throw StoreError::rejected();
  }
  json::Writer writer;
  json::write_value(writer, fields);
  return checked(writer.take());
}

std::string meta_text(const note::Meta& meta) { return checked(note::to_json(meta)); }

std::string tags_text(const std::vector<std::string>& tags) {
  json::Writer writer;
  json::write_value(writer, tags);
  return checked(writer.take());
}

std::string link_text(const note::Link& link) { return checked(note::to_json(link)); }

std::optional<note::Meta> read_meta(std::string_view text) {
  try {
    return note::Meta::from_json(text);
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

std::optional<std::string_view> recording_account(const note::Meta& meta) {
  auto found = meta.extra.find(std::string(kRecordingAccount));
  if (found == meta.extra.end()) return std::nullopt;
  // The view points into meta, which must outlive it.
  return std::string_view(found->second);
}

std::int64_t to_column(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    throw StoreError::rejected();
  }
  return static_cast<std::int64_t>(value);
}

std::uint64_t unsigned_at(const sqlite::Statement& row, int index, int bits) {
  const std::int64_t value = row.get<std::int64_t>(index);
  // The test for 64 bits comes first because shifting a 64-bit value by 64 is undefined. With 16
  // bits, 65535 shifts to 0 and fits, while 65536 shifts to 1 and is refused.
  const bool fits = value >= 0 && (bits >= 64 || (static_cast<std::uint64_t>(value) >> bits) == 0);
  if (!fits) {
    throw StoreError::database(SQLITE_MISMATCH,
                               "Integer " + std::to_string(value) + " out of range at index: " +
                                   std::to_string(index) + ", name: " + row.column_name(index));
  }
  return static_cast<std::uint64_t>(value);
}

void insert_transcript(sqlite::Connection& db, std::string_view note_id, std::int64_t first_idx,
                       const std::vector<note::Segment>& segments) {
  std::int64_t idx = first_idx;
  for (const note::Segment& segment : segments) {
    db.execute(
        "INSERT INTO note_transcript (note_id, idx, t0_ms, t1_ms, speaker, text, conf, lang) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        note_id, idx++, to_column(segment.t0_ms), to_column(segment.t1_ms), segment.speaker,
        segment.text, segment.conf, segment.lang);
  }
}

}  // namespace quendrile::storage::note_columns
