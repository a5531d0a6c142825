#include "core/storage/sqlite/transaction.h"

namespace quendrile::storage::sqlite {

Transaction::Transaction(Connection& db, Behavior behavior) : db_(db) {
  db_.execute_batch(behavior == Behavior::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  active_ = true;
}

Transaction::~Transaction() { rollback(); }

void Transaction::commit() {
  if (!active_) return;
  try {
    db_.execute_batch("COMMIT");
    active_ = false;
  } catch (...) {
    rollback();
    throw;
  }
}

void Transaction::rollback() noexcept {
  if (!active_) return;
  active_ = false;
  if (!db_.is_autocommit()) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace quendrile::storage::sqlite
