/*
 * Pins down the thin layer over SQLite that the store is built on: error texts, parameter binding,
 * typed column reads, query forms, batches and the transaction guard. Each test opens a private
 * in-memory database, runs SQL through Connection, and checks either the mapped value or the
 * StoreError that comes out. The later tests look at what remains after an early exit: statements
 * must not stay active, and a transaction must not stay open unless an outer guard still holds it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/storage/sqlite/connection.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/store_error.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage::sqlite {
namespace {

using ::testing::HasSubstr;

constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;

// Each call opens a separate database, since SQLite gives every ":memory:" connection its own. It
// lives only as long as the returned connection.
Connection memory() { return Connection::open(":memory:", kFlags); }

using storage::testing::error_of;

TEST(StoreErrorText, EachKindRendersItsText) {
  struct Case {
    StoreError error;
    StoreError::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {StoreError::no_rows(), StoreError::Kind::NoRows, "Query returned no rows"},
      {StoreError::rejected(), StoreError::Kind::Rejected, "Query is not read-only"},
      {StoreError::invalid_parameter_name("bad account"), StoreError::Kind::InvalidParameterName,
       "Invalid parameter name: bad account"},
      {StoreError::invalid_column_type(ColumnType::Real, 3, "size"),
       StoreError::Kind::InvalidColumnType, "Invalid column type Real at index: 3, name: size"},
      {StoreError::wrong_parameter_count(1, 2), StoreError::Kind::WrongParameterCount,
       "Wrong number of parameters passed to query. Got 1, needed 2"},
      {StoreError::database(19, "invalid recording checkpoint"), StoreError::Kind::Database,
       "invalid recording checkpoint"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.text);
    // The same text must be reachable through what(), for code that catches the error only as a
    // standard exception.
    EXPECT_STREQ(c.error.what(), c.text.c_str());
  }
  EXPECT_EQ(StoreError::database(19, "x").code(), 19);
  // SQLite keeps the primary code in the low byte of an extended one: 2067 is 8 * 256 + 19, so the
  // primary code is 19.
  EXPECT_EQ(StoreError::database(2067, "x").primary_code(), 19);
}

TEST(StoreErrorText, ColumnTypeNames) {
  EXPECT_EQ(names::of(ColumnType::Null), "Null");
  EXPECT_EQ(names::of(ColumnType::Integer), "Integer");
  EXPECT_EQ(names::of(ColumnType::Real), "Real");
  EXPECT_EQ(names::of(ColumnType::Text), "Text");
  EXPECT_EQ(names::of(ColumnType::Blob), "Blob");
}

// SQLite itself reads an unbound parameter as NULL, so a forgotten argument would quietly change
// the result. The layer compares the counts and refuses both too few and too many.
TEST(Binding, ParameterCountMustMatch) {
  Connection db = memory();
  EXPECT_EQ(error_of([&] { db.query_value<std::int64_t>("SELECT ?1 + ?2", 1); }).message(),
            "Wrong number of parameters passed to query. Got 1, needed 2");
  EXPECT_EQ(error_of([&] { db.query_value<std::int64_t>("SELECT ?1", 1, 2, 3); }).message(),
            "Wrong number of parameters passed to query. Got 3, needed 1");
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT ?1 + ?2", 40, 2), 42);
}

TEST(Binding, UnknownNameIsRefused) {
  Connection db = memory();
  Statement statement = db.prepare("SELECT :known");
  StoreError error = error_of([&] { statement.bind_named(":unknown", 1); });
  EXPECT_EQ(error.kind(), StoreError::Kind::InvalidParameterName);
  EXPECT_EQ(error.message(), "Invalid parameter name: :unknown");
  // The refused name leaves the statement usable: it can still be bound and stepped.
  statement.bind_named(":known", 7);
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.get<std::int64_t>(0), 7);
}

TEST(Binding, CallerTextIsDataNotSql) {
  Connection db = memory();
  db.execute_batch("CREATE TABLE t (v TEXT) STRICT");
  // Pasted into the SQL, the quote would end the literal and the rest would run as a statement.
  // Bound as a parameter, the text comes back unchanged and the table still exists.
  const std::string hostile = "x'); DROP TABLE t; --";
  db.execute("INSERT INTO t (v) VALUES (?1)", hostile);
  EXPECT_EQ(db.query_value<std::string>("SELECT v FROM t"), hostile);
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 't'"), 1);
}

TEST(Binding, ValuesKeepTheirTypes) {
  Connection db = memory();
  // The explicit length of 3 matters, because building the string from a plain literal would stop
  // at the NUL byte. The round trip shows that binding and reading both go by length.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(db.query_value<std::string>("SELECT ?1", with_nul), with_nul);
  EXPECT_EQ(db.query_value<std::string>("SELECT typeof(?1)", std::optional<std::string>()), "null");
  EXPECT_EQ(db.query_value<std::string>("SELECT typeof(?1)", nullptr), "null");
  EXPECT_EQ(db.query_value<std::string>("SELECT typeof(?1)", true), "integer");
  EXPECT_EQ(db.query_value<std::string>("SELECT typeof(?1)", 1.5), "real");
  // A string literal is a pointer, which C++ would also convert to bool, so this guards against it
  // being bound as an integer.
  EXPECT_EQ(db.query_value<std::string>("SELECT typeof(?1)", "text"), "text");
  // A default string_view has a null data pointer, and SQLite binds a null pointer as NULL. Empty
  // text must nevertheless stay text, and likewise an empty blob must stay a blob.
  EXPECT_EQ(db.query_value<std::string>("SELECT typeof(?1)", std::string_view()), "text");
  EXPECT_EQ(db.query_value<std::string>("SELECT typeof(?1)", BlobRef{}), "blob");
  const unsigned char bytes[] = {0, 1, 2};
  EXPECT_EQ(db.query_value<Blob>("SELECT ?1", BlobRef{bytes}), Blob({0, 1, 2}));
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT ?1", INT64_MIN), INT64_MIN);
}

TEST(Binding, ValueListsBindInOrder) {
  Connection db = memory();
  const std::string text = "a'b";
  const Value values[] = {nullptr, std::int64_t{42}, 1.5, std::string_view(text)};
  // Reads every column as text, and text readers refuse other types. That is why the query wraps
  // the NULL in typeof and appends '' to the two numbers.
  auto row = [](const Statement& r) {
    return r.get<std::string>(0) + "|" + r.get<std::string>(1) + "|" + r.get<std::string>(2) + "|" +
           r.get<std::string>(3);
  };
  EXPECT_EQ(db.query_list_values("SELECT typeof(?1), ?2 || '', ?3 || '', ?4", row, values),
            (std::vector<std::string>{"null|42|1.5|a'b"}));
  EXPECT_EQ(error_of([&] {
              db.query_list_values("SELECT ?1, ?2, ?3", row, std::span(values, 2));
            }).message(),
            "Wrong number of parameters passed to query. Got 2, needed 3");
  // The cached statement is bound afresh on the next call.
  const Value none[] = {std::int64_t{0}};
  // The bound 0 makes the WHERE clause false, so the row mapper, which reads four columns, is not
  // run on this one-column query.
  EXPECT_TRUE(db.query_list_values("SELECT 1 WHERE ?1", row, none).empty());
}

// One stored value per storage class, each read as every supported type.
TEST(ColumnReads, TypeRules) {
  Connection db = memory();
  // An ANY column in a STRICT table stores each value without conversion, so the five rows keep
  // five different storage classes.
  db.execute_batch(
      "CREATE TABLE t (k INTEGER PRIMARY KEY, v ANY) STRICT;"
      "INSERT INTO t VALUES (1, NULL), (2, 42), (3, 1.5), (4, 'word'), (5, X'00FF');");
  using Read = std::variant<std::int64_t, double, bool, std::string, Blob, std::monostate>;
  // Returns the error text as the first alternative or the value read as the second. Only the type
  // of tag is used, to choose the reader. Text that was read sits inside Read, so it cannot be
  // confused with an error message.
  auto read = [&](int key, auto tag) -> std::variant<std::string, Read> {
    using T = decltype(tag);
    try {
      return db.query_row(
          "SELECT v FROM t WHERE k = ?1",
          [](const Statement& row) -> Read {
            // Read has no alternative for an optional, so it is unwrapped here into its number or
            // monostate.
            if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
              auto value = row.get<T>(0);
              return value ? Read(*value) : Read(std::monostate{});
            } else {
              return Read(row.get<T>(0));
            }
          },
          key);
    } catch (const StoreError& error) {
      EXPECT_EQ(error.kind(), StoreError::Kind::InvalidColumnType);
      return error.message();
    }
  };
  auto refused = [](const char* type) {
    return std::variant<std::string, Read>(std::string("Invalid column type ") + type +
                                           " at index: 0, name: v");
  };
  auto value = [](Read r) { return std::variant<std::string, Read>(std::move(r)); };

  // Integer readers take only Integer.
  EXPECT_EQ(read(1, std::int64_t{}), refused("Null"));
  EXPECT_EQ(read(2, std::int64_t{}), value(std::int64_t{42}));
  EXPECT_EQ(read(3, std::int64_t{}), refused("Real"));
  EXPECT_EQ(read(4, std::int64_t{}), refused("Text"));
  EXPECT_EQ(read(5, std::int64_t{}), refused("Blob"));
  // Real readers take Real and Integer.
  EXPECT_EQ(read(2, double{}), value(42.0));
  EXPECT_EQ(read(3, double{}), value(1.5));
  EXPECT_EQ(read(4, double{}), refused("Text"));
  // Booleans are integers.
  EXPECT_EQ(read(2, bool{}), value(true));
  EXPECT_EQ(read(3, bool{}), refused("Real"));
  // Text readers take only Text.
  EXPECT_EQ(read(4, std::string{}), value(std::string("word")));
  EXPECT_EQ(read(2, std::string{}), refused("Integer"));
  EXPECT_EQ(read(5, std::string{}), refused("Blob"));
  EXPECT_EQ(read(1, std::string{}), refused("Null"));
  // Blob readers take only Blob.
  EXPECT_EQ(read(5, Blob{}), value(Blob({0x00, 0xFF})));
  EXPECT_EQ(read(4, Blob{}), refused("Text"));
  // Optional readers answer none for Null and apply the inner rule otherwise.
  EXPECT_EQ(read(1, std::optional<std::int64_t>{}), value(std::monostate{}));
  EXPECT_EQ(read(2, std::optional<std::int64_t>{}), value(std::int64_t{42}));
  EXPECT_EQ(read(4, std::optional<std::int64_t>{}), refused("Text"));
}

// The first column reads without trouble, so the error must come from the second. Its index counts
// from 0, and its name is the alias given in the query.
TEST(ColumnReads, IndexAndNameOfTheFailingColumn) {
  Connection db = memory();
  StoreError error = error_of([&] {
    db.query_row("SELECT 1 AS a, 'x' AS second", [](const Statement& row) {
      row.get<std::int64_t>(0);
      return row.get<std::int64_t>(1);
    });
  });
  EXPECT_EQ(error.message(), "Invalid column type Text at index: 1, name: second");
}

// An empty result has three outcomes: a single-value query throws NoRows, an optional query
// returns no value, and a list query returns an empty list.
TEST(Queries, NoRowsAndOptionalRows) {
  Connection db = memory();
  db.execute_batch("CREATE TABLE t (v INTEGER) STRICT");
  StoreError error = error_of([&] { db.query_value<std::int64_t>("SELECT v FROM t"); });
  EXPECT_EQ(error.kind(), StoreError::Kind::NoRows);
  EXPECT_EQ(error.message(), "Query returned no rows");
  EXPECT_FALSE(db.query_optional("SELECT v FROM t", [](const Statement& r) {
                   return r.get<std::int64_t>(0);
                 }).has_value());
  EXPECT_TRUE(db.query_list("SELECT v FROM t", [](const Statement& r) {
                  return r.get<std::int64_t>(0);
                }).empty());
}

TEST(Queries, SqliteFailuresKeepSqliteText) {
  Connection db = memory();
  db.execute_batch("CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER) STRICT");
  db.execute("INSERT INTO t (k, n) VALUES (?1, ?2)", "a", 1);
  StoreError duplicate = error_of([&] { db.execute("INSERT INTO t (k, n) VALUES ('a', 2)"); });
  EXPECT_EQ(duplicate.kind(), StoreError::Kind::Database);
  EXPECT_EQ(duplicate.message(), "UNIQUE constraint failed: t.k");
  // The error keeps the extended code, which tells a primary key clash from other constraint
  // failures, and primary_code gives the general one. The message says UNIQUE even for a primary
  // key, so code that must tell them apart needs code().
  EXPECT_EQ(duplicate.primary_code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(duplicate.code(), SQLITE_CONSTRAINT_PRIMARYKEY);

  // The text "x" cannot be turned into an integer, so the STRICT table refuses it instead of
  // storing it as text.
  StoreError strict = error_of([&] { db.execute("INSERT INTO t (k, n) VALUES ('b', ?1)", "x"); });
  EXPECT_THAT(strict.message(), HasSubstr("cannot store TEXT value in INTEGER column t.n"));

  StoreError syntax = error_of([&] { db.execute("SELEC 1"); });
  EXPECT_THAT(syntax.message(), HasSubstr("syntax error"));
  EXPECT_EQ(syntax.primary_code(), SQLITE_ERROR);
}

TEST(Queries, OneStatementPerPrepare) {
  Connection db = memory();
  // Text after the first statement is accepted when it holds only a comment, but a second
  // statement is an error rather than being silently dropped.
  EXPECT_NO_THROW(db.prepare("SELECT 1; -- trailing comment\n"));
  EXPECT_EQ(error_of([&] { db.prepare("SELECT 1; SELECT 2"); }).kind(), StoreError::Kind::Database);
}

TEST(Queries, FinishedStatementsHoldNoReadTransaction) {
  Connection db = memory();
  db.execute_batch("CREATE TABLE t (v INTEGER) STRICT; INSERT INTO t VALUES (1), (2);");
  // Three ways to stop with rows unread: taking the first of two values, taking an optional row,
  // and throwing from the mapper. A statement left halfway would keep its read transaction open,
  // so each path has to reset it.
  db.query_value<std::int64_t>("SELECT v FROM t ORDER BY v");
  db.query_optional("SELECT v FROM t", [](const Statement& r) { return r.get<std::int64_t>(0); });
  EXPECT_THROW(
      db.query_row("SELECT v FROM t", [](const Statement& r) { return r.get<std::string>(0); }),
      StoreError);
  // Walks the statements that still exist on the connection, starting from nullptr. SQLite calls a
  // statement busy when it has been stepped but has neither finished nor been reset.
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr;
       s = sqlite3_next_stmt(db.handle(), s)) {
    EXPECT_FALSE(sqlite3_stmt_busy(s)) << sqlite3_sql(s);
  }
}

TEST(Queries, SameStatementInsideItsOwnRowMapping) {
  Connection db = memory();
  db.execute_batch("CREATE TABLE t (v INTEGER) STRICT; INSERT INTO t VALUES (1), (2);");
  const char* sql = "SELECT v FROM t WHERE v >= ?1 ORDER BY v";
  auto rows = db.query_list(
      sql,
      [&](const Statement& row) -> std::int64_t {
        std::int64_t v = row.get<std::int64_t>(0);
        // The outer statement is still in the middle of its rows when the same SQL is run again.
        // Sharing one statement would rebind and reset it, and the outer loop would lose its
        // place.
        auto inner = db.query_list(
            sql, [](const Statement& r) { return r.get<std::int64_t>(0); }, v);
        return v * 10 + static_cast<std::int64_t>(inner.size());
      },
      1);
  // For v = 1 the inner query finds 2 rows, giving 10 + 2 = 12. For v = 2 it finds 1, giving 20 +
  // 1 = 21.
  EXPECT_EQ(rows, (std::vector<std::int64_t>{12, 21}));
}

TEST(Batch, StopsAtTheFirstFailure) {
  Connection db = memory();
  StoreError error = error_of([&] {
    // The second CREATE fails because the first has already taken effect, and the third is then
    // never run, so table b must not exist.
    db.execute_batch(
        "CREATE TABLE a (v INTEGER) STRICT; CREATE TABLE a (v INTEGER); CREATE TABLE b (v "
        "INTEGER)");
  });
  EXPECT_EQ(error.message(), "table a already exists");
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'"), 0);
}

TEST(TransactionGuard, CommitKeepsAndEveryOtherExitRollsBack) {
  Connection db = memory();
  db.execute_batch("CREATE TABLE t (v INTEGER) STRICT");
  {
    Transaction transaction(db);
    db.execute("INSERT INTO t VALUES (1)");
    transaction.commit();
  }
  {
    // Leaving the scope without commit() rolls back. The block after it checks the same for an
    // exception that passes through the guard.
    Transaction transaction(db);
    db.execute("INSERT INTO t VALUES (2)");
  }
  try {
    Transaction transaction(db, Transaction::Behavior::Immediate);
    db.execute("INSERT INTO t VALUES (3)");
    throw StoreError::rejected();
  } catch (const StoreError&) {
  }
  // Autocommit is on only when no transaction is open, so this catches a guard that forgot to end
  // its own.
  EXPECT_TRUE(db.is_autocommit());
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT COUNT(*) FROM t"), 1);
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT v FROM t"), 1);
}

TEST(TransactionGuard, FailedCommitRollsBack) {
  Connection db = memory();
  db.execute_batch(
      "PRAGMA foreign_keys = 1;"
      "CREATE TABLE p (id TEXT PRIMARY KEY) STRICT;"
      "CREATE TABLE c (p TEXT NOT NULL REFERENCES p (id)) STRICT;");
  StoreError error = error_of([&] {
    Transaction transaction(db);
    // Puts the foreign key check off until COMMIT, so the insert passes and the commit is what
    // fails. The setting ends with the transaction, so it has to be made inside it.
    db.execute_batch("PRAGMA defer_foreign_keys = ON");
    db.execute("INSERT INTO c VALUES ('missing')");
    transaction.commit();
  });
  EXPECT_EQ(error.message(), "FOREIGN KEY constraint failed");
  // SQLite leaves the transaction open when COMMIT fails on a deferred foreign key. The guard
  // therefore still has to roll back after the failed commit, or the row would linger in an open
  // transaction.
  EXPECT_TRUE(db.is_autocommit());
  EXPECT_EQ(db.query_value<std::int64_t>("SELECT COUNT(*) FROM c"), 0);
}

// A guard opened inside another is a savepoint: its own rollback undoes only its writes, its
// commit leaves them to the outer transaction, and the outer rollback undoes everything.
TEST(TransactionGuard, NestedGuardIsASavepointOfTheOuter) {
  Connection db = memory();
  db.execute_batch("CREATE TABLE t (v INTEGER) STRICT");
  auto values = [&] {
    return db.query_list("SELECT v FROM t ORDER BY v",
                         [](const Statement& row) { return row.get<std::int64_t>(0); });
  };
  {
    Transaction outer(db);
    db.execute("INSERT INTO t VALUES (1)");
    {
      // SQLite refuses a BEGIN inside a transaction, so asking for Immediate here must still work
      // as a savepoint within the outer guard.
      Transaction inner(db, Transaction::Behavior::Immediate);
      db.execute("INSERT INTO t VALUES (2)");
    }  // rolled back: only 2 goes
    // The inner rollback must not end the outer transaction, which still holds row 1.
    EXPECT_FALSE(db.is_autocommit());
    {
      Transaction inner(db);
      db.execute("INSERT INTO t VALUES (3)");
      inner.commit();
    }
    EXPECT_FALSE(db.is_autocommit());
    EXPECT_EQ(values(), (std::vector<std::int64_t>{1, 3}));
    outer.commit();
  }
  EXPECT_TRUE(db.is_autocommit());
  EXPECT_EQ(values(), (std::vector<std::int64_t>{1, 3}));

  try {
    Transaction outer(db);
    db.execute("INSERT INTO t VALUES (4)");
    Transaction inner(db);
    db.execute("INSERT INTO t VALUES (5)");
    inner.commit();
    // Unwinding destroys inner before outer. The inner commit only handed row 5 to the outer
    // transaction, so the outer rollback removes both 4 and 5.
    throw StoreError::rejected();
  } catch (const StoreError&) {
  }
  EXPECT_TRUE(db.is_autocommit());
  EXPECT_EQ(values(), (std::vector<std::int64_t>{1, 3}));
}

}  // namespace
}  // namespace quendrile::storage::sqlite
