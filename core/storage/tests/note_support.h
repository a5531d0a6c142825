// Note fixtures of the store tests: small notes of each kind and direct reads of stored columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/note/note.h"
#include "core/storage/store.h"

namespace quendrile::storage::testing {

// Builds small notes with fixed field values for the store tests and reaches raw columns with SQL
// where the store's interface would hide them. text_note makes the base note, with updated_at
// equal to created_at, and meeting_note turns it into a meeting by changing the origin and adding
// one consent record. The two SQL helpers go through store.connection(), so they read and write a
// column as it stands, past the store's own note methods.
inline note::Note text_note(std::string id, std::string text = "hello",
                            std::int64_t created = 100) {
  note::Note n;
  n.id = std::move(id);
  n.origin = note::Origin::Quicknote;
  n.created_at = created;
  n.updated_at = created;
  n.text = std::move(text);
  return n;
}

inline note::Consent consent() {
  return note::Consent{
      .subject = "all participants", .at = 90, .notice_version = "v1", .method = "verbal"};
}

inline note::Note meeting_note(std::string id, std::string text = "agenda") {
  note::Note n = text_note(std::move(id), std::move(text));
  n.origin = note::Origin::Meeting;
  n.meta.consent.push_back(consent());
  return n;
}

inline note::AudioChunk chunk(std::string key) {
  return note::AudioChunk{.key = std::move(key),
                          .sha256 = std::string(64, 'a'),
                          .bytes = 2048,
                          .t0_ms = 0,
                          .duration_ms = 1500,
                          .codec = "aac"};
}

inline note::Segment segment(std::uint64_t t0, std::uint64_t t1, std::string text) {
  return note::Segment{.t0_ms = t0,
                       .t1_ms = t1,
                       .speaker = std::nullopt,
                       .text = std::move(text),
                       .conf = std::nullopt,
                       .lang = "en"};
}

// The column name is joined into the SQL text because a bound parameter can stand only for a
// value, so pass a plain column name; the id is bound as ?1.
inline std::string column_text(Store& store, std::string_view id, const std::string& column) {
  return store.connection().query_value<std::string>(
      "SELECT " + column + " FROM notes WHERE id = ?1", id);
}

// Puts a stored note into a synchronisation state directly.
inline void force_state(Store& store, std::string_view id, std::string_view state) {
  // An id without a row updates nothing and raises no error, so save the note first.
  store.connection().execute("UPDATE notes SET sync_state = ?2 WHERE id = ?1", id, state);
}

}  // namespace quendrile::storage::testing
