// The scope's custom field definitions: list, guarded upsert and archive.
#include <algorithm>

#include "core/knowledge/checks.h"
#include "core/names/names.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// Archived options count towards this limit too, since they have to stay in the list.
constexpr std::size_t kMaxOptions = 100;

bool is_select(knowledge::FieldKind kind) {
  return kind == knowledge::FieldKind::SingleSelect || kind == knowledge::FieldKind::MultiSelect;
}

// Every stored option id is still among the given options (options are archived, never
// removed).
bool keeps_options(const knowledge::FieldDefinition& stored,
                   const knowledge::FieldDefinition& given) {
  // Compares ids alone, so labels and order may change and options may be added. A field stored
  // without options passes with any list.
  return std::ranges::all_of(stored.options, [&given](const knowledge::FieldOption& kept) {
    return std::ranges::any_of(given.options, [&kept](const knowledge::FieldOption& option) {
      return option.id == kept.id;
    });
  });
}

}  // namespace

std::vector<knowledge::FieldDefinition> Store::knowledge_field_list(const knowledge::Scope& scope,
                                                                    bool include_archived) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  // Reads the ids first, which fixes the order by name and then id, and loads the definitions one
  // by one through the same reader the upsert uses.
  const std::vector<std::string> ids = db_.query_list(
      "SELECT id FROM knowledge_fields WHERE account IS ?1 AND (?2 OR archived = 0) "
      "ORDER BY name, id",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, account,
      include_archived);
  try {
    return knowledge::field_definitions_by_id(ids, [this, account](std::string_view id) {
      return knowledge_rows::field(db_, account, id);
    });
  } catch (const knowledge::FieldRowMissing&) {
    // A listed id whose row cannot be found on loading fails the whole list rather than being left
    // out.
    throw StoreError::rejected();
  }
}

// Follows the revision rule of the entity upsert: a new field expects 0 and gets revision 1, and a
// mismatch returns applied false with nothing written. The input checks come before the
// transaction, so bad input is refused without opening one.
KnowledgeMutation<knowledge::FieldDefinition> Store::knowledge_field_upsert(
    const knowledge::Scope& scope, const knowledge::FieldDefinition& field,
    std::uint64_t expected_revision) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  const std::int64_t expected = knowledge_rows::checked_expected_revision(expected_revision);
  if (!knowledge_rows::good_name(field.name)) throw StoreError::rejected();
  if (field.options.size() > kMaxOptions) throw StoreError::rejected();
  knowledge::FieldDefinition given = field;
  if (given.id.empty()) given.id = knowledge_rows::new_id(db_, "fld-");
  if (!knowledge::is_plain_id(given.id)) throw StoreError::rejected();
  // One bad option id or label refuses the whole field; no option is skipped or repaired.
  for (const knowledge::FieldOption& option : given.options) {
    if (!knowledge::is_plain_id(option.id) || !knowledge_rows::good_name(option.label)) {
      throw StoreError::rejected();
    }
  }
  // Options are accepted for the two select kinds alone; a select field may still have none.
  if (!is_select(given.kind) && !given.options.empty()) throw StoreError::rejected();

  sqlite::Transaction transaction(db_);
  const std::optional<knowledge::FieldDefinition> stored =
      knowledge_rows::field(db_, account, given.id);
  std::int64_t revision = 1;
  if (stored) {
    // A stale caller gets the current record back to compare with its own; the early return rolls
    // the transaction back.
    if (stored->revision != expected) return {.applied = false, .record = *stored};
    // Reached once the revisions agree, so these refusals concern the change itself: another kind,
    // or a list that lacks a stored option id.
    if (stored->kind != given.kind || !keeps_options(*stored, given)) {
      throw StoreError::rejected();
    }
    revision = stored->revision + 1;
  } else if (expected != 0) {
    return {.applied = false, .record = given};
  }
  // The options are stored as one text value and replaced whole by the update, so an id missing
  // from the given list would be lost; the check above prevents that.
  const std::string options = knowledge::options_to_json(given.options);
  const std::int64_t changed = db_.execute(
      "INSERT INTO knowledge_fields (id, account, name, kind, options, revision, archived) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
      "options = excluded.options, revision = excluded.revision, archived = excluded.archived "
      "WHERE knowledge_fields.account IS ?2 AND knowledge_fields.revision = ?8",
      given.id, account, given.name, std::string(names::of(given.kind)), options, revision,
      given.archived, expected);
  // No changed row means the id is already taken outside this scope, or the revision guard in the
  // WHERE did not match. The throw undoes the transaction.
  if (changed == 0) throw StoreError::rejected();
  transaction.commit();
  given.revision = revision;
  return {.applied = true, .record = std::move(given)};
}

// Passes archived fields along as well, so they can be found by id. The write goes through the
// upsert, which checks the name, options and expected revision again inside its own transaction.
KnowledgeMutation<knowledge::FieldDefinition> Store::knowledge_field_archive(
    const knowledge::Scope& scope, std::string_view id, std::uint64_t expected_revision) {
  return knowledge_rows::archive(
      knowledge_field_list(scope, true), id, expected_revision,
      [&](const auto& record) { return knowledge_field_upsert(scope, record, expected_revision); });
}

}  // namespace quendrile::storage
