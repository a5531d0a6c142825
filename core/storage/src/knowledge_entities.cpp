// The scope's people, companies and departments: list, guarded upsert and archive.
#include "core/knowledge/checks.h"
#include "core/names/names.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// A stored kind with no matching name fails the read instead of falling back to a default.
knowledge::EntityKind entity_kind(std::string_view stored) {
  if (const auto kind = names::find<knowledge::EntityKind>(stored)) return *kind;
  throw StoreError::rejected();
}

// Columns kind, name, revision, archived from position `first`.
knowledge::Entity read_entity(std::string id, const sqlite::Statement& row, int first) {
  // The id comes separately because the upsert's query does not select it: there the columns start
  // at 0, in the list at 1.
  return knowledge::Entity{.id = std::move(id),
                           .kind = entity_kind(row.get<std::string>(first)),
                           .name = row.get<std::string>(first + 1),
                           .revision = row.get<std::int64_t>(first + 2),
                           .archived = row.get<bool>(first + 3)};
}

}  // namespace

std::vector<knowledge::Entity> Store::knowledge_entity_list(const knowledge::Scope& scope,
                                                            bool include_archived) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  // IS instead of = lets a scope without an account, bound as NULL, match the rows whose account
  // is NULL.
  return db_.query_list(
      "SELECT id, kind, name, revision, archived FROM knowledge_entities "
      "WHERE account IS ?1 AND (?2 OR archived = 0) ORDER BY kind, name, id",
      [](const sqlite::Statement& row) { return read_entity(row.get<std::string>(0), row, 1); },
      account, include_archived);
}

// Writes if the caller's expected revision matches the stored one, with 0 standing for a new
// entity. Stored at 3, an expected 3 writes 4, while an expected 2 changes nothing and returns the
// stored record with applied false. Invalid input throws instead.
KnowledgeMutation<knowledge::Entity> Store::knowledge_entity_upsert(
    const knowledge::Scope& scope, const knowledge::Entity& entity,
    std::uint64_t expected_revision) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  const std::int64_t expected = knowledge_rows::checked_expected_revision(expected_revision);
  if (!knowledge_rows::good_name(entity.name)) throw StoreError::rejected();
  knowledge::Entity given = entity;
  // A new entity may come without an id; the generated one reaches the caller in the returned
  // record.
  if (given.id.empty()) given.id = knowledge_rows::new_id(db_, "ent-");
  if (!knowledge::is_plain_id(given.id)) throw StoreError::rejected();

  sqlite::Transaction transaction(db_);
  // The lookup is limited to this scope, so an id held by another account looks absent here.
  const auto stored = db_.query_optional(
      "SELECT kind, name, revision, archived FROM knowledge_entities "
      "WHERE id = ?1 AND account IS ?2",
      [&given](const sqlite::Statement& row) { return read_entity(given.id, row, 0); }, given.id,
      account);
  std::int64_t revision = 1;
  if (stored) {
    if (stored->revision != expected) return {.applied = false, .record = *stored};
    // The kind is fixed at creation; the update clause below does not write it, so a changed kind
    // is refused rather than silently dropped.
    if (stored->kind != given.kind) throw StoreError::rejected();
    revision = stored->revision + 1;
  } else if (expected != 0) {
    // The caller expected an existing row but there is none, so its own record goes back unapplied
    // instead of being created.
    return {.applied = false, .record = given};
  }
  // The conflict clause repeats the scope and revision checks. An id owned by another account
  // passes the lookup as new, then conflicts here, fails the WHERE and changes no row.
  const std::int64_t changed = db_.execute(
      "INSERT INTO knowledge_entities (id, account, kind, name, revision, archived) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
      "revision = excluded.revision, archived = excluded.archived "
      "WHERE knowledge_entities.account IS ?2 AND knowledge_entities.revision = ?7",
      given.id, account, std::string(names::of(given.kind)), given.name, revision, given.archived,
      expected);
  if (changed == 0) throw StoreError::rejected();
  transaction.commit();
  // The returned record carries the new revision, which the caller needs as the expected one for
  // its next write.
  given.revision = revision;
  return {.applied = true, .record = std::move(given)};
}

// Searches a list that includes archived entities and writes through the upsert, so the archive
// write passes the same revision check and transaction.
KnowledgeMutation<knowledge::Entity> Store::knowledge_entity_archive(
    const knowledge::Scope& scope, std::string_view id, std::uint64_t expected_revision) {
  return knowledge_rows::archive(knowledge_entity_list(scope, true), id, expected_revision,
                                 [&](const auto& record) {
                                   return knowledge_entity_upsert(scope, record, expected_revision);
                                 });
}

}  // namespace quendrile::storage
