// Saved views of a knowledge scope (list, guarded upsert, soft delete) and the scope's one
// selected view. A view whose stored filter no longer reads is left out of the list but can
// still be replaced by an upsert or deleted, so that it never locks its scope.
#include "core/knowledge/checks.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// Carries a row even when its filter does not read, so that callers still have the id, name and
// revision for their revision checks.
struct ViewRow {
  knowledge::SavedView view;
  bool filter_read = true;  // false: the stored filter text does not read (empty filter kept)
};

// Expects the columns id, name, filter, revision in that order; each SELECT that uses it must keep
// to it.
ViewRow read_view(const sqlite::Statement& row) {
  ViewRow out;
  out.view.id = row.get<std::string>(0);
  out.view.name = row.get<std::string>(1);
  out.view.revision = row.get<std::int64_t>(3);
  // Only a JSON error is turned into the flag; other exceptions still reach the caller.
  try {
    out.view.filter = knowledge::filter_from_json(row.get<std::string>(2));
  } catch (const json::Error&) {
    out.filter_read = false;
  }
  return out;
}

// The live view with that id in the account's scope.
std::optional<ViewRow> live_view(sqlite::Connection& db, std::optional<std::string_view> account,
                                 std::string_view id) {
  // IS also matches a NULL account with a NULL column, which is how device views are found; with =
  // the device scope would match nothing.
  return db.query_optional(
      "SELECT id, name, filter, revision FROM knowledge_views "
      "WHERE id = ?1 AND account IS ?2 AND deleted = 0",
      read_view, id, account);
}

}  // namespace

// The prefix keeps the keys apart: an account named "device" gets "account:device", not the
// device's own key.
std::string Store::scope_key(const knowledge::Scope& scope) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  if (!account) return "device";
  return "account:" + std::string(*account);
}

std::vector<knowledge::SavedView> Store::knowledge_view_list(const knowledge::Scope& scope) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  std::vector<knowledge::SavedView> views;
  for (ViewRow& row : db_.query_list("SELECT id, name, filter, revision FROM knowledge_views "
                                     "WHERE account IS ?1 AND deleted = 0 ORDER BY name, id",
                                     read_view, account)) {
    if (row.filter_read) views.push_back(std::move(row.view));
  }
  return views;
}

// Creates or replaces a view if the caller knows its current revision, with 0 standing for a view
// that does not exist yet. A revision mismatch is an ordinary result with applied false, while
// input that fails a check throws.
KnowledgeMutation<knowledge::SavedView> Store::knowledge_view_upsert(
    const knowledge::Scope& scope, const knowledge::SavedView& view,
    std::uint64_t expected_revision) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  const std::int64_t expected = knowledge_rows::checked_expected_revision(expected_revision);
  if (!knowledge_rows::good_name(view.name)) throw StoreError::rejected();
  // validate_filter answers with a value when it objects, so a value here means refusal.
  if (knowledge::validate_filter(view.filter)) throw StoreError::rejected();
  knowledge::SavedView given = view;
  if (given.id.empty()) given.id = knowledge_rows::new_id(db_, "view-");
  if (!knowledge::is_plain_id(given.id)) throw StoreError::rejected();

  // With no live row and expected 0, revision 1 is written. With a stored revision of 4, expected
  // 4 writes 5, and expected 3 changes nothing and hands back the stored view.
  std::int64_t revision = 1;
  if (std::optional<ViewRow> stored = live_view(db_, account, given.id)) {
    if (stored->view.revision != expected) return {.applied = false, .record = stored->view};
    revision = stored->view.revision + 1;
  } else if (expected != 0) {
    // The caller expected an existing view but the scope has no live one, so there is no stored
    // record to show and the given one goes back.
    return {.applied = false, .record = given};
  }
  const std::string filter = knowledge::to_json(given.filter);
  // The conflict is on id alone, so it can also hit a deleted view or one of another scope,
  // neither of which live_view reports. The WHERE clause repeats scope, liveness and revision so
  // that such a row is left untouched.
  const std::int64_t changed = db_.execute(
      "INSERT INTO knowledge_views (id, account, name, filter, revision) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
      "filter = excluded.filter, revision = excluded.revision "
      "WHERE knowledge_views.account IS ?2 AND knowledge_views.deleted = 0 "
      "AND knowledge_views.revision = ?6",
      given.id, account, given.name, filter, revision, expected);
  // No changed row means that the WHERE clause held the update back; without this check the caller
  // would be told that the view was saved.
  if (changed == 0) throw StoreError::rejected();
  given.revision = revision;
  return {.applied = true, .record = std::move(given)};
}

// A view that is absent, already deleted or in another scope throws; a stale revision returns
// applied false with the stored view, so the caller can decide again.
KnowledgeMutation<knowledge::SavedView> Store::knowledge_view_delete(
    const knowledge::Scope& scope, std::string_view id, std::uint64_t expected_revision) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  std::optional<ViewRow> stored = live_view(db_, account, id);
  if (!stored) throw StoreError::rejected();
  // Compared as unsigned, an expected revision beyond the signed range simply fails to match a
  // positive stored one.
  if (static_cast<std::uint64_t>(stored->view.revision) != expected_revision) {
    return {.applied = false, .record = std::move(stored->view)};
  }
  // The soft delete and the removal of the selection are committed together, so the selection does
  // not outlast the view.
  sqlite::Transaction transaction(db_);
  const std::int64_t changed = db_.execute(
      "UPDATE knowledge_views SET deleted = 1, revision = revision + 1 "
      "WHERE id = ?1 AND account IS ?2 AND deleted = 0 AND revision = ?3",
      id, account, stored->view.revision);
  if (changed == 0) throw StoreError::rejected();
  db_.execute("DELETE FROM knowledge_view_selection WHERE view_id = ?1 AND account IS ?2", id,
              account);
  transaction.commit();
  // The record is the view as read before the update, so its revision is one below that of the
  // deleted row.
  return {.applied = true, .record = std::move(stored->view)};
}

// The join makes a selection count only while its view is live and in the same scope; otherwise
// the answer is none, as when nothing is selected.
std::optional<std::string> Store::knowledge_view_selection_get(const knowledge::Scope& scope) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  const std::string key = scope_key(scope);
  return db_.query_optional(
      "SELECT s.view_id FROM knowledge_view_selection s JOIN knowledge_views v ON v.id = s.view_id "
      "WHERE s.scope_key = ?1 AND s.account IS ?2 AND v.account IS ?2 AND v.deleted = 0",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, key, account);
}

// A view id replaces the scope's selection, and none clears it; clearing an empty selection is no
// error.
void Store::knowledge_view_selection_set(const knowledge::Scope& scope,
                                         std::optional<std::string_view> view_id) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  const std::string key = scope_key(scope);
  sqlite::Transaction transaction(db_);
  if (view_id) {
    if (!knowledge::is_plain_id(*view_id)) throw StoreError::rejected();
    const bool live = db_.query_optional(
                             "SELECT 1 FROM knowledge_views "
                             "WHERE id = ?1 AND account IS ?2 AND deleted = 0",
                             [](const sqlite::Statement&) { return true; }, *view_id, account)
                          .has_value();
    // Without this check a deleted view or one of another scope could be stored as the selection.
    if (!live) throw StoreError::rejected();
    // scope_key is the conflict target, so a second choice overwrites the first instead of adding
    // a row.
    db_.execute(
        "INSERT INTO knowledge_view_selection (scope_key, account, view_id) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (scope_key) DO UPDATE SET view_id = excluded.view_id "
        "WHERE knowledge_view_selection.account IS ?2",
        key, account, *view_id);
  } else {
    db_.execute("DELETE FROM knowledge_view_selection WHERE scope_key = ?1 AND account IS ?2", key,
                account);
  }
  transaction.commit();
}

}  // namespace quendrile::storage
