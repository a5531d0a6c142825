/*
 * Opens a transaction, or a savepoint when the connection is already inside one, and ends it by
 * commit or rollback. The active flag turns a second ending into a no-op, so the destructor can
 * call rollback unconditionally.
 */
#include "core/storage/sqlite/transaction.h"

namespace quendrile::storage::sqlite {

Transaction::Transaction(Connection& db, Behavior behavior) : db_(db) {
  if (db_.is_autocommit()) {
    db_.execute_batch(behavior == Behavior::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  } else {
    db_.execute_batch("SAVEPOINT nested_transaction");
    nested_ = true;
  }
  active_ = true;
}

Transaction::~Transaction() { rollback(); }

void Transaction::commit() {
  if (!active_) return;
  try {
    db_.execute_batch(nested_ ? "RELEASE nested_transaction" : "COMMIT");
    active_ = false;
  } catch (...) {
    rollback();
    throw;
  }
}

void Transaction::rollback() noexcept {
  if (!active_) return;
  // Cleared first, so a failed rollback is not tried again by the destructor.
  active_ = false;
  // SQLite can end a transaction itself on some errors; nothing is left to undo then.
  if (db_.is_autocommit()) return;
  if (nested_) {
    // Undoes the savepoint's writes and removes it; the enclosing transaction stays open.
    sqlite3_exec(db_.handle(), "ROLLBACK TO nested_transaction; RELEASE nested_transaction",
                 nullptr, nullptr, nullptr);
  } else {
    sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

}  // namespace quendrile::storage::sqlite
