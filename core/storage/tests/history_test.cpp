/*
 * Checks how a store keeps, lists, prunes and clears history entries. Each test opens a fresh
 * store, in memory except where reopening a file matters, adds rows with chosen creation times and
 * reads them back through list_history. Since that listing is newest first, comparing ids covers
 * which rows survived and their order together. The raw text rules run as a table, one store per
 * row.
 */
#include <gtest/gtest.h>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::add_history;
using testing::prune_history_keep_last;

// Keeps the order of the entries, so comparing the result also checks sorting.
std::vector<std::int64_t> ids_of(const std::vector<HistoryEntry>& entries) {
  std::vector<std::int64_t> ids;
  for (const auto& entry : entries) ids.push_back(entry.id);
  return ids;
}

// Raw text is stored trimmed, and only when it is not blank, the mode is not exactly "verbatim",
// and it differs from the text once both are trimmed. The mode match is case-sensitive: "Verbatim"
// keeps the raw text.
TEST(HistoryRaw, WhatIsKeptOfTheRawText) {
  struct Case {
    const char* label;
    std::string text;
    std::optional<std::string> raw;
    std::string mode;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"absent", "Hello world.", std::nullopt, "exact_clean", std::nullopt},
      {"same but for surrounding space", "Hello world.", "  Hello world.\n", "exact_clean",
       std::nullopt},
      {"text has the surrounding space", "  Hello world.\t", "Hello world.", "polish",
       std::nullopt},
      {"differs in case only", "Hello world.", "hello world.", "exact_clean", "hello world."},
      {"kept trimmed", "Hello world.", "  um hello world \n", "polish", "um hello world"},
      {"verbatim", "Hello world.", "um hello world", "verbatim", std::nullopt},
      {"verbatim in other case", "Hello world.", "um hello world", "Verbatim", "um hello world"},
      {"white space only", "Hello world.", " \n\t ", "exact_clean", std::nullopt},
      {"empty", "Hello world.", "", "exact_clean", std::nullopt},
      {"Unicode white space trimmed", "Hi", "\u3000um hi\u00a0", "exact_clean", "um hi"},
      {"empty text, any raw", "", "um", "exact_clean", "um"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    // The view stays empty for an absent raw text, which keeps that case apart from an empty
    // string. Otherwise it points into the cases array, which outlives the call.
    std::optional<std::string_view> raw;
    if (c.raw) raw = *c.raw;
    const std::int64_t id = store.add_history_with_raw(c.text, raw, "en", c.mode, 100);
    auto entries = store.list_history(-1);
    ASSERT_EQ(entries.size(), 1u);
    // The text itself comes back untrimmed, such as "  Hello world.\t"; trimming affects just the
    // comparison and the stored raw text.
    EXPECT_EQ(entries[0], (HistoryEntry{id, c.text, c.stored, "en", c.mode, 100}));
  }
}

// Newest creation time first, with ties going to the higher id: b and d share time 30 and d was
// added later, so the order is d, b, c, a. A limit of -1 lists everything, while 0 lists nothing.
TEST(History, ListOrderAndLimits) {
  Store store = Store::open_in_memory();
  const auto a = add_history(store, "a", "en", "exact_clean", 10);
  const auto b = add_history(store, "b", "ko", "verbatim", 30);
  const auto c = add_history(store, "c", "en", "polish", 20);
  const auto d = add_history(store, "d", "en", "polish", 30);
  EXPECT_EQ(ids_of(store.list_history(-1)), (std::vector<std::int64_t>{d, b, c, a}));
  EXPECT_EQ(ids_of(store.list_history(2)), (std::vector<std::int64_t>{d, b}));
  EXPECT_TRUE(store.list_history(0).empty());
  EXPECT_EQ(store.list_history(1)[0], (HistoryEntry{d, "d", std::nullopt, "en", "polish", 30}));
  EXPECT_EQ(store.history_count(), 4);
}

TEST(History, EmptyArgumentsAreStoredAsGiven) {
  Store store = Store::open_in_memory();
  add_history(store, "", "", "", -5);
  EXPECT_EQ(store.list_history(-1)[0].created_at, -5);
  EXPECT_EQ(store.list_history(-1)[0].text, "");
}

// The cutoff is exclusive: with 100, the entry at 99 goes and the one at exactly 100 stays. The
// return value counts deleted rows, so a repeat gives 0.
TEST(History, PruneByAgeKeepsTheCutoff) {
  Store store = Store::open_in_memory();
  add_history(store, "old", "en", "m", 99);
  const auto at = add_history(store, "at", "en", "m", 100);
  const auto after = add_history(store, "after", "en", "m", 101);
  EXPECT_EQ(store.prune_history_older_than(100), 1);
  EXPECT_EQ(ids_of(store.list_history(-1)), (std::vector<std::int64_t>{after, at}));
  EXPECT_EQ(store.prune_history_older_than(100), 0);
}

// A negative count deletes nothing, unlike 0, which deletes everything; a count above the number
// of rows also deletes nothing.
TEST(History, PruneKeepingTheLast) {
  struct Case {
    std::int64_t n;
    std::int64_t deleted;
    std::size_t left;
  };
  for (const Case& c : {Case{2, 2, 2}, Case{0, 4, 0}, Case{-1, 0, 4}, Case{10, 0, 4}}) {
    SCOPED_TRACE(c.n);
    Store store = Store::open_in_memory();
    add_history(store, "a", "en", "m", 10);
    const auto b = add_history(store, "b", "en", "m", 30);
    add_history(store, "c", "en", "m", 20);
    const auto d = add_history(store, "d", "en", "m", 30);
    EXPECT_EQ(prune_history_keep_last(store, c.n), c.deleted);
    auto left = ids_of(store.list_history(-1));
    EXPECT_EQ(left.size(), c.left);
    // Survivors are chosen by creation time, not insertion: b and d at 30 outlast c at 20, though
    // c was added after b.
    if (c.n == 2) {
      EXPECT_EQ(left, (std::vector<std::int64_t>{d, b}));
    }
  }
}

TEST(History, ClearingNeverReusesIds) {
  Store store = Store::open_in_memory();
  EXPECT_EQ(store.clear_history(), 0);
  add_history(store, "a", "en", "m", 1);
  const auto last = add_history(store, "b", "en", "m", 2);
  EXPECT_EQ(store.clear_history(), 2);
  EXPECT_EQ(store.history_count(), 0);
  // The table is empty here, so an id derived from the remaining rows would start over and fail
  // this check.
  EXPECT_GT(add_history(store, "c", "en", "m", 3), last);
}

TEST(History, IdsSurviveReopeningAfterPruning) {
  // Declared before both stores and therefore destroyed after them, so the folder outlives the
  // open database.
  testing::TempFolder folder;
  const std::string path = folder.path("q.db");
  std::int64_t last = 0;
  {
    Store store = Store::open(path);
    for (int i = 0; i < 3; ++i) last = add_history(store, "x", "en", "m", i);
    // Removes every row before the store closes, so the highest id used must be remembered in the
    // file by something other than the entries.
    prune_history_keep_last(store, 0);
  }
  Store store = Store::open(path);
  EXPECT_GT(add_history(store, "y", "en", "m", 9), last);
}

}  // namespace
}  // namespace quendrile::storage
