/*
 * Owns one database handle and a cache of prepared statements keyed by their SQL text. The query
 * helpers borrow a statement through a Lease, bind and step it, and the Lease's destructor resets
 * it for the next call. Batches bypass the cache and finalize each statement as they go. Failures
 * leave as StoreError, built from the handle's current error state.
 */
#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::sqlite {

Connection Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied into the error before the handle is
    // closed. SQLite usually gives a handle even when opening fails.
    StoreError error = db != nullptr
                           ? StoreError::database(sqlite3_extended_errcode(db), sqlite3_errmsg(db))
                           : StoreError::database(rc, sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw error;
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // Cached statements are finalized before their connection closes.
  cache_.clear();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Statement Connection::prepare(std::string_view sql) const { return Statement(db_, sql); }

Connection::Lease::~Lease() {
  if (cached_ != nullptr) {
    // The reset comes before the entry is marked free, so the next borrower never gets a statement
    // still in mid-query.
    cached_->statement.reset();
    cached_->busy = false;
  } else if (own_) {
    own_->reset();
  }
}

Connection::Lease Connection::cached(std::string_view sql) {
  auto found = cache_.find(sql);
  if (found == cache_.end()) {
    auto entry = std::make_unique<CachedStatement>(CachedStatement{Statement(db_, sql)});
    found = cache_.emplace(std::string(sql), std::move(entry)).first;
  }
  CachedStatement* entry = found->second.get();
  // A nested call with the same SQL, say from inside a row mapper, gets its own statement, so the
  // outer query's cursor stays in place.
  if (entry->busy) return Lease(nullptr, std::make_unique<Statement>(db_, sql));
  entry->busy = true;
  return Lease(entry, nullptr);
}

void Connection::execute_batch(std::string_view sql) {
  const char* text = sql.data();
  const char* end = sql.data() + sql.size();
  while (text < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, text, static_cast<int>(end - text), &raw, &tail);
    if (rc != SQLITE_OK) fail();
    if (raw == nullptr) break;  // only white space or comments remained
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(raw, &sqlite3_finalize);
    for (;;) {
      rc = sqlite3_step(raw);
      if (rc == SQLITE_ROW) continue;
      if (rc == SQLITE_DONE) break;
      fail();
    }
    // For "A; B" the tail starts just after the first semicolon, so B is compiled only after A has
    // run and can use tables A created.
    text = tail;
  }
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::is_autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

void Connection::fail() const {
  throw StoreError::database(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

}  // namespace quendrile::storage::sqlite
