/*
 * Exercises the life of a snippet: adding, changing, listing, firing, removing and reviving it.
 * Tests write through the store and then look at two views: the public lists, which leave out
 * removed snippets, and the raw row, which still shows them with their counters and times. Times
 * are passed in as plain numbers, so every expected timestamp can be worked out by hand. A snippet
 * keeps its id through body changes, removal and revival, and many checks rely on that.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/tests/lexicon_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::count;
using ::testing::ElementsAre;
using testing::error_of;
using testing::snippet_row;
using testing::SnippetRow;

// Takes a string piece rather than a char, so that a character of several bytes can be repeated
// whole.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class Snippets : public ::testing::Test {
 protected:
  // Reads the table row itself, so a test can see removed snippets and columns such as updated_at.
  SnippetRow row(std::int64_t id) { return snippet_row(store_, id); }
  // Reduces entries to "lang:trigger" in list order, so one ElementsAre checks both membership and
  // order.
  static std::vector<std::string> keys(const std::vector<SnippetEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.lang + ":" + e.trigger);
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so each one starts with its own empty
  // snippets table.
  Store store_ = Store::open_in_memory();
};

TEST_F(Snippets, RefusalsNameTheRuleAndWriteNothing) {
  struct Case {
    std::string trigger;
    std::string body;
    std::string message;
  };
  // White space is trimmed before the trigger is judged: space, tab, space is reported as Empty
  // although it is three characters long. The lengths 41 and 4097 are each one past the longest
  // accepted value.
  const Case cases[] = {
      {"ab", "body", "Invalid parameter name: snippet trigger rejected: TooShort"},
      {repeat("a", 41), "body", "Invalid parameter name: snippet trigger rejected: TooLong"},
      {"my\rsig", "body", "Invalid parameter name: snippet trigger rejected: MultiLine"},
      {"my\nsig", "body", "Invalid parameter name: snippet trigger rejected: MultiLine"},
      {" \t ", "body", "Invalid parameter name: snippet trigger rejected: Empty"},
      {"", "body", "Invalid parameter name: snippet trigger rejected: Empty"},
      {"sig", "   ", "Invalid parameter name: snippet body rejected: Empty"},
      {"sig", repeat("a", 4097), "Invalid parameter name: snippet body rejected: TooLong"},
      // The extra byte is white space, still counted.
      {"sig", repeat("a", 4096) + " ", "Invalid parameter name: snippet body rejected: TooLong"},
      // Both broken: only the trigger is reported.
      {"ab", "", "Invalid parameter name: snippet trigger rejected: TooShort"},
  };
  for (const Case& c : cases) {
    const StoreError error = error_of([&] { store_.add_snippet("en", c.trigger, c.body, 10); });
    EXPECT_EQ(error.kind(), StoreError::Kind::InvalidParameterName) << c.message;
    EXPECT_EQ(error.message(), c.message);
  }
  // One count after the whole loop is enough, because a row written by any of the refused calls
  // would still be there.
  EXPECT_EQ(count(store_.connection(), "snippets"), 0);
}

TEST_F(Snippets, LimitsAreCountedAsTheRulesCountThem) {
  // 40 characters of three bytes each, and a body of exactly 4096 bytes.
  const std::string wide = repeat("한", 40);
  // The trigger limit counts characters and the body limit counts bytes: this trigger is 40
  // characters but 120 bytes, and it is accepted.
  const std::int64_t id = store_.add_snippet("ko", wide, repeat("b", 4096), 10);
  EXPECT_TRUE(store_.has_snippet("ko", wide));
  EXPECT_EQ(row(id).body.size(), 4096u);
  // Three characters is the shortest accepted trigger, since "ab" is refused as TooShort.
  EXPECT_NO_THROW(store_.add_snippet("en", "abc", "x", 10));
}

TEST_F(Snippets, TriggerIsStoredTrimmedAndBodyAsGiven) {
  const std::int64_t id = store_.add_snippet("en", "  my sig\t", "  Best,\nAnna  ", 10);
  ASSERT_EQ(store_.list_snippets("en").size(), 1u);
  EXPECT_EQ(store_.list_snippets("en")[0],
            (SnippetEntry{id, "en", "my sig", "  Best,\nAnna  ", 0, std::nullopt, 10}));
  // The lookup trims its argument as adding does, and then compares case as well.
  EXPECT_TRUE(store_.has_snippet("en", " my sig "));
  EXPECT_TRUE(store_.has_snippet("en", "my sig"));
  EXPECT_FALSE(store_.has_snippet("en", "My sig"));  // exact bytes
  EXPECT_FALSE(store_.has_snippet("de", "my sig"));
  EXPECT_FALSE(store_.has_snippet("*", "my sig"));
  // The same key with other surrounding spaces is the same snippet.
  EXPECT_EQ(store_.add_snippet("en", "my sig ", "other", 11), id);
  EXPECT_EQ(count(store_.connection(), "snippets"), 1);
}

TEST_F(Snippets, ChangingABodyMovesUpdatedAtForward) {
  const std::int64_t id = store_.add_snippet("en", "sig", "one", 100);
  EXPECT_EQ(row(id), (SnippetRow{id, "one", 0, std::nullopt, 100, 100, std::nullopt}));
  // On a change, updated_at becomes the later of the given time and the old value plus one. At
  // time 100 it goes from 100 to 101, at time 40 it goes to 102, and at time 500 it simply takes
  // 500. It therefore rises with every change even if the clock stands still or runs back.
  EXPECT_EQ(store_.add_snippet("en", "sig", "two", 100), id);
  EXPECT_EQ(row(id), (SnippetRow{id, "two", 0, std::nullopt, 100, 101, std::nullopt}));
  EXPECT_EQ(store_.add_snippet("en", "sig", "three", 40), id);  // the clock went back
  EXPECT_EQ(row(id).updated_at, 102);
  EXPECT_EQ(store_.add_snippet("en", "sig", "four", 500), id);
  EXPECT_EQ(row(id), (SnippetRow{id, "four", 0, std::nullopt, 100, 500, std::nullopt}));
}

TEST_F(Snippets, RemoveLeavesAnEmptyBodiedTombstone) {
  const std::int64_t id = store_.add_snippet("en", "sig", "Best", 100);
  EXPECT_TRUE(store_.remove_snippet(id, 100));
  // The last field holds the removal time as given, 100, while updated_at must still move past its
  // old value and becomes 101. The body is emptied rather than set to NULL.
  EXPECT_EQ(row(id), (SnippetRow{id, "", 0, std::nullopt, 100, 101, 100}));
  EXPECT_EQ(count(store_.connection(), "snippets", "body IS NULL"), 0);
  EXPECT_FALSE(store_.has_snippet("en", "sig"));
  EXPECT_TRUE(store_.list_snippets("en").empty());
  EXPECT_TRUE(store_.list_all_snippets().empty());

  EXPECT_FALSE(store_.remove_snippet(id, 300));  // already removed: unchanged
  EXPECT_EQ(row(id).updated_at, 101);
  EXPECT_FALSE(store_.remove_snippet(id + 1, 300));
}

TEST_F(Snippets, ReAddingARemovedSnippetRevivesItInItsOldPlace) {
  const std::int64_t first = store_.add_snippet("en", "first", "1", 10);
  store_.add_snippet("en", "second", "2", 11);
  // Firing before the removal gives the row a count of 2 and a last firing time of 50, so the
  // check after revival can show that both survive.
  ASSERT_EQ(store_.record_snippet_fire({first, first}, 50), 2u);
  ASSERT_TRUE(store_.remove_snippet(first, 60));

  EXPECT_EQ(store_.add_snippet("en", "first", "again", 70), first);
  // Revival changes the body and updated_at and clears the removal time. The id, counters and
  // creation time of 10 stay, which is why "first" still lists ahead of "second".
  EXPECT_EQ(row(first), (SnippetRow{first, "again", 2, 50, 10, 70, std::nullopt}));
  EXPECT_THAT(keys(store_.list_snippets("en")), ElementsAre("en:first", "en:second"));
}

TEST_F(Snippets, Lists) {
  // All the snippets share creation time 1, so the expected per-language order cannot come from
  // the timestamp alone.
  store_.add_snippet("en", "zulu", "z", 1);
  store_.add_snippet("*", "Bravo", "b", 1);
  store_.add_snippet("ko", "charlie", "c", 1);
  store_.add_snippet("en", "alpha", "a", 1);
  const std::int64_t gone = store_.add_snippet("en", "delta", "d", 1);
  store_.remove_snippet(gone, 2);

  // Per language: the language and "*", in order of creation.
  EXPECT_THAT(keys(store_.list_snippets("en")), ElementsAre("en:zulu", "*:Bravo", "en:alpha"));
  EXPECT_THAT(keys(store_.list_snippets("fr")), ElementsAre("*:Bravo"));
  EXPECT_THAT(keys(store_.list_snippets("*")), ElementsAre("*:Bravo"));
  // Everything live, by language then trigger in byte order ("*" < "e" < "k", "B" < "a").
  EXPECT_THAT(keys(store_.list_all_snippets()),
              ElementsAre("*:Bravo", "en:alpha", "en:zulu", "ko:charlie"));
}

TEST_F(Snippets, FiringsAreCountedPerIdGiven) {
  const std::int64_t a = store_.add_snippet("en", "alpha", "a", 10);
  const std::int64_t b = store_.add_snippet("en", "bravo", "b", 10);
  const std::int64_t gone = store_.add_snippet("en", "gone", "g", 10);
  store_.remove_snippet(gone, 20);
  const SnippetRow gone_before = row(gone);

  EXPECT_EQ(store_.record_snippet_fire({}, 30), 0u);
  // The result adds up firings that landed: two for a, one for b, and none for the removed snippet
  // or the unknown id, giving 3. Ids that match nothing live are skipped without an error.
  EXPECT_EQ(store_.record_snippet_fire({a, a, b, gone, 9999}, 40), 3u);
  EXPECT_EQ(row(a), (SnippetRow{a, "a", 2, 40, 10, 10, std::nullopt}));  // updated_at untouched
  EXPECT_EQ(row(b), (SnippetRow{b, "b", 1, 40, 10, 10, std::nullopt}));
  EXPECT_EQ(row(gone), gone_before);
  EXPECT_EQ(store_.record_snippet_fire({gone}, 50), 0u);
  EXPECT_EQ(store_.list_snippets("en")[0].last_fired_at, 40);
}

TEST_F(Snippets, AFailingFiringStopsTheCallAndKeepsEarlierOnes) {
  const std::int64_t a = store_.add_snippet("en", "alpha", "a", 10);
  const std::int64_t b = store_.add_snippet("en", "bravo", "b", 10);
  const std::int64_t c = store_.add_snippet("en", "charlie", "c", 10);
  // A TEMP trigger belongs to one connection, so it must be created on the store's own. SQLite
  // takes no bound parameters in a trigger definition, hence the id is written into the text.
  store_.connection().execute_batch(
      "CREATE TEMP TRIGGER refuse_fire BEFORE UPDATE OF fired_count ON snippets "
      "WHEN OLD.id = " +
      std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");

  const StoreError error = error_of([&] { store_.record_snippet_fire({a, b, c}, 40); });
  EXPECT_EQ(error.message(), "injected failure");
  // RAISE(ABORT) undoes only the statement that hit it. The firing of a was a separate, finished
  // update and stays, while c is never reached.
  EXPECT_EQ(row(a).fired_count, 1);
  EXPECT_EQ(row(b).fired_count, 0);
  EXPECT_EQ(row(c).fired_count, 0);
}

}  // namespace
}  // namespace quendrile::storage
