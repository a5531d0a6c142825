// A transaction guard: begins on construction, commits on request, and rolls back on every
// other way out (an exception, an early return). Opened while another transaction is open on
// the connection, it is a savepoint inside that one: its commit releases the savepoint (the
// writes stand or fall with the enclosing transaction) and its rollback undoes only its own.
#pragma once

#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::sqlite {

class Transaction {
 public:
  enum class Behavior { Deferred, Immediate };

  // Runs "BEGIN DEFERRED" or "BEGIN IMMEDIATE" (a savepoint when a transaction is already
  // open, whatever the behaviour); a failure throws and leaves nothing begun.
  explicit Transaction(Connection& db, Behavior behavior = Behavior::Deferred);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Runs "COMMIT". When it fails and the connection is still inside the transaction, rolls back
  // (ignoring the rollback's own failure) and throws the commit's failure.
  void commit();
  // Rolls back now, ignoring the rollback's own failure.
  void rollback() noexcept;

 private:
  Connection& db_;
  bool active_ = false;
  bool nested_ = false;
};

}  // namespace quendrile::storage::sqlite
