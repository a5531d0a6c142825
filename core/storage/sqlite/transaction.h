// A transaction guard: begins on construction, commits on request, and rolls back on every
// other way out (an exception, an early return).
#pragma once

#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::sqlite {

class Transaction {
 public:
  enum class Behavior { Deferred, Immediate };

  // Runs "BEGIN DEFERRED" or "BEGIN IMMEDIATE"; a failure throws and leaves nothing begun.
  // Inside an enclosing transaction (below) it opens a savepoint instead: its commit keeps its
  // changes for the enclosing transaction, and its rollback undoes only its own changes.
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
  bool savepoint_ = false;
};

// An immediate transaction that the store calls made inside it join: their own guards become
// savepoints, so that a sequence of calls which each write in a transaction of their own
// commits as one, or leaves nothing when it is rolled back.
class EnclosingTransaction {
 public:
  explicit EnclosingTransaction(Connection& db);
  EnclosingTransaction(const EnclosingTransaction&) = delete;
  EnclosingTransaction& operator=(const EnclosingTransaction&) = delete;
  ~EnclosingTransaction();

  void commit() { transaction_.commit(); }

 private:
  Connection& db_;
  Transaction transaction_;
};

}  // namespace quendrile::storage::sqlite
