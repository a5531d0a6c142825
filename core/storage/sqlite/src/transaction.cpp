#include "core/storage/sqlite/transaction.h"

namespace quendrile::storage::sqlite {

Transaction::Transaction(Connection& db, Behavior behavior) : db_(db) {
  savepoint_ = db_.enclosing_depth() > 0;
  if (savepoint_) {
    db_.execute_batch("SAVEPOINT nested");
  } else {
    db_.execute_batch(behavior == Behavior::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  }
  active_ = true;
}

Transaction::~Transaction() { rollback(); }

void Transaction::commit() {
  if (!active_) return;
  try {
    db_.execute_batch(savepoint_ ? "RELEASE nested" : "COMMIT");
    active_ = false;
  } catch (...) {
    rollback();
    throw;
  }
}

void Transaction::rollback() noexcept {
  if (!active_) return;
  active_ = false;
  // SQLite may already have ended the whole transaction after some failures.
  if (db_.is_autocommit()) return;
  const char* sql = savepoint_ ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK";
  sqlite3_exec(db_.handle(), sql, nullptr, nullptr, nullptr);
}

EnclosingTransaction::EnclosingTransaction(Connection& db)
    : db_(db), transaction_(db, Transaction::Behavior::Immediate) {
  ++db_.enclosing_depth_;
}

EnclosingTransaction::~EnclosingTransaction() { --db_.enclosing_depth_; }

}  // namespace quendrile::storage::sqlite
