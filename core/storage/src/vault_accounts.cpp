// Per-account vault rows: the consent that allows note synchronisation for an account and the
// pull cursors (the device-wide one and one per account).
#include "core/storage/store.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

bool Store::vault_consent(std::string_view account) {
  std::optional<bool> enabled = db_.query_optional(
      "SELECT enabled FROM vault_accounts WHERE account = ?1",
      [](const sqlite::Statement& row) { return row.get<bool>(0); }, account);
  return enabled.value_or(false);
}

void Store::set_vault_consent(std::string_view account, bool enabled) {
  if (unicode::is_blank(account)) throw StoreError::rejected();
  db_.execute(
      "INSERT INTO vault_accounts (account, enabled, pulled_until) VALUES (?1, ?2, 0) "
      "ON CONFLICT (account) DO UPDATE SET enabled = excluded.enabled",
      account, enabled);
}

}  // namespace quendrile::storage
