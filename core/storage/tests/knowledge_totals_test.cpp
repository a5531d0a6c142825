// Knowledge totals between pages: counted on the first page of a scope and filter only, kept
// per scope and filter side by side, and counted again after any change of the database, so
// that every page carries the exact total of the notes as they are when it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "core/json/json.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/statement_log.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::account_scope;
using testing::kDevice;

// The statements that count a total: the scan of every matching row (custom predicates) or
// SQLite's COUNT(*). Page statements end in their ORDER BY (and LIMIT).
std::size_t counts_in(const testing::StatementLog& log) {
  return static_cast<std::size_t>(
      std::count_if(log.statements().begin(), log.statements().end(), [](const std::string& sql) {
        return sql.starts_with("SELECT COUNT(*) FROM (WITH scoped") ||
               (sql.starts_with("WITH scoped") && sql.find("ORDER BY") == sql.npos);
      }));
}

knowledge::KnowledgeFilter tagged(bool with_predicate) {
  knowledge::KnowledgeFilter filter;
  filter.tags = {"client"};
  if (with_predicate) filter.custom.push_back({"fld-stage", "eq", json::Tree("won")});
  return filter;
}

class KnowledgeTotals : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  // An empty database file of its own.
  void fresh() {
    store = Store::open_in_memory();
    folder = std::make_unique<testing::TempFolder>();
    store = Store::open(path());
  }
  std::string path() const { return folder->path("quendrile.db"); }

  // A device note at `event_at_ms`, tagged "client" or not, at stage "won" or "lost".
  void note(Store& into, const std::string& id, std::int64_t event_at_ms, bool client, bool won) {
    note::Note n = testing::text_note(id);
    n.tags = {client ? "client" : "internal"};
    testing::save_unowned(into, n);
    knowledge::Classification c = testing::classified(id, event_at_ms);
    c.custom_values["fld-stage"] = won ? "won" : "lost";
    testing::put_classification(into, std::nullopt, c);
  }

  // Ten notes: six tagged "client", four of them won.
  void fill() {
    for (int i = 0; i < 10; ++i) note(store, "n" + std::to_string(i), 1000 + i, i < 6, i % 3 != 0);
  }

  std::unique_ptr<testing::TempFolder> folder;
  Store store = Store::open_in_memory();
};

TEST_F(KnowledgeTotals, CountedOnTheFirstPageOnlyWhileNothingChanges) {
  fill();
  for (bool with_predicate : {true, false}) {
    SCOPED_TRACE(with_predicate ? "custom predicate" : "tags only");
    const knowledge::KnowledgeFilter filter = tagged(with_predicate);
    const std::uint64_t expected = with_predicate ? 4 : 6;
    testing::StatementLog log(store.connection());
    std::optional<knowledge::KnowledgeCursor> cursor;
    std::size_t pages = 0;
    do {
      const QueryResult page = store.knowledge_query(kDevice, filter, 1, cursor);
      EXPECT_EQ(page.total, expected);
      cursor = page.next_cursor;
      ++pages;
    } while (cursor);
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(counts_in(log), 1u);
  }
}

TEST_F(KnowledgeTotals, EveryChangeBetweenPagesIsCountedAgain) {
  struct Case {
    const char* label;
    std::function<void(Store&)> change;
    std::uint64_t with_predicate;  // total after the change
    std::uint64_t tags_only;
  };
  const Case cases[] = {
      {"a matching note added", [&](Store& s) { note(s, "new", 5000, true, true); }, 5, 7},
      {"a matching note deleted", [](Store& s) { s.delete_note("n1", 9); }, 3, 5},
      {"a note reclassified",
       [](Store& s) {
         knowledge::Classification c = testing::classified("n1", 1001);
         c.custom_values["fld-stage"] = "lost";
         c.revision = 2;
         testing::put_classification(s, std::nullopt, c);
       },
       3, 6},
      {"a note retagged",
       [](Store& s) {
         s.connection().execute("UPDATE notes SET tags = '[\"client\"]' WHERE id = 'n7'");
       },
       5, 7},
      {"another connection adds a note",
       [&](Store&) {
         Store other = Store::open(path());
         note(other, "elsewhere", 5000, true, true);
       },
       5, 7},
      {"an unrelated write", [](Store& s) { s.set_setting("k", "v"); }, 4, 6},
  };
  for (const Case& c : cases) {
    for (bool with_predicate : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (with_predicate ? ", custom predicate" : ", tags only"));
      fresh();
      fill();
      const knowledge::KnowledgeFilter filter = tagged(with_predicate);
      const QueryResult first = store.knowledge_query(kDevice, filter, 2, std::nullopt);
      ASSERT_EQ(first.total, with_predicate ? 4u : 6u);
      c.change(store);
      testing::StatementLog log(store.connection());
      const QueryResult second = store.knowledge_query(kDevice, filter, 2, first.next_cursor);
      EXPECT_EQ(second.total, with_predicate ? c.with_predicate : c.tags_only);
      EXPECT_EQ(counts_in(log), 1u);
      // Counted again once; the next page uses that count.
      const QueryResult again = store.knowledge_query(kDevice, filter, 2, first.next_cursor);
      EXPECT_EQ(again.total, second.total);
      EXPECT_EQ(counts_in(log), 1u);
    }
  }
}

TEST_F(KnowledgeTotals, KeptPerScopeAndFilterSideBySide) {
  fill();
  store.set_vault_consent("acct", true);
  note::Note owned = testing::text_note("owned");
  owned.tags = {"client"};
  store.save_owned_note(owned, "acct", true);

  knowledge::KnowledgeFilter predicate_one = tagged(true);
  knowledge::KnowledgeFilter predicate_two = tagged(true);
  predicate_two.custom[0].value = json::Tree("lost");
  const struct {
    const char* label;
    knowledge::Scope scope;
    knowledge::KnowledgeFilter filter;
    std::uint64_t total;
  } cases[] = {
      {"tags", kDevice, tagged(false), 6}, {"won", kDevice, predicate_one, 4},
      {"lost", kDevice, predicate_two, 2}, {"account", account_scope("acct"), tagged(false), 1},
      {"everything", kDevice, {}, 10},
  };
  testing::StatementLog log(store.connection());
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      EXPECT_EQ(store.knowledge_query(c.scope, c.filter, 1, std::nullopt).total, c.total);
    }
  }
  EXPECT_EQ(counts_in(log), std::size(cases));
}

}  // namespace
}  // namespace quendrile::storage
