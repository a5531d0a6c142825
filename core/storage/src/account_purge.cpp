// Note ownership changed wholesale: binding an unowned note to an account (its device-scope
// knowledge and recording progress move along) and purging one account's data from the device.
#include "core/note/dictation_ids.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_move.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// An account above knowledge::kMaxAccountBytes or blank is refused before anything is read.
void check_account(std::string_view account) {
  // The result is dropped: the call is made for the exception it throws on a bad account.
  knowledge_rows::scope_account(knowledge::Scope::for_account(std::string(account)));
}

// This device's history rows of the account's dictation notes; none without a device id.
std::uint64_t delete_dictation_history(sqlite::Connection& db, std::string_view account) {
  // Two cases collapse into none here: no identity row at all, and a row whose device_id is NULL.
  const std::optional<std::string> device_id =
      db.query_optional("SELECT device_id FROM device_identity", [](const sqlite::Statement& row) {
          return row.get<std::optional<std::string>>(0);
        }).value_or(std::nullopt);
  // The history rows are found through the notes, so this has to run while the account's notes
  // still exist.
  const std::vector<std::string> note_ids = db.query_list(
      "SELECT id FROM notes WHERE sync_owner = ?1 AND origin = 'dictation'",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, account);
  if (!device_id || device_id->empty()) return 0;
  std::uint64_t deleted = 0;
  for (const std::string& id : note_ids) {
    const std::optional<std::int64_t> rowid = note::dictation_history_rowid(id, *device_id);
    if (!rowid) continue;
    // Adds the rows really deleted, so a note whose history row is already gone counts as 0.
    deleted += static_cast<std::uint64_t>(db.execute("DELETE FROM history WHERE id = ?1", *rowid));
  }
  return deleted;
}

}  // namespace

// Owner, knowledge and recording progress change in one transaction, so a failure in any step
// leaves the note unowned with its data where it was.
void Store::bind_remote_note(std::string_view id, std::string_view account) {
  check_account(account);
  sqlite::Transaction transaction(db_);
  const std::optional<std::string> meta = db_.query_optional(
      "SELECT meta FROM notes WHERE id = ?1 AND sync_owner IS NULL",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, id);
  if (meta) {
    // The query matched a NULL sync_owner, so none is passed as the owner and the answer rests on
    // the meta. A note whose meta points to a different account is refused, and the throw rolls
    // back through the guard.
    const std::optional<std::string> owner = knowledge_rows::effective_owner(std::nullopt, *meta);
    if (owner && *owner != account) throw StoreError::rejected();
  }
  // Zero rows means the note is missing or already has an owner, even this same account; knowledge
  // and progress are then left alone.
  if (db_.execute("UPDATE notes SET sync_owner = ?2 WHERE id = ?1 AND sync_owner IS NULL", id,
                  account) == 0) {
    transaction.commit();
    return;
  }
  knowledge_move::rebind_on_owner_change(db_, id, account);
  // Progress rows that already carry an account keep it.
  db_.execute(
      "UPDATE recording_local_progress SET account = ?2 WHERE note_id = ?1 AND account IS NULL", id,
      account);
  transaction.commit();
}

// Everything is deleted in one transaction, so a failure part way leaves the account's data whole.
// In the notes delete, json_valid is tested first inside CASE because json_type raises an error on
// malformed text, which would abort the purge.
PurgeReport Store::purge_account(std::string_view account, bool lexicon) {
  check_account(account);
  PurgeReport report;
  sqlite::Transaction transaction(db_);
  // Must come before the notes are deleted, since it reads their ids to find the history rows.
  report.history = delete_dictation_history(db_, account);

  // Unowned notes recorded for the account go too. A meta that is not JSON names no account.
  report.notes = static_cast<std::uint64_t>(db_.execute(
      "DELETE FROM notes WHERE sync_owner = ?1 OR (sync_owner IS NULL AND "
      "CASE WHEN json_valid(meta) THEN json_type(meta, '$.extra.recording_account') = 'text' "
      "AND json_extract(meta, '$.extra.recording_account') = ?1 ELSE 0 END)",
      account));

  db_.execute("DELETE FROM knowledge_entities WHERE account = ?1", account);
  db_.execute("DELETE FROM knowledge_fields WHERE account = ?1", account);
  db_.execute("DELETE FROM knowledge_views WHERE account = ?1", account);
  db_.execute("DELETE FROM knowledge_view_selection WHERE account = ?1", account);
  db_.execute("DELETE FROM knowledge_scope_moves WHERE account = ?1", account);
  db_.execute("DELETE FROM vault_accounts WHERE account = ?1", account);
  // Matters when the lexicon is kept: the account's row stays, switched off. With `lexicon` set,
  // the row is deleted further down.
  db_.execute("UPDATE lexicon_accounts SET enabled = 0 WHERE account = ?1", account);
  // The single owner row is cleared if it names this account; another account's ownership stays
  // and is reported as false.
  report.owner_cleared =
      db_.execute("UPDATE dictation_owner SET account = NULL WHERE id = 0 AND account = ?1",
                  account) != 0;

  // Both tables are emptied with no account filter, so terms go whichever account they came from,
  // and the count includes dictionary tombstones. The claimed flag is then reset on the accounts
  // that remain.
  if (lexicon) {
    report.lexicon = static_cast<std::uint64_t>(db_.execute("DELETE FROM personal_dictionary"));
    report.lexicon += static_cast<std::uint64_t>(db_.execute("DELETE FROM snippets"));
    db_.execute("DELETE FROM lexicon_accounts WHERE account = ?1", account);
    db_.execute("UPDATE lexicon_accounts SET claimed = 0");
  }
  transaction.commit();
  return report;
}

}  // namespace quendrile::storage
