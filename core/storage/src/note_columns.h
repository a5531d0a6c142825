// How a note's members become column values and back, shared by the note writes (whole notes
// and recording checkpoints): JSON columns, unsigned numbers and transcript rows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/note/link.h"
#include "core/note/meta.h"
#include "core/note/segment.h"
#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::note_columns {

// The meta extra key naming the account a recording note was made for.
inline constexpr std::string_view kRecordingAccount = "recording_account";

// Whether every number in the value is finite: JSON text cannot carry the others.
bool all_numbers_finite(const json::Tree& value);
// `text` when it is well-formed UTF-8, else StoreError::rejected (the JSON writer copies string
// bytes as they are).
std::string checked(std::string text);

// Compact JSON texts of the fields map (keys ascending), the meta record and the tag list.
// A value that JSON cannot carry faithfully (ill-formed UTF-8, a number that is not finite) is
// refused with StoreError::rejected instead of being stored altered.
std::string fields_text(const std::map<std::string, json::Tree>& fields);
std::string meta_text(const note::Meta& meta);
std::string tags_text(const std::vector<std::string>& tags);
// The payload of a link row: its object with "kind" first, refused like the texts above.
std::string link_text(const note::Link& link);

// A stored meta text, or none when it does not read as a meta record.
std::optional<note::Meta> read_meta(std::string_view text);

// The meta's recording account, when it names one.
std::optional<std::string_view> recording_account(const note::Meta& meta);

// An unsigned note number as SQLite's signed integer; refused (StoreError::rejected) above the
// signed 64-bit range rather than stored as a negative number.
std::int64_t to_column(std::uint64_t value);
// A stored integer that must fit an unsigned member of `bits` bits (at most 64); anything else
// is stored data that cannot be read (code 20).
std::uint64_t unsigned_at(const sqlite::Statement& row, int index, int bits = 64);

// Inserts the segments as transcript rows of the note, with consecutive idx from `first_idx`.
void insert_transcript(sqlite::Connection& db, std::string_view note_id, std::int64_t first_idx,
                       const std::vector<note::Segment>& segments);

}  // namespace quendrile::storage::note_columns
