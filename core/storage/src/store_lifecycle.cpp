// Opening the database file, connection set-up, schema migration, the legacy dictation-id
// fix-up and the device id.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/note/dictation_ids.h"
#include "core/storage/private_folders.h"
#include "core/storage/schema.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/list_indexes.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

namespace fs = std::filesystem;

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Database names that SQLite does not read as a plain file path.
bool is_plain_file_name(const std::string& path) {
  return !path.empty() && path != ":memory:" && !path.starts_with("file:");
}

// Creates a missing database file with mode 0600 so that SQLite never creates it (or its WAL
// files, which copy the database's mode) readable by others. Failures are left to SQLite's open.
void create_private_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

void write_seed_settings(sqlite::Connection& db) {
  static constexpr std::string_view kSeeds[][2] = {
      {"cloud_dictation", "true"},
      {"history_retention", "30d"},
      {"first_run_pending", "true"},
  };
  for (const auto& seed : kSeeds) {
    db.execute("INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO NOTHING",
               seed[0], seed[1]);
  }
}

// Renames pending, never-uploaded dictation notes whose ids still have the legacy form
// "dictation-<digits>" to "dictation-<device id>-<number>", with their child rows.
void fix_legacy_dictation_ids(sqlite::Connection& db) {
  struct Legacy {
    std::string id;
    std::int64_t rowid;
  };
  std::vector<Legacy> legacy;
  auto ids = db.query_list(
      "SELECT id FROM notes WHERE sync_state = 'pending' AND server_rev IS NULL AND "
      "conflict_rev IS NULL AND id GLOB 'dictation-[0-9]*'",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); });
  for (auto& id : ids) {
    if (auto rowid = note::legacy_dictation_rowid(id)) legacy.push_back({std::move(id), *rowid});
  }
  if (legacy.empty()) return;

  std::string device_id = ensure_device_id_on(db);
  // Child rows still point at the old id until they are moved below; check at commit only.
  db.execute_batch("PRAGMA defer_foreign_keys = ON");
  for (const Legacy& old : legacy) {
    std::string new_id = note::dictation_note_id(device_id, old.rowid);
    bool taken = db.query_value<bool>("SELECT EXISTS (SELECT 1 FROM notes WHERE id = ?1)", new_id);
    if (taken) continue;
    db.execute("UPDATE notes SET id = ?1 WHERE id = ?2", new_id, old.id);
    db.execute("UPDATE note_audio SET note_id = ?1 WHERE note_id = ?2", new_id, old.id);
    db.execute("UPDATE note_transcript SET note_id = ?1 WHERE note_id = ?2", new_id, old.id);
    db.execute("UPDATE note_links SET note_id = ?1 WHERE note_id = ?2", new_id, old.id);
    db.execute("UPDATE knowledge_classifications SET note_id = ?1 WHERE note_id = ?2", new_id,
               old.id);
    // A payload that is not JSON is left as it is rather than failing every open of the file.
    db.execute(
        "UPDATE knowledge_classifications SET payload = json_set(payload, '$.note_id', ?1) "
        "WHERE note_id = ?1 AND json_valid(payload)",
        new_id);
  }
}

}  // namespace

Store Store::open(const std::string& path) {
  if (is_plain_file_name(path)) {
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
      std::string error = create_private_folders(parent);
      if (!error.empty()) {
        throw StoreError::database(SQLITE_CANTOPEN,
                                   "cannot create " + parent.string() + ": " + error);
      }
    }
    create_private_file(path);
  }
  return init(sqlite::Connection::open(path, kOpenFlags));
}

Store Store::open_in_memory() { return init(sqlite::Connection::open(":memory:", kOpenFlags)); }

Store Store::init(sqlite::Connection db) {
  db.execute_batch("PRAGMA foreign_keys = 1");
  try {
    db.execute_batch("PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000;");
  } catch (const StoreError&) {
    // Not fatal: the store works in any journal mode and without a busy timeout.
  }
  Store store(std::move(db));
  store.migrate();
  create_list_indexes(store.db_);
  return store;
}

void Store::migrate() {
  sqlite::Transaction transaction(db_, sqlite::Transaction::Behavior::Immediate);
  const auto version = db_.query_value<std::int64_t>("PRAGMA user_version");
  if (version < kSchemaVersion) {
    for (std::int64_t next = version < 0 ? 1 : version + 1; next <= kSchemaVersion; ++next) {
      db_.execute_batch(migration_script(next));
    }
    db_.execute_batch("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    if (version == 0) write_seed_settings(db_);
  }
  fix_legacy_dictation_ids(db_);
  transaction.commit();
}

std::int64_t Store::schema_version() {
  return db_.query_value<std::int64_t>("PRAGMA user_version");
}

std::string Store::ensure_device_id() { return ensure_device_id_on(db_); }

std::string Store::claim_device_id(std::string_view candidate) {
  return claim_device_id_on(db_, candidate);
}

std::string ensure_device_id_on(sqlite::Connection& db) {
  auto stored = db.query_value<std::optional<std::string>>(
      "SELECT device_id FROM device_identity WHERE id = 1");
  if (stored && !stored->empty()) return *stored;
  auto candidate = db.query_value<std::string>("SELECT 'dev-' || lower(hex(randomblob(12)))");
  return claim_device_id_on(db, candidate);
}

std::string claim_device_id_on(sqlite::Connection& db, std::string_view candidate) {
  db.execute(
      "UPDATE device_identity SET device_id = ?1 WHERE id = 1 AND "
      "(device_id IS NULL OR device_id = '')",
      candidate);
  return db.query_value<std::string>("SELECT device_id FROM device_identity WHERE id = 1");
}

}  // namespace quendrile::storage
