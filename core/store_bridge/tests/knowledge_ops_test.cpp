// The knowledge operations as the dispatcher runs them: guarded writes answered as conflicts,
// the query page with its total and cursor, the catalogue and the scope check of every request.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/storage/tests/knowledge_support.h"
#include "core/store_bridge/tests/ops_support.h"

namespace quendrile::store_bridge {
namespace {

using family_testing::json_string;
using family_testing::answer_of;
using family_testing::run;
using storage::Store;
using storage::testing::save_unowned;
using storage::testing::text_note;

// Spliced as raw JSON after a "scope" key, so it has to remain a complete object.
constexpr const char* kDevice = R"({"kind":"device"})";
// The store gives this one text for many kinds of bad argument: a negative now, a limit of 201, a
// malformed cursor id, an account that is too long. A match therefore proves that a request was
// refused, not which check refused it.
constexpr const char* kRefused = "Query is not read-only";

// The account goes through json_string because callers pass values such as a space and a tab, and
// a raw tab inside a JSON string would fail to parse before the scope was checked.
std::string account_scope(const std::string& account) {
  return R"({"kind":"account","account":)" + json_string(account) + "}";
}

// The scope and the note id are fixed, so the caller has to save n1 as an unowned note first. The
// patch is inserted unquoted and must already be the text of a JSON object.
std::string patch_request(std::int64_t expected, const std::string& patch,
                          std::int64_t now = 1'700'000'000'000) {
  return R"({"op":"knowledge_patch","scope":{"kind":"device"},"note_id":"n1","expected_revision":)" +
         std::to_string(expected) + R"(,"now":)" + std::to_string(now) + R"(,"patch":)" + patch +
         "}";
}

// Follows the revision as the guard for writes: a patch applies only when its expected revision
// equals the stored one, and each applied patch raises that by one. Here 0 matches and gives 1, 0
// again conflicts, and 1 matches and gives 2.
TEST(KnowledgePatch, AStaleRevisionIsAnsweredAsAConflict) {
  Store store = Store::open_in_memory();
  save_unowned(store, text_note("n1"));
  const std::string patch =
      R"({"event_at_ms":1700000000000,"timezone":"Asia/Seoul","utc_offset_minutes":540})";

  const json::Tree first = answer_of(store, patch_request(0, patch));
  EXPECT_TRUE(first.at("applied").get<bool>());
  EXPECT_FALSE(first.at("conflict").get<bool>());
  EXPECT_EQ(first.at("classification").at("revision").get<std::int64_t>(), 1);
  EXPECT_EQ(first.at("classification").at("timezone").get<std::string>(), "Asia/Seoul");

  // The same request again: nothing written, the stored classification answered.
  const family_testing::Outcome replay = run(store, patch_request(0, patch));
  // Stops the test here on a refusal, since the lines below parse the answer.
  ASSERT_TRUE(replay.ok()) << replay.store;
  // The answer's members are in byte order, so applied opens it and conflict closes it; checking
  // both ends leaves the long classification in between to the next comparison.
  EXPECT_TRUE(replay.answer.starts_with(R"({"applied":false,"classification":{)"));
  EXPECT_TRUE(replay.answer.ends_with(R"(},"conflict":true})"));
  // Compares the serialised text, so a changed revision or any other altered member of the
  // classification would show up.
  EXPECT_EQ(wire::answer_text(replay.tree().at("classification")),
            wire::answer_text(first.at("classification")));

  const json::Tree next =
      answer_of(store, patch_request(1, R"({"timezone":"UTC","utc_offset_minutes":0})"));
  EXPECT_TRUE(next.at("applied").get<bool>());
  EXPECT_EQ(next.at("classification").at("revision").get<std::int64_t>(), 2);
  // The second patch sets a timezone but leaves out event_at_ms, and the time stored by the first
  // patch is cleared to null rather than carried over.
  EXPECT_TRUE(next.at("classification").at("event_at_ms").is_null());
  // Reads the note back in a separate request, which shows that revision 2 was stored and not
  // merely answered.
  EXPECT_EQ(answer_of(store, R"({"op":"knowledge_get","scope":{"kind":"device"},"note_id":"n1"})")
                .at("classification")
                .at("revision")
                .get<std::int64_t>(),
            2);
}

// Separates two outcomes that both write nothing: a malformed patch is refused with a failure
// text, while a patch based on outdated tags is answered with applied false.
TEST(KnowledgePatch, TagsAreWrittenIntoTheNote) {
  Store store = Store::open_in_memory();
  save_unowned(store, text_note("n1"));
  struct Case {
    const char* name;
    std::int64_t expected;
    std::string patch;
    std::int64_t now;
    std::string refused;  // empty: answered
    bool applied;
  };
  // One note serves every row, so the order counts. The first three are refused and leave the
  // revision at 0, which the fourth needs in order to apply and raise it to 1. The fifth then
  // sends the right revision, but expects the tag x where a is stored, so the tag guard alone
  // stops it.
  const Case cases[] = {
      {"tags without the expected ones", 0, R"({"tags":["a"]})", 5,
       "classification patch sets tags without expected_tags", false},
      {"negative now", 0, R"({"tags":["a"],"expected_tags":[]})", -1, kRefused, false},
      {"negative expected revision", -1, R"({})", 5, kRefused, false},
      {"tags with the current ones", 0, R"({"tags":["a"],"expected_tags":[]})", 5, "", true},
      {"tags that changed meanwhile", 1, R"({"tags":["b"],"expected_tags":["x"]})", 5, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const family_testing::Outcome out = run(store, patch_request(c.expected, c.patch, c.now));
    EXPECT_EQ(out.store, c.refused);
    // A refused request has no answer to parse, so applied is looked at only for the rows that
    // expect one.
    if (c.refused.empty()) {
      EXPECT_EQ(out.tree().at("applied").get<bool>(), c.applied);
    }
  }
  // Reads the tags from the note itself, not from its classification. The single tag "a" shows
  // that the fourth row wrote and the fifth did not.
  EXPECT_EQ(store.get_note("n1")->note.tags, std::vector<std::string>{"a"});
}

// Notes n00 .. n{count-1}, the later ones newer.
void save_notes(Store& store, int count) {
  for (int i = 0; i < count; ++i) {
    // Pads to two digits, giving n00 to n99. The expected ids in the paging test are built by the
    // same rule, so the two have to change together.
    const std::string id = (i < 10 ? "n0" : "n") + std::to_string(i);
    // Each note gets its own time, one step after the previous, so newest first has exactly one
    // valid order.
    save_unowned(store, text_note(id, "text", 1'000 + i));
  }
}

std::vector<std::string> item_ids(const json::Tree& page) {
  std::vector<std::string> ids;
  // Keeps the page's order, which the paging test relies on when it compares the last id with the
  // cursor.
  for (const json::Tree& item : page.at("items")) ids.push_back(item.at("id").get<std::string>());
  return ids;
}

// Walks the whole list by feeding each answer's next_cursor into the following request until it is
// null, then checks the page sizes and the joined sequence of ids.
TEST(KnowledgeQuery, PagesCarryTheTotalAndTheNextCursor) {
  struct Case {
    const char* name;
    int notes;
    std::string limit;  // members after the scope
    std::vector<std::size_t> pages;
  };
  // Three notes at limit 3 fill a page exactly and must give no cursor, or an empty second page
  // would follow. Four notes give 3 and then 1. Without a limit, 51 notes split into 50 and 1. An
  // empty store still answers one page, with zero items.
  const Case cases[] = {
      {"exactly one page", 3, R"(,"limit":3)", {3}},
      {"one more than a page", 4, R"(,"limit":3)", {3, 1}},
      {"one at a time", 3, R"(,"limit":1)", {1, 1, 1}},
      {"no limit: 50", 51, "", {50, 1}},
      {"no notes", 0, R"(,"limit":5)", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case keeps the totals and ids free of notes from the previous one.
    Store store = Store::open_in_memory();
    save_notes(store, c.notes);
    std::string cursor;
    std::vector<std::string> seen;
    std::vector<std::size_t> pages;
    // Bounds the walk at ten requests, so a cursor that never became null would fail the page
    // comparison instead of hanging the test. A new case may therefore need no more than ten
    // pages.
    for (int guard = 0; guard < 10; ++guard) {
      const family_testing::Outcome out = run(
          store, R"({"op":"knowledge_query","scope":{"kind":"device"})" + c.limit + cursor + "}");
      ASSERT_TRUE(out.ok()) << out.store;
      // The page keeps its records' member order.
      EXPECT_TRUE(out.answer.starts_with(R"({"items":[)")) << out.answer;
      const json::Tree page = out.tree();
      // The total counts all matching notes on every page, not those still to come: with four
      // notes at limit 3, the second page holds one item and still says 4.
      EXPECT_EQ(page.at("total").get<std::uint64_t>(), static_cast<std::uint64_t>(c.notes));
      const std::vector<std::string> ids = item_ids(page);
      // Recorded before the cursor is examined, so the last page is counted, and so is the single
      // empty page of a store without notes.
      pages.push_back(ids.size());
      seen.insert(seen.end(), ids.begin(), ids.end());
      const json::Tree& next = page.at("next_cursor");
      if (next.is_null()) break;
      // The cursor names the last item already delivered, and the next page begins after it.
      // Starting at that item instead would repeat it in seen.
      EXPECT_EQ(next.at("id").get<std::string>(), ids.back());
      // Passes the cursor back exactly as it was answered, with its leading comma, so it can be
      // appended to the request; on the first round the string is empty.
      cursor = R"(,"cursor":)" + wire::answer_text(next);
    }
    EXPECT_EQ(pages, c.pages);
    // Newest first, each note once.
    std::vector<std::string> expected;
    for (int i = c.notes - 1; i >= 0; --i)
      expected.push_back((i < 10 ? "n0" : "n") + std::to_string(i));
    // Comparing the full sequence catches a note skipped or repeated at a page boundary, which the
    // page sizes alone could miss.
    EXPECT_EQ(seen, expected);
  }
}

TEST(KnowledgeQuery, ItemsAndRefusedPages) {
  Store store = Store::open_in_memory();
  // The note's time is given in seconds: 1700000000 here appears as event_at_ms 1700000000000 in
  // the item below.
  save_unowned(store, text_note("n1", "the text", 1'700'000'000));
  const family_testing::Outcome out =
      run(store, R"({"op":"knowledge_query","scope":{"kind":"device"},"limit":1})");
  ASSERT_TRUE(out.ok()) << out.store;
  // Compares raw text because the order of members is part of what is checked: unlike the patch
  // answer, items are not sorted by key. A note that was never patched reports
  // classification_revision 0.
  EXPECT_TRUE(out.answer.starts_with(
      R"({"items":[{"id":"n1","title":null,"origin":"quicknote","preview":"the text",)"
      R"("sync_state":"local_only","sync_owner":null,"event_at_ms":1700000000000,)"
      R"("classification_revision":0,"classification":{)"))
      << out.answer;
  EXPECT_TRUE(out.answer.ends_with(R"(}],"total":1,"next_cursor":null})")) << out.answer;

  // Limits of 0 and 201 are refused, not clamped to the nearest allowed value. A cursor id must be
  // non-empty and without spaces, and an unknown operator in a custom filter fails the request
  // instead of being ignored.
  const std::string cases[] = {
      R"("limit":0)",
      R"("limit":201)",
      R"("limit":5,"cursor":{"event_at_ms":0,"id":"has space"})",
      R"("limit":5,"cursor":{"event_at_ms":0,"id":""})",
      R"("filter":{"custom":[{"field_id":"fld-x","op":"near"}]})",
  };
  for (const std::string& members : cases) {
    EXPECT_EQ(
        run(store, R"({"op":"knowledge_query","scope":{"kind":"device"},)" + members + "}").store,
        kRefused)
        << members;
  }
}

// Every knowledge request of an account scope with `account`.
std::vector<std::string> every_request(const std::string& account) {
  // The same scope text goes into each request below, so one bad account reaches them all. A new
  // knowledge operation that takes a scope belongs in this list, and the count checked in the
  // scope test has to grow with it.
  const std::string s = R"("scope":)" + account_scope(account);
  return {
      R"({"op":"knowledge_get",)" + s + R"(,"note_id":"n1"})",
      R"({"op":"knowledge_patch",)" + s + R"(,"note_id":"n1","expected_revision":0,"patch":{}})",
      R"({"op":"knowledge_exists",)" + s + "}",
      R"({"op":"knowledge_query",)" + s + "}",
      R"({"op":"knowledge_entity_list",)" + s + "}",
      R"({"op":"knowledge_entity_upsert",)" + s +
          R"(,"entity":{"kind":"person","name":"Kim"},"expected_revision":0})",
      R"({"op":"knowledge_entity_archive",)" + s + R"(,"id":"ent-1","expected_revision":1})",
      R"({"op":"knowledge_field_list",)" + s + "}",
      R"({"op":"knowledge_field_upsert",)" + s +
          R"(,"field":{"name":"Stage","kind":"text"},"expected_revision":0})",
      R"({"op":"knowledge_field_archive",)" + s + R"(,"id":"fld-1","expected_revision":1})",
      R"({"op":"knowledge_view_list",)" + s + "}",
      R"({"op":"knowledge_view_selection_get",)" + s + "}",
      R"({"op":"knowledge_view_selection_set",)" + s + "}",
      R"({"op":"knowledge_view_upsert",)" + s +
          R"(,"view":{"name":"Mine","filter":{}},"expected_revision":0})",
      R"({"op":"knowledge_view_delete",)" + s + R"(,"id":"view-1","expected_revision":1})",
  };
}

// Checks the account's length limit from both sides, 257 bytes refused and 256 accepted, and also
// refuses an account made only of white space.
TEST(KnowledgeScope, An257ByteAccountFailsEveryOperation) {
  Store store = Store::open_in_memory();
  const std::vector<std::string> requests = every_request(std::string(257, 'a'));
  // Guards against an entry dropping out of the list unnoticed, since the loop below would pass
  // just as well with fewer requests.
  ASSERT_EQ(requests.size(), 15u);
  for (const std::string& request : requests) {
    const family_testing::Outcome out = run(store, request);
    // The store is empty, so ids such as ent-1 match nothing; the refusal comes all the same, and
    // for reads as well as writes.
    EXPECT_EQ(out.store, kRefused) << request;
  }
  for (const std::string& request : every_request(" \t")) {
    EXPECT_EQ(run(store, request).store, kRefused) << request;
  }
  // 256 bytes is an account like any other.
  const std::string longest = account_scope(std::string(256, 'a'));
  // An account without any notes or entities is answered with false or an empty list, not with a
  // failure.
  EXPECT_EQ(run(store, R"({"op":"knowledge_exists","scope":)" + longest + "}").answer,
            R"({"exists":false})");
  EXPECT_EQ(run(store, R"({"op":"knowledge_entity_list","scope":)" + longest + "}").answer,
            R"({"entities":[]})");
}

// Moves one store through its states: empty, holding only an account's note, holding a device note
// too, and with that device note deleted.
TEST(KnowledgeExists, OnlyLiveNotesOfTheScope) {
  Store store = Store::open_in_memory();
  const std::string device = R"({"op":"knowledge_exists","scope":{"kind":"device"}})";
  EXPECT_EQ(run(store, device).answer, R"({"exists":false})");
  store.set_vault_consent("acct", true);
  store.save_owned_note(text_note("owned"), "acct", false);
  // A note owned by acct does not count for the device scope, though the account scope finds it
  // right after.
  EXPECT_EQ(run(store, device).answer, R"({"exists":false})");
  EXPECT_EQ(run(store, R"({"op":"knowledge_exists","scope":)" + account_scope("acct") + "}").answer,
            R"({"exists":true})");
  save_unowned(store, text_note("mine"));
  EXPECT_EQ(run(store, device).answer, R"({"exists":true})");
  // After the deletion the owned note is still in the store, so the false that follows also shows
  // that the device scope does not fall back to it.
  store.delete_note("mine", 9);
  EXPECT_EQ(run(store, device).answer, R"({"exists":false})");
}

TEST(KnowledgeCatalogue, EntitiesUpsertArchiveAndList) {
  Store store = Store::open_in_memory();
  const std::string scope = std::string(R"("scope":)") + kDevice;
  // Without an id in the entity, the upsert creates one and the store picks the id. The expected
  // revision is 0 because nothing is stored yet, and the new entity starts at 1.
  const json::Tree made = answer_of(store, R"({"op":"knowledge_entity_upsert",)" + scope +
                                               R"(,"entity":{"kind":"company","name":"Acme"},)"
                                               R"("expected_revision":0})");
  EXPECT_TRUE(made.at("applied").get<bool>());
  EXPECT_FALSE(made.at("conflict").get<bool>());
  const std::string id = made.at("entity").at("id").get<std::string>();
  EXPECT_TRUE(id.starts_with("ent-")) << id;
  EXPECT_EQ(made.at("entity").at("revision").get<std::int64_t>(), 1);

  // With the id included, the same operation changes the stored entity instead of creating a
  // second one.
  const std::string entity = R"({"id":")" + id + R"(","kind":"company","name":"Acme Corp"})";
  struct Step {
    const char* name;
    std::string request;
    std::string answer;  // empty: only applied is checked
    bool applied;
  };
  // The entity starts at revision 1. Expecting 0 conflicts and answers the stored name, so a
  // caller can see what it would have overwritten. The rename at 1 gives 2, which makes the
  // archive at 1 stale; the archive at 2 applies and gives 3. Moving a step breaks the revisions
  // of those after it.
  const Step steps[] = {
      {"stale rename answers the stored entity",
       R"({"op":"knowledge_entity_upsert",)" + scope + R"(,"entity":)" + entity +
           R"(,"expected_revision":0})",
       R"({"applied":false,"conflict":true,"entity":{"archived":false,"id":")" + id +
           R"(","kind":"company","name":"Acme","revision":1}})",
       false},
      {"rename",
       R"({"op":"knowledge_entity_upsert",)" + scope + R"(,"entity":)" + entity +
           R"(,"expected_revision":1})",
       "", true},
      {"archive at a stale revision",
       R"({"op":"knowledge_entity_archive",)" + scope + R"(,"id":")" + id +
           R"(","expected_revision":1})",
       "", false},
      {"archive",
       R"({"op":"knowledge_entity_archive",)" + scope + R"(,"id":")" + id +
           R"(","expected_revision":2})",
       R"({"applied":true,"conflict":false,"entity":{"archived":true,"id":")" + id +
           R"(","kind":"company","name":"Acme Corp","revision":3}})",
       true},
  };
  for (const Step& s : steps) {
    const family_testing::Outcome out = run(store, s.request);
    ASSERT_TRUE(out.ok()) << s.name << ": " << out.store;
    if (!s.answer.empty()) {
      EXPECT_EQ(out.answer, s.answer) << s.name;
    }
    EXPECT_EQ(out.tree().at("applied").get<bool>(), s.applied) << s.name;
  }
  // Archiving hides the entity from the plain list but keeps its row, which include_archived
  // brings back below.
  EXPECT_EQ(run(store, R"({"op":"knowledge_entity_list",)" + scope + "}").answer,
            R"({"entities":[]})");
  EXPECT_EQ(
      answer_of(store, R"({"op":"knowledge_entity_list",)" + scope + R"(,"include_archived":true})")
          .at("entities")
          .size(),
      1u);
}

// Fields follow the same cycle as entities: created at expected revision 0, archived at revision
// 1, then listed only on request.
TEST(KnowledgeCatalogue, FieldsUpsertArchiveAndList) {
  Store store = Store::open_in_memory();
  const std::string scope = std::string(R"("scope":)") + kDevice;
  const json::Tree made =
      answer_of(store, R"({"op":"knowledge_field_upsert",)" + scope +
                           R"(,"field":{"name":"Stage","kind":"single_select",)"
                           R"("options":[{"id":"o1","label":"Lead"}]},"expected_revision":0})");
  EXPECT_TRUE(made.at("applied").get<bool>());
  const std::string id = made.at("field").at("id").get<std::string>();
  EXPECT_TRUE(id.starts_with("fld-")) << id;
  EXPECT_EQ(answer_of(store, R"({"op":"knowledge_field_list",)" + scope + "}").at("fields").size(),
            1u);
  // The field has not changed since it was created, so its revision is still 1 and the archive
  // applies.
  const json::Tree archived =
      answer_of(store, R"({"op":"knowledge_field_archive",)" + scope + R"(,"id":")" + id +
                           R"(","expected_revision":1})");
  EXPECT_TRUE(archived.at("applied").get<bool>());
  EXPECT_EQ(run(store, R"({"op":"knowledge_field_list",)" + scope + "}").answer,
            R"({"fields":[]})");
  EXPECT_EQ(
      answer_of(store, R"({"op":"knowledge_field_list",)" + scope + R"(,"include_archived":true})")
          .at("fields")
          .size(),
      1u);
  // A select field with more options than allowed is the store's to refuse.
  std::string options;
  // Builds o0 to o100, 101 options with distinct ids. The comma goes before every option but the
  // first, which keeps the array valid JSON.
  for (int i = 0; i < 101; ++i) {
    options += std::string(i ? "," : "") + R"({"id":"o)" + std::to_string(i) + R"(","label":"L"})";
  }
  EXPECT_EQ(run(store, R"({"op":"knowledge_field_upsert",)" + scope +
                           R"(,"field":{"name":"Many","kind":"single_select","options":[)" +
                           options + R"(]},"expected_revision":0})")
                .store,
            kRefused);
}

// Ties the selected view to the stored views: only an existing view can be selected, and deleting
// the selected one clears the selection.
TEST(KnowledgeViews, SelectionFollowsTheViews) {
  Store store = Store::open_in_memory();
  const std::string scope = std::string(R"("scope":)") + kDevice;
  const json::Tree made =
      answer_of(store, R"({"op":"knowledge_view_upsert",)" + scope +
                           R"(,"view":{"name":"Clients","filter":{"company_roles":["client"]}},)"
                           R"("expected_revision":0})");
  ASSERT_TRUE(made.at("applied").get<bool>());
  const std::string id = made.at("view").at("id").get<std::string>();
  EXPECT_TRUE(id.starts_with("view-")) << id;

  struct Step {
    std::string request;
    std::string answer;
    // Each step fills either this or the answer and leaves the other empty. The loop compares
    // both, so an unexpected refusal and an unexpected answer both fail.
    std::string refused;
  };
  // The selection is set, read, cleared by a request without view_id, and set again before the
  // delete; without that second set, the null read afterwards would prove nothing. An unknown view
  // and a malformed id are both refused. The delete answers the view it removed, with the filter
  // members that were never given filled in as empty lists or null.
  const Step steps[] = {
      {R"({"op":"knowledge_view_selection_get",)" + scope + "}", R"({"view_id":null})", ""},
      {R"({"op":"knowledge_view_selection_set",)" + scope + R"(,"view_id":")" + id + R"("})",
       R"({"applied":true})", ""},
      {R"({"op":"knowledge_view_selection_get",)" + scope + "}", R"({"view_id":")" + id + R"("})",
       ""},
      {R"({"op":"knowledge_view_selection_set",)" + scope + R"(,"view_id":"view-none"})", "",
       kRefused},
      {R"({"op":"knowledge_view_selection_set",)" + scope + R"(,"view_id":"bad id"})", "",
       kRefused},
      {R"({"op":"knowledge_view_selection_set",)" + scope + "}", R"({"applied":true})", ""},
      {R"({"op":"knowledge_view_selection_get",)" + scope + "}", R"({"view_id":null})", ""},
      {R"({"op":"knowledge_view_selection_set",)" + scope + R"(,"view_id":")" + id + R"("})",
       R"({"applied":true})", ""},
      {R"({"op":"knowledge_view_delete",)" + scope + R"(,"id":")" + id +
           R"(","expected_revision":1})",
       R"({"applied":true,"conflict":false,"view":{"filter":{"company_ids":[],"company_roles":)"
       R"(["client"],"custom":[],"department_ids":[],"from_ms":null,"person_ids":[],"query":)"
       R"(null,"tags":[],"to_ms":null},"id":")" +
           id + R"(","name":"Clients","revision":1}})",
       ""},
      {R"({"op":"knowledge_view_selection_get",)" + scope + "}", R"({"view_id":null})", ""},
      {R"({"op":"knowledge_view_list",)" + scope + "}", R"({"views":[]})", ""},
  };
  // All steps run on one store in table order, since each read checks the effect of the writes
  // before it.
  for (const Step& s : steps) {
    const family_testing::Outcome out = run(store, s.request);
    EXPECT_EQ(out.answer, s.answer) << s.request;
    EXPECT_EQ(out.store, s.refused) << s.request;
  }
}

}  // namespace
}  // namespace quendrile::store_bridge
