// Settings key/value rows, the dictation owner row and the installed model packs.
#include "core/knowledge/account.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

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
  auto account = db_.query_optional(
      "SELECT account FROM dictation_owner WHERE id = 0",
      [](const sqlite::Statement& row) { return row.get<std::optional<std::string>>(0); });
  return account ? *account : std::nullopt;
}

void Store::set_dictation_owner(std::optional<std::string_view> account) {
  if (account && !knowledge::is_usable_account(*account)) {
    throw StoreError::rejected();
  }
  db_.execute("UPDATE dictation_owner SET account = ?1 WHERE id = 0", account);
}

std::vector<ModelInfo> Store::list_models() {
  return db_.query_list(
      "SELECT name, version, checksum, size_bytes, installed_at FROM models ORDER BY name ASC",
      read_model);
}

std::optional<ModelInfo> Store::get_model(std::string_view name) {
  return db_.query_optional(
      "SELECT name, version, checksum, size_bytes, installed_at FROM models WHERE name = ?1",
      read_model, name);
}

void Store::upsert_model(std::string_view name, std::string_view version, std::string_view checksum,
                         std::int64_t size_bytes, std::int64_t installed_at) {
  db_.execute(
      "INSERT INTO models (name, version, checksum, size_bytes, installed_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (name) DO UPDATE SET "
      "version = excluded.version, checksum = excluded.checksum, "
      "size_bytes = excluded.size_bytes, installed_at = excluded.installed_at",
      name, version, checksum, size_bytes, installed_at);
}

bool Store::remove_model(std::string_view name) {
  return db_.execute("DELETE FROM models WHERE name = ?1", name) != 0;
}

std::int64_t Store::total_model_bytes() {
  return db_.query_value<std::int64_t>("SELECT COALESCE(SUM(size_bytes), 0) FROM models");
}

}  // namespace quendrile::storage
