// Settings key/value rows, the dictation owner row and the installed model packs.
#include "core/knowledge/account.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// Columns are read by position, so the order here must match the SELECT in list_models.
ModelInfo read_model(const sqlite::Statement& row) {
  return ModelInfo{
      .name = row.get<std::string>(0),
      .version = row.get<std::string>(1),
      .checksum = row.get<std::string>(2),
      .size_bytes = row.get<std::int64_t>(3),
      .installed_at = row.get<std::int64_t>(4),
  };
}

}  // namespace

// An absent key gives none, while a stored empty value gives an empty string.
std::optional<std::string> Store::get_setting(std::string_view key) {
  return db_.query_optional(
      "SELECT value FROM settings WHERE key = ?1",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, key);
}

void Store::set_setting(std::string_view key, std::string_view value) {
  db_.execute(
      "INSERT INTO settings (key, value) VALUES (?1, ?2) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
      key, value);
}

std::optional<std::string> Store::dictation_owner() {
  // The result is an optional inside an optional: the outer one says whether the row exists, the
  // inner one whether its account is NULL.
  auto account = db_.query_optional(
      "SELECT account FROM dictation_owner WHERE id = 0",
      [](const sqlite::Statement& row) { return row.get<std::optional<std::string>>(0); });
  // Both cases collapse into none.
  return account ? *account : std::nullopt;
}

void Store::set_dictation_owner(std::optional<std::string_view> account) {
  // No account skips the check, since it clears the owner.
  if (account && !knowledge::is_usable_account(*account)) {
    throw StoreError::rejected();
  }
  // This changes nothing unless the row with id 0 exists, which the version 14 script inserts.
  db_.execute("UPDATE dictation_owner SET account = ?1 WHERE id = 0", account);
}

std::vector<ModelInfo> Store::list_models() {
  return db_.query_list(
      "SELECT name, version, checksum, size_bytes, installed_at FROM models ORDER BY name ASC",
      read_model);
}

}  // namespace quendrile::storage
