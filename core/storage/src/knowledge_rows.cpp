// Steps shared by the knowledge operations: scope accounts, note owners, classification reads,
// the revision guard, names, ids and the field row reader.
#include "core/storage/src/knowledge_rows.h"

#include <limits>

#include "core/json/json.h"
#include "core/knowledge/account.h"
#include "core/names/names.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage::knowledge_rows {

namespace {

constexpr std::size_t kMaxNameBytes = 256;
// One below the largest signed 64-bit value, so that the revision following an accepted one can
// still be stored.
constexpr std::uint64_t kMaxExpectedRevision =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - 1;

// Turns the parser's exception into the refusal that callers of this namespace expect;
// read_payload and read_tags do the same for their own formats.
json::Tree parse_or_refuse(std::string_view text) {
  try {
    return json::parse_tree(text);
  } catch (const json::Error&) {
    throw StoreError::rejected();
  }
}

}  // namespace

std::optional<std::string_view> scope_account(const knowledge::Scope& scope) {
  try {
    return knowledge::account(scope);
  } catch (const knowledge::InvalidAccountScope&) {
    throw StoreError::rejected();
  }
}

// A meta value that is not an object, or an "extra" that is not one, counts as having no recording
// account. Once the key is present, its value has to be a usable text, so even a JSON null is
// refused.
std::optional<std::string> effective_owner(std::optional<std::string_view> sync_owner,
                                           std::string_view meta) {
  const json::Tree top = parse_or_refuse(meta);
  std::optional<std::string> recording;
  if (top.is_object()) {
    const auto extra = top.find("extra");
    if (extra != top.end() && extra->is_object()) {
      const auto found = extra->find("recording_account");
      if (found != extra->end()) {
        if (!found->is_string()) throw StoreError::rejected();
        const auto& account = found->get_ref<const std::string&>();
        if (!knowledge::is_usable_account(account)) {
          throw StoreError::rejected();
        }
        recording = account;
      }
    }
  }
  // Disagreement is refused instead of letting one side win: owner "a" with recording account "b"
  // throws, while "a" with "a", or either one alone, gives that account. This rule must match the
  // scope conditions in scoped_sql, or a listed note could not be opened.
  if (sync_owner && recording && *sync_owner != *recording) throw StoreError::rejected();
  if (sync_owner) return std::string(*sync_owner);
  return recording;
}

knowledge::Classification empty_classification(std::string_view note_id) {
  knowledge::Classification empty;
  empty.note_id = std::string(note_id);
  return empty;
}

knowledge::Classification read_payload(std::string_view payload) {
  try {
    return knowledge::classification_from_json(payload);
  } catch (const json::Error&) {
    throw StoreError::rejected();
  }
}

std::vector<std::string> read_tags(std::string_view tags) {
  try {
    return knowledge::tags_from_json(tags);
  } catch (const json::Error&) {
    throw StoreError::rejected();
  }
}

// Checks the note first and reads its classification second, so a row kept for a note of another
// scope is not returned.
knowledge::Classification classification(sqlite::Connection& db,
                                         std::optional<std::string_view> account,
                                         std::string_view note_id) {
  struct NoteColumns {
    std::optional<std::string> sync_owner;
    std::string tags;
    std::string meta;
  };
  const auto note = db.query_optional(
      "SELECT sync_owner, tags, meta FROM notes WHERE id = ?1 AND deleted_at IS NULL",
      [](const sqlite::Statement& row) {
        return NoteColumns{row.get<std::optional<std::string>>(0), row.get<std::string>(1),
                           row.get<std::string>(2)};
      },
      note_id);
  if (!note) throw StoreError::rejected();
  const std::optional<std::string> owner = effective_owner(note->sync_owner, note->meta);
  // Two empty optionals are equal, which is the device scope reading a note without an owner. An
  // owned note read from the device scope differs and is refused.
  if (owner != account) throw StoreError::rejected();

  const auto payload = db.query_optional(
      "SELECT payload FROM knowledge_classifications WHERE note_id = ?1 AND account IS ?2",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, note_id, account);
  // A note without a row under this account is not an error: it reads as revision 0, which is what
  // a first patch has to expect.
  knowledge::Classification result =
      payload ? read_payload(*payload) : empty_classification(note_id);
  result.tags = read_tags(note->tags);
  return result;
}

std::int64_t checked_expected_revision(std::uint64_t expected_revision) {
  if (expected_revision > kMaxExpectedRevision) throw StoreError::rejected();
  return static_cast<std::int64_t>(expected_revision);
}

bool good_name(std::string_view name) {
  // The size is counted in bytes, not characters: 128 two-byte UTF-8 letters fit exactly, 129 do
  // not.
  return name.size() <= kMaxNameBytes && !unicode::is_blank(name) &&
         name.find('\0') == std::string_view::npos;
}

std::string new_id(sqlite::Connection& db, std::string_view prefix) {
  // Sixteen random bytes give the 32 digits. No lookup for an existing id is made.
  return db.query_value<std::string>("SELECT ?1 || lower(hex(randomblob(16)))", prefix);
}

bool exists_entity(sqlite::Connection& db, std::optional<std::string_view> account,
                   std::string_view id, knowledge::EntityKind kind) {
  // IS also matches the NULL account of device rows. An id that exists under a different kind
  // gives false, so a company id does not pass as a person.
  return db
      .query_optional(
          "SELECT 1 FROM knowledge_entities WHERE id = ?1 AND account IS ?2 AND kind = ?3",
          [](const sqlite::Statement&) { return true; }, id, account, std::string(names::of(kind)))
      .has_value();
}

std::string local_date(sqlite::Connection& db, std::int64_t event_at_ms, std::int32_t offset) {
  // Seconds rounded toward negative infinity, so that -1 ms is the last second of the day before.
  std::int64_t seconds = event_at_ms / 1000;
  // Division truncates toward zero, so a negative remainder needs one second less: -1 ms gives 0,
  // then -1, and falls on 1969-12-31. For -2000 ms the remainder is 0 and -2 stays.
  if (event_at_ms % 1000 < 0) --seconds;
  // The offset becomes a signed modifier such as "+120 minutes". An event at 82800000 ms, 23:00
  // UTC on 1970-01-01, is dated 1970-01-02 with it. strftime gives NULL for a time it cannot
  // represent, hence the optional.
  const auto date = db.query_value<std::optional<std::string>>(
      "SELECT strftime('%Y-%m-%d', ?1, 'unixepoch', printf('%+d minutes', ?2))", seconds, offset);
  if (!date) throw StoreError::rejected();
  return *date;
}

std::optional<knowledge::FieldDefinition> field(sqlite::Connection& db,
                                                std::optional<std::string_view> account,
                                                std::string_view id) {
  // Holds kind and options as raw text until the query is done; they are converted afterwards,
  // where a bad value can be refused.
  struct FieldColumns {
    knowledge::FieldDefinition definition;
    std::string kind;
    std::string options;
  };
  auto row = db.query_optional(
      "SELECT id, name, kind, options, revision, archived FROM knowledge_fields "
      "WHERE id = ?1 AND account IS ?2",
      [](const sqlite::Statement& r) {
        FieldColumns columns;
        columns.definition.id = r.get<std::string>(0);
        columns.definition.name = r.get<std::string>(1);
        columns.kind = r.get<std::string>(2);
        columns.options = r.get<std::string>(3);
        columns.definition.revision = r.get<std::int64_t>(4);
        columns.definition.archived = r.get<bool>(5);
        return columns;
      },
      id, account);
  // Absence is returned as an empty optional, while a row with an unknown kind or unreadable
  // options throws. Callers rely on the difference: mapped_field refuses on absence, and the patch
  // check answers that the value does not fit.
  if (!row) return std::nullopt;
  const std::optional<knowledge::FieldKind> kind = names::find<knowledge::FieldKind>(row->kind);
  if (!kind) throw StoreError::rejected();
  row->definition.kind = *kind;
  try {
    row->definition.options = knowledge::options_from_json(row->options);
  } catch (const json::Error&) {
    throw StoreError::rejected();
  }
  // The definition is a member of `row`, not a local variable of its own, so without the explicit
  // move it would be copied.
  return std::move(row->definition);
}

}  // namespace quendrile::storage::knowledge_rows
