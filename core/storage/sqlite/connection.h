// One SQLite connection with the helpers the store needs: statements run with bound values,
// batches, single-row and list queries, and a cache of prepared statements.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/storage/sqlite/statement.h"
#include "core/storage/store_error.h"

namespace quendrile::storage::sqlite {

class Connection {
 public:
  // Opens `path` with the sqlite3_open_v2 `flags`; fails with SQLite's error.
  static Connection open(const std::string& path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }

  // A new statement, owned by the caller.
  Statement prepare(std::string_view sql) const;

  // Runs one statement with its values bound to ?1 .. ?N; answers the rows it changed.
  template <typename... Args>
  std::int64_t execute(std::string_view sql, const Args&... args) {
    Lease lease = cached(sql);
    lease->bind_borrowed(args...);
    return lease->run();
  }

  // Runs every statement of `sql` in order, each to its end; the first failure stops the batch.
  void execute_batch(std::string_view sql);

  // Runs a query and maps its first row with `map(const Statement&)`; no row is "Query returned
  // no rows".
  template <typename Map, typename... Args>
  auto query_row(std::string_view sql, Map&& map, const Args&... args) {
    Lease lease = cached(sql);
    lease->bind_borrowed(args...);
    if (!lease->step()) throw StoreError::no_rows();
    return map(static_cast<const Statement&>(*lease));
  }

  // The first row mapped, or none when the query answers no row.
  template <typename Map, typename... Args>
  auto query_optional(std::string_view sql, Map&& map, const Args&... args)
      -> std::optional<std::invoke_result_t<Map, const Statement&>> {
    Lease lease = cached(sql);
    lease->bind_borrowed(args...);
    if (!lease->step()) return std::nullopt;
    return map(static_cast<const Statement&>(*lease));
  }

  // Every row mapped, in the query's order; a row that cannot be mapped fails the whole list.
  template <typename Map, typename... Args>
  auto query_list(std::string_view sql, Map&& map, const Args&... args)
      -> std::vector<std::invoke_result_t<Map, const Statement&>> {
    std::vector<std::invoke_result_t<Map, const Statement&>> rows;
    Lease lease = cached(sql);
    lease->bind_borrowed(args...);
    while (lease->step()) rows.push_back(map(static_cast<const Statement&>(*lease)));
    return rows;
  }

  // As query_list, with the values given as a list (statements built clause by clause).
  template <typename Map>
  auto query_list_values(std::string_view sql, Map&& map, std::span<const Value> values)
      -> std::vector<std::invoke_result_t<Map, const Statement&>> {
    std::vector<std::invoke_result_t<Map, const Statement&>> rows;
    Lease lease = cached(sql);
    lease->bind_values(values);
    while (lease->step()) rows.push_back(map(static_cast<const Statement&>(*lease)));
    return rows;
  }

  // The first column of the first row read as T.
  template <typename T, typename... Args>
  T query_value(std::string_view sql, const Args&... args) {
    return query_row(
        sql, [](const Statement& row) { return row.get<T>(0); }, args...);
  }

  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;
  // True while no transaction is open on the connection.
  bool is_autocommit() const;

  // Throws the connection's last error as a database failure.
  [[noreturn]] void fail() const;

 private:
  struct CachedStatement {
    Statement statement;
    bool busy = false;
  };

  // A statement borrowed from the cache (or made fresh when the cached one is in use); returned
  // reset, so that no read transaction outlives the call that used it.
  class Lease {
   public:
    Lease(CachedStatement* cached, std::unique_ptr<Statement> own)
        : cached_(cached), own_(std::move(own)) {}
    Lease(Lease&& other) noexcept
        : cached_(std::exchange(other.cached_, nullptr)), own_(std::move(other.own_)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Statement* operator->() { return cached_ != nullptr ? &cached_->statement : own_.get(); }
    Statement& operator*() { return *operator->(); }

   private:
    CachedStatement* cached_;
    std::unique_ptr<Statement> own_;
  };

  explicit Connection(sqlite3* db) : db_(db) {}
  Lease cached(std::string_view sql);
  void close() noexcept;

  sqlite3* db_ = nullptr;
  struct SqlHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view sql) const noexcept {
      return std::hash<std::string_view>{}(sql);
    }
  };
  std::unordered_map<std::string, std::unique_ptr<CachedStatement>, SqlHash, std::equal_to<>>
      cache_;
};

}  // namespace quendrile::storage::sqlite
