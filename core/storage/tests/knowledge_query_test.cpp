// Knowledge query: scope membership, search, event times, keyset paging, the SQL filters and
// the custom-field predicates, and the limits a request must keep.
#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::account_scope;
using testing::classified;
using testing::error_of;
using testing::kDevice;

// Runs Store::knowledge_query on in-memory stores and checks which notes come back, in what order,
// and with which total and cursor. The fixture writes notes and classification rows directly, so a
// test sets event time, revision and payload itself. Its query helper fills in defaults for
// filter, limit, cursor and scope, and ids_of reduces a result to its ids, so one comparison
// covers both membership and order. Refused requests are checked by the kind of the StoreError
// they raise. The last tests damage stored columns with plain SQL and ask knowledge_exists about a
// scope.
std::vector<std::string> ids_of(const QueryResult& result) {
  std::vector<std::string> ids;
  for (const KnowledgeItem& item : result.items) ids.push_back(item.id);
  return ids;
}

// gtest builds a new fixture object for each test, so a test starts with an empty store and may
// reuse ids such as "a" or "n".
class KnowledgeQuery : public ::testing::Test {
 protected:
  // With no arguments this reads the first page of the device scope unfiltered. The default limit
  // of 50 is above the number of notes saved by any test here, so such a call returns its matches
  // in one page.
  QueryResult query(const knowledge::KnowledgeFilter& filter = {}, std::uint64_t limit = 50,
                    std::optional<knowledge::KnowledgeCursor> cursor = std::nullopt,
                    const knowledge::Scope& scope = kDevice) {
    return store.knowledge_query(scope, filter, limit, cursor);
  }
  // A device note classified at `event_at_ms`.
  void note_at(const std::string& id, std::int64_t event_at_ms, knowledge::Classification c = {}) {
    testing::save_unowned(store, testing::text_note(id));
    // The id and event time given to note_at replace whatever the classification carried. It is
    // taken by value, so one object can be passed for several notes, as the paging test with
    // custom predicates does.
    c.note_id = id;
    c.event_at_ms = event_at_ms;
    // No account means the row belongs to the device scope. A revision left at 0 is stored as 1,
    // so a note written here always reads as classified.
    testing::put_classification(store, std::nullopt, c);
  }

  Store store = Store::open_in_memory();
};

TEST_F(KnowledgeQuery, PagesThroughThreeNotesTwoAtATime) {
  // Event times fall from a to c, so newest first gives a, b, c.
  note_at("a", 3000);
  note_at("b", 2000);
  note_at("c", 1000);
  const QueryResult first = query({}, 2);
  EXPECT_EQ(ids_of(first), (std::vector<std::string>{"a", "b"}));
  // The total counts the matching notes of the whole query, not the two on this page.
  EXPECT_EQ(first.total, 3u);
  ASSERT_TRUE(first.next_cursor);
  // The cursor names the last note already returned, not the first one of the next page. The next
  // read must therefore start strictly after it.
  EXPECT_EQ(*first.next_cursor, (knowledge::KnowledgeCursor{2000, "b"}));
  const QueryResult second = query({}, 2, first.next_cursor);
  EXPECT_EQ(ids_of(second), std::vector<std::string>{"c"});
  // The cursor does not shrink the total: it is still 3 although one note was left to read.
  EXPECT_EQ(second.total, 3u);
  EXPECT_FALSE(second.next_cursor);
  EXPECT_FALSE(query({}, 3).next_cursor);  // exactly limit notes: one page
}

TEST_F(KnowledgeQuery, SameEventTimeOrdersByIdDescending) {
  note_at("x1", 500);
  note_at("x2", 500);
  EXPECT_EQ(ids_of(query()), (std::vector<std::string>{"x2", "x1"}));
  // The cursor compares the pair of time and id. Comparing time alone would either lose x1, which
  // shares the time 500 with x2, or return x2 a second time.
  EXPECT_EQ(ids_of(query({}, 5, knowledge::KnowledgeCursor{500, "x2"})),
            std::vector<std::string>{"x1"});
}

TEST_F(KnowledgeQuery, CustomPredicatesStillFillEachPage) {
  knowledge::Classification odd;
  odd.custom_values["fld-k"] = 1;
  // Odd numbers carry fld-k = 1, so n1, n3 and n5 match among seven notes with times 1000 to 1006.
  for (int i = 0; i < 7; ++i)
    note_at("n" + std::to_string(i), 1000 + i, i % 2 ? odd : knowledge::Classification{});
  knowledge::KnowledgeFilter filter;
  filter.custom.push_back({"fld-k", "eq", json::Tree(1)});
  const QueryResult first = query(filter, 2);
  // Newest first the rows are n6, n5, n4, n3 and so on. Cutting to two rows before testing the
  // predicate would leave n5 alone on the page; the limit has to count matches.
  EXPECT_EQ(ids_of(first), (std::vector<std::string>{"n5", "n3"}));
  EXPECT_EQ(first.total, 3u);
  const QueryResult second = query(filter, 2, first.next_cursor);
  EXPECT_EQ(ids_of(second), std::vector<std::string>{"n1"});
  // n0 is older than n1 and still unread, but it does not match, so there is no further page to
  // announce.
  EXPECT_FALSE(second.next_cursor);
}

// Without a classification the event time comes from the creation time. A magnitude below
// 100000000000 is read as seconds and multiplied by 1000, and from that value on it is taken as
// milliseconds. So 99999999999 becomes 99999999999000 while 100000000000 stays as it is, and
// negative times follow the same rule.
TEST_F(KnowledgeQuery, EventTimeOfUnclassifiedNotesAtTheSecondsBoundary) {
  struct Case {
    std::int64_t created_at;
    std::int64_t event_at_ms;
  };
  const std::vector<Case> cases = {
      {99999999999, 99999999999000},
      {100000000000, 100000000000},
      {-99999999999, -99999999999000},
      {-100000000000, -100000000000},
      {0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created_at);
    // A store per case lets the id "n" be reused and keeps the result at one item.
    Store fresh = Store::open_in_memory();
    testing::save_unowned(fresh, testing::text_note("n", "t", c.created_at));
    const QueryResult result = fresh.knowledge_query(kDevice, {}, 1, std::nullopt);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].event_at_ms, c.event_at_ms);
    // Revision 0 shows that no classification row was joined, so the event time above was derived
    // from the note.
    EXPECT_EQ(result.items[0].classification_revision, 0);
  }
}

TEST_F(KnowledgeQuery, ScopeMembershipFollowsTheOwner) {
  // Two ways lead into account A: being owned by it, or having been recorded by it while unowned.
  // The note "device" has neither, and "other" names B, so it appears in neither of the lists
  // below.
  store.save_owned_note(testing::text_note("owned"), "A", true);
  testing::save_unowned(store, testing::text_note("recorded"), "A");
  testing::save_unowned(store, testing::text_note("device"));
  testing::save_unowned(store, testing::text_note("other"), "B");
  // A classification row of another account does not join.
  testing::put_classification(store, "B", classified("owned", 1));
  const QueryResult a = query({}, 10, std::nullopt, account_scope("A"));
  // Both notes have the same default creation time, so the tie is broken by id descending and
  // "recorded" comes first.
  EXPECT_EQ(ids_of(a), (std::vector<std::string>{"recorded", "owned"}));
  // The row written for B has revision 1. Reading 0 here shows that it was not joined to A's note.
  EXPECT_EQ(a.items[1].classification_revision, 0);
  // The note id is filled in even when there is no row to take it from.
  EXPECT_EQ(a.items[1].classification.note_id, "owned");
  EXPECT_EQ(ids_of(query()), std::vector<std::string>{"device"});
  // Account names are compared exactly. "A " with a trailing space is a valid account of its own
  // that has no notes, so the answer is empty and not an error.
  EXPECT_TRUE(query({}, 10, std::nullopt, account_scope("A ")).items.empty());
}

TEST_F(KnowledgeQuery, ItemCarriesNoteColumnsAndClassification) {
  note::Note n = testing::meeting_note("m1", "transcript words");
  n.title = "Weekly";
  n.tags = {"t1"};
  // The note has both a transcript and a summary; the preview below is expected to come from the
  // summary's markdown.
  n.fields["summary"] = json::Tree::object({{"markdown", "Summary text"}});
  testing::save_unowned(store, n);
  knowledge::Classification c = classified("m1", 42);
  // A revision other than 0 is stored unchanged by put_classification, so the 4 can be recognised
  // in the item.
  c.revision = 4;
  testing::put_classification(store, std::nullopt, c);
  const QueryResult result = query();
  ASSERT_EQ(result.items.size(), 1u);
  const KnowledgeItem& item = result.items[0];
  EXPECT_EQ(item.title, "Weekly");
  EXPECT_EQ(item.origin, "meeting");
  EXPECT_EQ(item.preview, "Summary text");
  EXPECT_EQ(item.sync_state, "local_only");
  EXPECT_EQ(item.sync_owner, std::nullopt);
  EXPECT_EQ(item.event_at_ms, 42);
  EXPECT_EQ(item.classification_revision, 4);
  // The classification was written without tags, so "t1" can only come from the note itself.
  EXPECT_EQ(item.classification.tags, std::vector<std::string>{"t1"});
}

TEST_F(KnowledgeQuery, SearchText) {
  note::Note meeting = testing::meeting_note("meet", "secret transcript");
  meeting.title = "Board";
  testing::save_unowned(store, meeting);
  note::Note upper = testing::text_note("upper", "x");
  upper.title = "Ärger im Büro";
  testing::save_unowned(store, upper);
  // This note holds the LIKE wildcards and a backslash as plain text, and "plain" is its
  // counterpart. If the underscore in "a_b" acted as a wildcard, "aXb" would match too, and "%"
  // would match every note.
  testing::save_unowned(store, testing::text_note("lit", "100% a_b c\\d"));
  testing::save_unowned(store, testing::text_note("plain", "100 aXb cd"));
  testing::save_unowned(store, testing::text_note("caps", "Hello World"));

  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"BOARD", {"meet"}}, {"secret", {}},  // meeting notes are searched by title and summary only
      {"%", {"lit"}},      {"a_b", {"lit"}},  {"c\\d", {"lit"}},
      {"HELLO", {"caps"}}, {"ärger", {}},  // SQLite folds ASCII letters only
      {"Ärger", {}},       {"im", {"upper"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    knowledge::KnowledgeFilter filter;
    filter.query = c.query;
    std::vector<std::string> ids = ids_of(query(filter));
    // Sorting makes the expected lists independent of event time order, which is not the subject
    // here.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids);
  }
  knowledge::KnowledgeFilter blank;
  // A query of nothing but whitespace filters nothing, so the five notes are counted.
  blank.query = "  \t";
  EXPECT_EQ(query(blank).total, 5u);
}

TEST_F(KnowledgeQuery, SqlFiltersOnClassificationsAndTimes) {
  knowledge::Classification a;
  a.people = {{"ent-p1", "internal", std::nullopt, std::nullopt}};
  a.companies = {{"ent-c1", "client"}};
  a.department_ids = {"ent-d1"};
  note_at("a", 1000, a);
  knowledge::Classification b;
  // The roles are crossed on purpose: ent-c1 is "own" here but "client" in note a, and ent-c2 is
  // "client".
  b.companies = {{"ent-c1", "own"}, {"ent-c2", "client"}};
  note_at("b", 2000, b);
  note::Note tagged = testing::text_note("t");
  tagged.tags = {"red"};
  testing::save_unowned(store, tagged);  // unclassified, event time 100000

  struct Case {
    const char* name;
    knowledge::KnowledgeFilter filter;
    std::vector<std::string> ids;
  };
  // Builds a filter from a setter, so a case spells out just the fields it restricts and leaves
  // the others unset.
  auto with = [](auto&& set) {
    knowledge::KnowledgeFilter f;
    set(f);
    return f;
  };
  const std::vector<Case> cases = {
      {"person", with([](auto& f) { f.person_ids = {"ent-p1"}; }), {"a"}},
      {"company id", with([](auto& f) { f.company_ids = {"ent-c1"}; }), {"b", "a"}},
      {"company role", with([](auto& f) { f.company_roles = {"own"}; }), {"b"}},
      {"id and role on one entry",
       with([](auto& f) {
         // Id and role must hold for the same company entry. Note b has ent-c2 and also the role
         // "own", but the role belongs to ent-c1, so nothing matches.
         f.company_ids = {"ent-c2"};
         f.company_roles = {"own"};
       }),
       {}},
      {"department",
       with([](auto& f) {
         // Values in one list are alternatives: the unknown "x" does not keep ent-d1 from
         // matching.
         f.department_ids = {"ent-d1", "x"};
       }),
       {"a"}},
      {"tag", with([](auto& f) { f.tags = {"red"}; }), {"t"}},
      {"from inclusive", with([](auto& f) { f.from_ms = 2000; }), {"t", "b"}},
      {"to exclusive", with([](auto& f) { f.to_ms = 2000; }), {"a"}},
      {"empty range",
       with([](auto& f) {
         // With an inclusive start and an exclusive end, equal bounds select nothing, not even
         // note a at exactly 1000. Such a range is still accepted.
         f.from_ms = 1000;
         f.to_ms = 1000;
       }),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryResult result = query(c.filter);
    EXPECT_EQ(ids_of(result), c.ids);
    // The limit is larger than any of these lists, so total and page size must agree.
    EXPECT_EQ(result.total, c.ids.size());
  }
}

TEST_F(KnowledgeQuery, CustomPredicateTable) {
  knowledge::Classification c;
  // One note holds a field of each stored shape, so a case asks just whether this note is listed.
  // The integer 1 and the real 1.0 are separate fields because eq tells them apart.
  c.custom_values["fld-int"] = 1;
  c.custom_values["fld-real"] = 1.0;
  c.custom_values["fld-multi"] = json::Tree::array({"o1", "o2"});
  c.custom_values["fld-text"] = "Hello World";
  c.custom_values["fld-num"] = 5;
  c.custom_values["fld-date"] = "2024-02-29";
  // Blank text, an empty array, null and a field that is absent all count as empty for is_empty.
  c.custom_values["fld-blank"] = "";
  c.custom_values["fld-empty"] = json::Tree::array();
  c.custom_values["fld-null"] = nullptr;
  note_at("n", 1, c);

  struct Case {
    const char* field;
    const char* op;
    // Left out for is_empty, which needs no operand. An eq without a value matches nothing and is
    // not refused.
    std::optional<json::Tree> value;
    bool listed;
  };
  using json::Tree;
  // For eq, an array operand lists alternatives, and an array field matches when one of its
  // elements does: o1, o2 against o3, o2 matches through o2. An empty operand array matches
  // nothing. contains works on text, so the number 5 does not contain "5". gte and lte compare
  // number with number or text with text, and a mixed pair is simply not listed.
  const std::vector<Case> cases = {
      {"fld-int", "eq", Tree(1), true},
      {"fld-int", "eq", Tree(1.0), false},
      {"fld-real", "eq", Tree(1), false},
      {"fld-real", "eq", Tree(1.0), true},
      {"fld-int", "eq", Tree::array({3, 1}), true},
      {"fld-int", "eq", Tree::array(), false},
      {"fld-multi", "eq", Tree("o2"), true},
      {"fld-multi", "eq", Tree::array({"o3", "o2"}), true},
      {"fld-multi", "eq", Tree::array({"o3", "o4"}), false},
      {"fld-multi", "eq", Tree("o3"), false},
      {"fld-text", "contains", Tree("WORLD"), true},
      {"fld-text", "contains", Tree(""), true},
      {"fld-text", "contains", Tree("xyz"), false},
      {"fld-num", "contains", Tree("5"), false},
      {"fld-num", "gte", Tree(4.5), true},
      {"fld-num", "gte", Tree(5), true},
      {"fld-num", "lte", Tree(4), false},
      {"fld-num", "gte", Tree("4"), false},
      {"fld-text", "lte", Tree(4), false},
      {"fld-date", "gte", Tree("2024-01-01"), true},
      {"fld-date", "lte", Tree("2024-01-01"), false},
      {"fld-missing", "is_empty", std::nullopt, true},
      {"fld-missing", "eq", Tree(1), false},
      {"fld-blank", "is_empty", std::nullopt, true},
      {"fld-empty", "is_empty", std::nullopt, true},
      {"fld-null", "is_empty", std::nullopt, true},
      {"fld-int", "is_empty", Tree(1), false},
      {"fld-int", "eq", std::nullopt, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " " + k.op);
    knowledge::KnowledgeFilter filter;
    filter.custom.push_back({k.field, k.op, k.value});
    const QueryResult result = query(filter);
    EXPECT_EQ(result.items.size(), k.listed ? 1u : 0u);
    // The total is checked as well as the items, because both have to apply the predicate.
    EXPECT_EQ(result.total, k.listed ? 1u : 0u);
  }
}

TEST_F(KnowledgeQuery, RequestLimitsAreRefused) {
  note_at("a", 1);
  auto refused = [&](auto&& call) { EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected); };
  // The limit must lie between 1 and 200; values outside are refused and not clamped.
  refused([&] { query({}, 0); });
  refused([&] { query({}, 201); });
  EXPECT_NO_THROW(query({}, 200));
  // Too long by one, empty, and with a character that an id may not contain.
  for (const std::string& id : {std::string(129, 'a'), std::string(), std::string("a.b")}) {
    SCOPED_TRACE(id);
    refused([&] { query({}, 5, knowledge::KnowledgeCursor{0, id}); });
  }
  // A well-formed cursor does not have to name an existing note, as it is only a position in the
  // order.
  EXPECT_NO_THROW(query({}, 5, knowledge::KnowledgeCursor{0, std::string(128, 'a')}));
  knowledge::KnowledgeFilter backwards;
  // A range whose start lies after its end is refused, unlike one with equal bounds.
  backwards.from_ms = 2;
  backwards.to_ms = 1;
  refused([&] { query(backwards); });
  knowledge::KnowledgeFilter long_query;
  long_query.query = std::string(513, 'q');
  refused([&] { query(long_query); });
  long_query.query = std::string(512, 'q');
  EXPECT_NO_THROW(query(long_query));
  knowledge::KnowledgeFilter bad_op;
  // An unknown operator is an error, so a misspelt predicate cannot pass as one that matches
  // nothing.
  bad_op.custom.push_back({"fld-a", "like", json::Tree("x")});
  refused([&] { query(bad_op); });
  knowledge::KnowledgeFilter many_tags;
  // The entries are counted as given: 101 copies of the same tag are still too many.
  many_tags.tags.assign(101, "t");
  refused([&] { query(many_tags); });
  refused([&] { query({}, 5, std::nullopt, account_scope("")); });
}

TEST_F(KnowledgeQuery, UnreadableStoredTextEndsTheQuery) {
  note_at("a", 1);
  // The payload is no longer valid JSON. The query fails as a whole and does not leave the note
  // out.
  store.connection().execute("UPDATE knowledge_classifications SET payload = '[' ");
  EXPECT_EQ(error_of([&] { query(); }).kind(), StoreError::Kind::Rejected);
  // Removes the first cause of failure, so the next refusal can come only from the tags.
  store.connection().execute("DELETE FROM knowledge_classifications");
  // Valid JSON, but a tag has to be a string.
  store.connection().execute("UPDATE notes SET tags = '[true]'");
  EXPECT_EQ(error_of([&] { query(); }).kind(), StoreError::Kind::Rejected);
}

TEST_F(KnowledgeQuery, ExistsCountsLiveNotesOfTheScope) {
  EXPECT_FALSE(store.knowledge_exists(kDevice));
  testing::save_unowned(store, testing::text_note("n"));
  EXPECT_TRUE(store.knowledge_exists(kDevice));
  EXPECT_FALSE(store.knowledge_exists(account_scope("A")));
  // A deleted note no longer counts, so the scope reads as empty again.
  store.delete_note("n", 500);
  EXPECT_FALSE(store.knowledge_exists(kDevice));
  // A blank account is refused and not answered with false.
  EXPECT_EQ(error_of([&] { store.knowledge_exists(account_scope(" ")); }).kind(),
            StoreError::Kind::Rejected);
}

}  // namespace
}  // namespace quendrile::storage
