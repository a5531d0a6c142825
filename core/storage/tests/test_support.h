// Shared fixtures of the store tests: private temporary folders and database files left by
// older builds (built from the first N migration scripts only).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/storage/schema.h"
#include "core/storage/sqlite/connection.h"
#include "core/storage/store.h"
#include "core/storage/store_error.h"

namespace quendrile::storage::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "store-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }
  std::string path(std::string_view name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

inline sqlite::Connection raw_connection(const std::string& path) {
  return sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// A database file as a build at schema `version` left it: scripts 1 .. version and the version
// number, nothing else (no seeds).
inline void build_file_at(const std::string& path, std::int64_t version) {
  sqlite::Connection db = raw_connection(path);
  for (std::int64_t v = 1; v <= version; ++v) db.execute_batch(migration_script(v));
  db.execute_batch("PRAGMA user_version = " + std::to_string(version));
}

template <typename F>
StoreError error_of(F&& f) {
  try {
    f();
  } catch (const StoreError& error) {
    return error;
  }
  ADD_FAILURE() << "no StoreError thrown";
  return StoreError::database(0, "");
}

inline std::int64_t count(sqlite::Connection& db, const std::string& table,
                          const std::string& where = "1") {
  return db.query_value<std::int64_t>("SELECT COUNT(*) FROM " + table + " WHERE " + where);
}

inline bool has_table(sqlite::Connection& db, std::string_view name) {
  return db.query_value<bool>(
      "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)", name);
}

}  // namespace quendrile::storage::testing
