/*
 * Wraps one prepared statement from compilation to finalization. A statement is compiled from
 * exactly one SQL statement, then bound, stepped row by row and read through typed column getters,
 * and a reset makes it ready to run again. Column reads need a current row and check the stored
 * type instead of letting SQLite convert it. The database pointer is only borrowed, for compiling
 * and for error details, while the statement handle is owned and passes on with a move.
 */
#include "core/storage/sqlite/statement.h"

#include <limits>
#include <utility>

namespace quendrile::storage::sqlite {

namespace {

// True when the text holds a further statement (not only white space and comments).
bool has_further_statement(sqlite3* db, const char* text, const char* end) {
  if (text == nullptr || text >= end) return false;
  sqlite3_stmt* next = nullptr;
  int rc = sqlite3_prepare_v2(db, text, static_cast<int>(end - text), &next, nullptr);
  sqlite3_finalize(next);
  // A tail that does not compile counts as a further statement too. After "SELECT 1;" the tail "--
  // done" gives no statement and no error, so it is accepted, while "SELECT 2" is refused.
  return rc != SQLITE_OK || next != nullptr;
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw StoreError::database(SQLITE_TOOBIG, "string or blob too big");
  }
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
  if (rc != SQLITE_OK) {
    // The error is captured first because later calls on the connection can replace its code and
    // message.
    StoreError error = StoreError::database(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw error;
  }
  if (stmt_ == nullptr) {
    throw StoreError::database(SQLITE_MISUSE, "not an SQL statement");
  }
  if (has_further_statement(db_, tail, sql.data() + sql.size())) {
    // The destructor does not run for an object whose constructor throws, so the compiled
    // statement must be finalized here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw StoreError::database(SQLITE_MISUSE, "Multiple statements provided");
  }
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), lifetime_(other.lifetime_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is released before the other's is taken over; finalizing null does
    // nothing.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    lifetime_ = other.lifetime_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::fail(int rc) const {
  (void)rc;
  // The details come from the connection, not from the code passed in, so this must run before any
  // other SQLite call on the same connection.
  throw StoreError::database(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

void Statement::begin_binding(int given) {
  // SQLite refuses to bind to a statement that is in mid-run, and a reset alone keeps the old
  // values, so both calls are needed.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // This is the highest parameter index, not the number of places used: "?1 = a OR ?1 = b" needs
  // one value, while a lone ?3 needs three.
  int needed = sqlite3_bind_parameter_count(stmt_);
  if (given != needed) throw StoreError::wrong_parameter_count(given, needed);
}

int Statement::named_index(std::string_view name) const {
  // SQLite wants a NUL-terminated name, which a view does not promise. The name includes its
  // prefix, as in ":id".
  std::string zero_terminated(name);
  int index = sqlite3_bind_parameter_index(stmt_, zero_terminated.c_str());
  if (index == 0) throw StoreError::invalid_parameter_name(zero_terminated);
  return index;
}

void Statement::bind_null(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(rc);
}

void Statement::bind_int(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bind_double(int index, double value) {
  if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bind_text(int index, std::string_view value) {
  // The length is passed, so texts with NUL characters are bound whole. An empty view may carry
  // no pointer at all, which SQLite would take for NULL.
  const char* bytes = value.data() != nullptr ? value.data() : "";
  int rc = sqlite3_bind_text64(stmt_, index, bytes, value.size(), lifetime_, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(rc);
}

void Statement::bind_blob(int index, std::span<const unsigned char> value) {
  // A null pointer would be bound as NULL, so an empty value becomes a blob of length zero and
  // still reads back as a blob.
  int rc = value.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                         : sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), lifetime_);
  if (rc != SQLITE_OK) fail(rc);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(rc);
}

std::int64_t Statement::run() {
  while (step()) {
  }
  // SQLite changes this count only on INSERT, UPDATE or DELETE; after any other statement it is
  // still the number from an earlier one.
  return sqlite3_changes64(db_);
}

void Statement::reset() noexcept {
  // The result is ignored because sqlite3_reset repeats the error of the last step, which step()
  // has already thrown. A moved-from statement holds null.
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? std::string(name) : std::string();
}

ColumnType Statement::column_type(int index) const {
  // The data count is zero when no row is current, so reading before the first step or after the
  // last row throws as well.
  if (index < 0 || index >= sqlite3_data_count(stmt_)) {
    throw StoreError::database(SQLITE_RANGE, "column index out of range: " + std::to_string(index));
  }
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Real;
    case SQLITE_TEXT:
      return ColumnType::Text;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    default:
      return ColumnType::Null;
  }
}

void Statement::expect(int index, ColumnType wanted) const {
  ColumnType actual = column_type(index);
  if (actual != wanted) throw StoreError::invalid_column_type(actual, index, column_name(index));
}

double Statement::read_double(int index) const {
  ColumnType actual = column_type(index);
  // Integers are accepted, so a stored 3 reads as 3.0; text, blobs and NULL are refused.
  if (actual != ColumnType::Real && actual != ColumnType::Integer) {
    throw StoreError::invalid_column_type(actual, index, column_name(index));
  }
  return sqlite3_column_double(stmt_, index);
}

std::string Statement::read_text(int index) const {
  expect(index, ColumnType::Text);
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // The size is asked for after the text, so it matches the UTF-8 form, and it keeps texts with
  // embedded NULs whole.
  int size = sqlite3_column_bytes(stmt_, index);
  if (bytes == nullptr) {
    if (sqlite3_errcode(db_) == SQLITE_NOMEM)
      throw StoreError::database(SQLITE_NOMEM, "out of memory");
    return {};
  }
  return std::string(bytes, static_cast<std::size_t>(size));
}

Blob Statement::read_blob(int index) const {
  expect(index, ColumnType::Blob);
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, index));
  int size = sqlite3_column_bytes(stmt_, index);
  // SQLite answers a null pointer for a blob of length zero.
  if (bytes == nullptr) return {};
  return Blob(bytes, bytes + size);
}

}  // namespace quendrile::storage::sqlite
