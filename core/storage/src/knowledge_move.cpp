// Moving a device-scope classification into an account with copies of what it refers to.
#include "core/storage/src/knowledge_move.h"

#include "core/knowledge/knowledge.h"
#include "core/names/names.h"
#include "core/storage/src/knowledge_rows.h"

namespace quendrile::storage::knowledge_move {

namespace {

// Looks up the copy noted by record_copy. The key is kind, source id and account together, so the
// same device entity moved into two accounts has two separate copies.
std::optional<std::string> recorded_copy(sqlite::Connection& db, std::string_view kind,
                                         std::string_view source_id, std::string_view account) {
  return db.query_optional(
      "SELECT target_id FROM knowledge_scope_moves WHERE kind = ?1 AND source_id = ?2 AND "
      "account = ?3",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, kind, source_id,
      account);
}

// Has to run in the same transaction as the insert of the copy itself. A copy without this row
// would be cloned again by the next note that names the same source.
void record_copy(sqlite::Connection& db, std::string_view kind, std::string_view source_id,
                 std::string_view account, std::string_view target_id) {
  db.execute(
      "INSERT INTO knowledge_scope_moves (kind, source_id, account, target_id) "
      "VALUES (?1, ?2, ?3, ?4)",
      kind, source_id, account, target_id);
}

// The account's copy of a device field, made the first time.
knowledge::FieldDefinition mapped_field(sqlite::Connection& db, std::string_view account,
                                        std::string_view source_id) {
  // Reuse comes first: if two notes carry device field "fld-1", the first move inserts a copy and
  // the second ends here with that copy. A recorded copy that can no longer be read refuses the
  // move instead of making a second one.
  if (auto target = recorded_copy(db, "field", source_id, account)) {
    auto copy = knowledge_rows::field(db, account, *target);
    if (!copy) throw StoreError::rejected();
    return *copy;
  }
  auto source = knowledge_rows::field(db, std::nullopt, source_id);
  if (!source) throw StoreError::rejected();
  knowledge::FieldDefinition copy = *source;
  // Id and account are what differ from the source; the revision is carried over, so a field at
  // revision 4 starts at revision 4 in the account.
  copy.id = knowledge_rows::new_id(db, "fld-");
  db.execute(
      "INSERT INTO knowledge_fields (id, account, name, kind, options, revision, archived) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      copy.id, account, copy.name, std::string(names::of(copy.kind)),
      knowledge::options_to_json(copy.options), copy.revision, copy.archived);
  record_copy(db, "field", source_id, account, copy.id);
  return copy;
}

}  // namespace

std::string mapped_entity(sqlite::Connection& db, std::string_view account,
                          std::string_view source_id) {
  // Unlike mapped_field, this returns the recorded id without reading the entity, because callers
  // need the id and nothing else.
  if (auto target = recorded_copy(db, "entity", source_id, account)) return *target;
  struct Source {
    std::string kind;
    std::string name;
    std::int64_t revision;
    bool archived;
  };
  const Source source = db.query_row(
      "SELECT kind, name, revision, archived FROM knowledge_entities "
      "WHERE id = ?1 AND account IS NULL",
      [](const sqlite::Statement& row) {
        return Source{row.get<std::string>(0), row.get<std::string>(1), row.get<std::int64_t>(2),
                      row.get<bool>(3)};
      },
      source_id);
  const std::string id = knowledge_rows::new_id(db, "ent-");
  db.execute(
      "INSERT INTO knowledge_entities (id, account, kind, name, revision, archived) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      id, account, source.kind, source.name, source.revision, source.archived);
  record_copy(db, "entity", source_id, account, id);
  return id;
}

void rebind_on_owner_change(sqlite::Connection& db, std::string_view note_id,
                            std::string_view account) {
  const auto payload = db.query_optional(
      "SELECT payload FROM knowledge_classifications WHERE note_id = ?1 AND account IS NULL",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, note_id);
  // No device-scope row means nothing to move. This also makes a second call for the same note do
  // nothing, since the first one gave the row an account.
  if (!payload) return;
  knowledge::Classification c = knowledge_rows::read_payload(*payload);

  // Overwrites each id in place. A company named by several people and by the company list ends up
  // with one and the same new id, because mapped_entity finds its first copy again.
  const auto map = [&](std::string& id) { id = mapped_entity(db, account, id); };
  for (knowledge::PersonRef& person : c.people) {
    map(person.entity_id);
    if (person.company_id) map(*person.company_id);
    if (person.department_id) map(*person.department_id);
  }
  for (knowledge::CompanyRef& company : c.companies) map(company.entity_id);
  for (std::string& id : c.department_ids) map(id);

  knowledge::CustomValues rebuilt;
  // The values are keyed by field id, and the keys change too, so the map is built anew instead of
  // being edited while it is walked.
  for (auto& [field_id, value] : c.custom_values) {
    const knowledge::FieldDefinition target = mapped_field(db, account, field_id);
    if (target.kind == knowledge::FieldKind::Person ||
        target.kind == knowledge::FieldKind::Company) {
      // Person and company values hold an entity id as text, which needs mapping like the
      // references above; values of other kinds are moved over unchanged. A refusal here comes
      // after copies may have been inserted, so the caller must not commit.
      if (!value.is_string()) throw StoreError::rejected();
      value = mapped_entity(db, account, value.get_ref<const std::string&>());
    }
    rebuilt[target.id] = std::move(value);
  }
  c.custom_values = std::move(rebuilt);

  // Account and payload change together, so no account row is left pointing at device ids. The
  // other columns, such as revision and event time, keep their values. The account test is
  // repeated so that exactly one device row has to match.
  const std::int64_t changed = db.execute(
      "UPDATE knowledge_classifications SET account = ?2, payload = ?3 "
      "WHERE note_id = ?1 AND account IS NULL",
      note_id, account, knowledge::to_json(c));
  if (changed != 1) throw StoreError::rejected();
}

}  // namespace quendrile::storage::knowledge_move
