// Per-account vault rows: the consent that allows note synchronisation for an account and the
// pull cursors (the device-wide one and one per account).
#include "core/storage/store.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

// Consent has to be given explicitly: an account without a row counts as off.
bool Store::vault_consent(std::string_view account) {
  std::optional<bool> enabled = db_.query_optional(
      "SELECT enabled FROM vault_accounts WHERE account = ?1",
      [](const sqlite::Statement& row) { return row.get<bool>(0); }, account);
  return enabled.value_or(false);
}

void Store::set_vault_consent(std::string_view account, bool enabled) {
  if (unicode::is_blank(account)) throw StoreError::rejected();
  // The 0 applies to a new row only; on conflict just enabled changes, so switching consent off
  // and on again resumes from the old cursor.
  db_.execute(
      "INSERT INTO vault_accounts (account, enabled, pulled_until) VALUES (?1, ?2, 0) "
      "ON CONFLICT (account) DO UPDATE SET enabled = excluded.enabled",
      account, enabled);
}

// Relies on the row with id 0 that the version 9 script seeds.
std::int64_t Store::sync_cursor() {
  return db_.query_value<std::int64_t>("SELECT pulled_until FROM sync_cursor WHERE id = 0");
}

// With 50 stored, a given 30 keeps 50 and a given 70 stores 70.
void Store::set_sync_cursor(std::int64_t pulled_until, std::int64_t now) {
  db_.execute(
      "UPDATE sync_cursor SET pulled_until = max(pulled_until, ?1), last_run_at = ?2 WHERE id = 0",
      pulled_until, now);
}

std::int64_t Store::account_sync_cursor(std::string_view account) {
  std::optional<std::int64_t> cursor = db_.query_optional(
      "SELECT pulled_until FROM vault_accounts WHERE account = ?1",
      [](const sqlite::Statement& row) { return row.get<std::int64_t>(0); }, account);
  return cursor.value_or(0);
}

// A plain UPDATE, so an account without a row, or with consent off, is left unchanged without an
// error. The row has to come from set_vault_consent first.
void Store::set_account_sync_cursor(std::string_view account, std::int64_t pulled_until) {
  db_.execute(
      "UPDATE vault_accounts SET pulled_until = max(pulled_until, ?2) "
      "WHERE account = ?1 AND enabled = 1",
      account, pulled_until);
}

}  // namespace quendrile::storage
