// The statements a store runs, recorded as their SQL text (placeholders unexpanded) through
// SQLite's trace hook, for tests that check which statements ran and how SQLite plans them.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::testing {

class StatementLog {
 public:
  explicit StatementLog(sqlite::Connection& db) : db_(db) {
    sqlite3_trace_v2(db_.handle(), SQLITE_TRACE_STMT, &StatementLog::record, this);
  }
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;
  ~StatementLog() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }

  const std::vector<std::string>& statements() const { return statements_; }
  void clear() { statements_.clear(); }
  // The last statement that began with `prefix`; empty when none did.
  std::string last_starting_with(const std::string& prefix) const {
    for (auto it = statements_.rbegin(); it != statements_.rend(); ++it) {
      if (it->starts_with(prefix)) return *it;
    }
    return {};
  }

 private:
  static int record(unsigned, void* context, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    static_cast<StatementLog*>(context)->statements_.emplace_back(sql == nullptr ? "" : sql);
    return 0;
  }

  sqlite::Connection& db_;
  std::vector<std::string> statements_;
};

// The detail lines of SQLite's plan for `sql`, in order (its parameters left unbound, which the
// store's own statement layer would refuse).
inline std::vector<std::string> query_plan(sqlite::Connection& db, const std::string& sql) {
  const std::string explain = "EXPLAIN QUERY PLAN " + sql;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.handle(), explain.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    db.fail();
  }
  std::vector<std::string> lines;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
  }
  sqlite3_finalize(statement);
  return lines;
}

}  // namespace quendrile::storage::testing
