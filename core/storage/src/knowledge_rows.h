// Steps shared by the knowledge operations: the scope's account, a note's owner, the
// classification of one note, the revision guard, the name and id rules, new ids and the
// field row reader. Every refusal is StoreError::rejected.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/knowledge/classification.h"
#include "core/knowledge/entity.h"
#include "core/knowledge/scope.h"
#include "core/storage/knowledge_records.h"
#include "core/storage/sqlite/connection.h"
#include "core/storage/store_error.h"

namespace quendrile::storage::knowledge_rows {

// The account the scope's rows are kept under (none for the device); refused when the
// account is blank or longer than 256 bytes.
std::optional<std::string_view> scope_account(const knowledge::Scope& scope);

// The owner account of a note: its sync owner, else the text at "extra.recording_account" of
// its meta JSON, else none. Refused when the meta is not JSON, when a recording account is
// not a non-blank string of at most 256 bytes, or when it differs from the sync owner.
std::optional<std::string> effective_owner(std::optional<std::string_view> sync_owner,
                                           std::string_view meta);

// The classification of a note never classified in its scope: revision 0, nothing set.
knowledge::Classification empty_classification(std::string_view note_id);

// A stored payload and a note's tags column, refused when they do not read.
knowledge::Classification read_payload(std::string_view payload);
std::vector<std::string> read_tags(std::string_view tags);

// The classification of a live note in the account's scope, with the note's own tags. Refused
// for an unknown or deleted note, a note of another scope, or stored text that does not read.
knowledge::Classification classification(sqlite::Connection& db,
                                         std::optional<std::string_view> account,
                                         std::string_view note_id);

// Refuses an expected revision that a stored revision could never be followed by.
std::int64_t checked_expected_revision(std::uint64_t expected_revision);

// A usable knowledge name: at most 256 bytes, not blank, free of NUL.
bool good_name(std::string_view name);

// `prefix` followed by 32 lowercase hexadecimal digits from SQLite's random source.
std::string new_id(sqlite::Connection& db, std::string_view prefix);

// Whether the account's scope has an entity with that id and kind (archived ones count).
bool exists_entity(sqlite::Connection& db, std::optional<std::string_view> account,
                   std::string_view id, knowledge::EntityKind kind);

// The calendar date "YYYY-MM-DD" of an event time (Unix milliseconds) shifted by an offset in
// minutes; refused when the date is beyond SQLite's range.
std::string local_date(sqlite::Connection& db, std::int64_t event_at_ms, std::int32_t offset);

// The custom field with that id in the account's scope, or none.
std::optional<knowledge::FieldDefinition> field(sqlite::Connection& db,
                                                std::optional<std::string_view> account,
                                                std::string_view id);

// The archive of a listed record: refused when `records` has no record with that id, a conflict
// with the listed record at another revision, else `upsert` of the record with its archived
// flag set at the expected revision.
template <typename Record, typename Upsert>
KnowledgeMutation<Record> archive(std::vector<Record> records, std::string_view id,
                                  std::uint64_t expected_revision, Upsert&& upsert) {
  for (Record& record : records) {
    if (record.id != id) continue;
    if (expected_revision != static_cast<std::uint64_t>(record.revision)) {
      return {.applied = false, .record = std::move(record)};
    }
    record.archived = true;
    return upsert(record);
  }
  throw StoreError::rejected();
}

}  // namespace quendrile::storage::knowledge_rows
