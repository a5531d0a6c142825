// Snippets and the device's side of lexicon synchronisation through store_exec_json.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/store_bridge/tests/support.h"

namespace quendrile::store_bridge::testing {
namespace {

using SnippetOps = StoreBridgeTest;
using LexiconOps = StoreBridgeTest;

// One store serves the whole table, so the two accepted cases leave two rows, with id 1 for "my
// address". The table stands on both sides of the trigger's limits: 40 letters pass and 41 are
// refused. A trigger of spaces is refused as Empty, not as TooShort.
TEST_F(SnippetOps, AddChecksTheRulesAndStoresTheTrimmedTrigger) {
  // Outcomes are compared as whole texts, so each refusal must match this prefix and the reason
  // after it to the letter.
  const std::string trigger_refused =
      "local database error: Invalid parameter name: snippet trigger rejected: ";
  const std::string body_refused =
      "local database error: Invalid parameter name: snippet body rejected: ";
  struct Case {
    std::string trigger;
    std::string body;
    std::string failure;  // empty: accepted
  };
  const Case cases[] = {
      {"  my address  ", "1 Main St", ""},
      {"ab", "x", trigger_refused + "TooShort"},
      {std::string(41, 'a'), "x", trigger_refused + "TooLong"},
      {std::string(40, 'a'), "x", ""},
      {"two\nlines", "x", trigger_refused + "MultiLine"},
      {"   ", "x", trigger_refused + "Empty"},
      {"no body", " \n ", body_refused + "Empty"},
      {"long body", std::string(4097, 'b'), body_refused + "TooLong"},
      {"ab", " ", trigger_refused + "TooShort"},  // the trigger is checked first
  };
  for (const Case& c : cases) {
    // The request is built as a tree because dump() escapes the line break in "two\nlines"; pasted
    // into a literal it would make the JSON itself invalid.
    json::Tree request = {{"op", "snippet_add"},
                          {"lang", "en"},
                          {"trigger", c.trigger},
                          {"body", c.body},
                          {"now", 1}};
    const Outcome outcome = run(request.dump());
    if (c.failure.empty()) {
      EXPECT_TRUE(outcome.ok) << c.trigger << ": " << outcome.text;
    } else {
      EXPECT_EQ(outcome, failure(c.failure)) << c.trigger;
    }
  }
  // The same language and trimmed trigger is the same snippet, its body replaced.
  EXPECT_EQ(
      run(R"({"op":"snippet_add","lang":"en","trigger":"my address","body":"2 Main St","now":2})"),
      answer(R"({"id":1})"));
  // The two rows are "my address" and the forty letters: refused requests stored nothing, and the
  // repeated add replaced a body instead of adding a third row.
  EXPECT_EQ(count("snippets"), 2);
  json::Tree listed = ok(R"({"op":"snippet_list","lang":"en"})");
  EXPECT_EQ(listed["entries"][0]["trigger"], "my address");
  EXPECT_EQ(listed["entries"][0]["body"], "2 Main St");
}

// The steps share one store and run in order, so each answer depends on the requests before it;
// moving a step changes what later ones must expect.
TEST_F(SnippetOps, ListRemoveAndFireCounts) {
  ok(R"({"op":"snippet_add","lang":"en","trigger":"first one","body":"a","now":1})");
  ok(R"({"op":"snippet_add","lang":"*","trigger":"second one","body":"b","now":1})");
  ok(R"({"op":"snippet_add","lang":"ko","trigger":"third one","body":"c","now":1})");
  struct Step {
    const char* request;
    const char* answer;
  };
  // Listing "en" also returns the "*" snippet but not the "ko" one. Removing id 2 again, or an id
  // that was never stored, answers false without failing. Of the ids 1, 2, 1 and 42 only the two
  // mentions of 1 count, since 2 is removed by then and 42 is unknown: recorded is 2, and
  // fired_count rises from 0 to 2. The member last_fired_at is absent until a snippet has fired.
  const Step steps[] = {
      {R"({"op":"snippet_list","lang":"en"})",
       R"({"entries":[{"body":"a","fired_count":0,"id":1,"lang":"en","trigger":"first one"},)"
       R"({"body":"b","fired_count":0,"id":2,"lang":"*","trigger":"second one"}]})"},
      {R"({"op":"snippet_remove","id":2,"now":5})", R"({"removed":true})"},
      {R"({"op":"snippet_remove","id":2,"now":6})", R"({"removed":false})"},
      {R"({"op":"snippet_remove","id":42,"now":6})", R"({"removed":false})"},
      {R"({"op":"snippet_record_fire","ids":[1,2,1,42],"now":9})", R"({"recorded":2})"},
      {R"({"op":"snippet_record_fire","ids":[],"now":9})", R"({"recorded":0})"},
      {R"({"op":"snippet_list","lang":"en"})",
       R"({"entries":[{"body":"a","fired_count":2,"id":1,"lang":"en","last_fired_at":9,)"
       R"("trigger":"first one"}]})"},
  };
  for (const Step& s : steps) EXPECT_EQ(run(s.request), answer(s.answer)) << s.request;
}

// Counting firings stands or falls as a whole.
TEST_F(SnippetOps, FireCountingFailingPartWayCountsNothing) {
  ok(R"({"op":"snippet_add","lang":"en","trigger":"first one","body":"a","now":1})");
  ok(R"({"op":"snippet_add","lang":"en","trigger":"second one","body":"b","now":1})");
  // Only the update of id 2 aborts. RAISE(ABORT) undoes just the statement that raised it, so a
  // count already written for id 1 by an earlier statement would stay unless the operation rolls
  // back as a whole.
  store.connection().execute_batch(
      "CREATE TEMP TRIGGER fail BEFORE UPDATE ON snippets WHEN NEW.id = 2 BEGIN "
      "SELECT RAISE(ABORT, 'busy'); END");
  EXPECT_EQ(run(R"({"op":"snippet_record_fire","ids":[1,2],"now":9})"),
            failure("local database error: busy"));
  // Reads the column straight from the table, so the check does not depend on another store
  // operation.
  EXPECT_EQ(
      store.connection().query_value<std::int64_t>("SELECT fired_count FROM snippets WHERE id = 1"),
      0);
}

// The export is compared as text, because parsing it would hide the order of the members: "schema"
// comes before "terms" and "snippets", unlike the alphabetical order in the other answers.
TEST_F(LexiconOps, ExportKeepsTheDocumentsMemberOrder) {
  // An empty store still exports both lists, as empty arrays.
  EXPECT_EQ(run(R"({"op":"lexicon_export"})"), answer(R"({"schema":1,"terms":[],"snippets":[]})"));
  ok(R"({"op":"dict_add","lang":"en","term":"Zorb","reading":"z","replaces":"sorb","now":3})");
  ok(R"({"op":"dict_add","lang":"en","term":"Gone","now":3})");
  // A removed term stays in the export as a tombstone: "Gone" appears with deleted true and the
  // removal time 4 instead of the time 3 at which it was added.
  ok(R"({"op":"dict_remove","id":2,"now":4})");
  ok(R"({"op":"snippet_add","lang":"en","trigger":"my address","body":"1 Main St","now":5})");
  // "Gone" is listed before "Zorb" although it was added second. It was given no reading or
  // replacement, and those members are left out rather than written as null.
  EXPECT_EQ(
      run(R"({"op":"lexicon_export"})"),
      answer(R"({"schema":1,"terms":[{"lang":"en","term":"Gone","updated_at":4,"deleted":true},)"
             R"({"lang":"en","term":"Zorb","reading":"z","replaces":"sorb","updated_at":3,)"
             R"("deleted":false}],"snippets":[{"lang":"en","trigger":"my address",)"
             R"("body":"1 Main St","updated_at":5,"deleted":false}]})"));
}

// Each case merges one remote document into a store of its own and checks two things: the answer
// to the merge, and the terms the device is left with.
TEST_F(LexiconOps, MergeThroughTheWire) {
  struct Case {
    const char* name;
    const char* local;  // requests run first, separated by '|'
    const char* remote;
    Outcome outcome;
    const char* dict_after;  // dict_list of "en" afterwards
  };
  // At equal times the tombstone wins whichever side holds it: the remote one at 5 deletes the
  // local term, and the local one at 5 is kept and asks for a push. A push is also needed when the
  // remote document lacks a local key. In the last case the four rejected entries are a negative
  // time, a blank term, an empty language and a two-letter trigger; the local "T" survives, and
  // its rejected twin does not count as a remote copy, so push_needed is true.
  const Case cases[] = {
      {"newer schema", "", R"({"schema":2,"terms":[{"lang":"en","term":"New","updated_at":1}]})",
       failure("lexicon schema 2 is newer than this app (1) — update the app before syncing"),
       R"({"entries":[]})"},
      {"schema 0 merges", "", R"({"schema":0,"terms":[{"lang":"en","term":"New","updated_at":1}]})",
       answer(R"({"push_needed":false,"rejected":0,"snippets_taken":0,"terms_taken":1})"),
       R"({"entries":[{"created_at":1,"id":1,"lang":"en","term":"New"}]})"},
      {"remote tombstone wins a tie", R"({"op":"dict_add","lang":"en","term":"T","now":5})",
       R"({"schema":1,"terms":[{"lang":"en","term":"T","updated_at":5,"deleted":true}]})",
       answer(R"({"push_needed":false,"rejected":0,"snippets_taken":0,"terms_taken":1})"),
       R"({"entries":[]})"},
      {"local tombstone kept on a tie",
       R"({"op":"dict_add","lang":"en","term":"T","now":3}|{"op":"dict_remove","id":1,"now":5})",
       R"({"schema":1,"terms":[{"lang":"en","term":"T","updated_at":5}]})",
       answer(R"({"push_needed":true,"rejected":0,"snippets_taken":0,"terms_taken":0})"),
       R"({"entries":[]})"},
      {"local key missing remotely", R"({"op":"dict_add","lang":"en","term":"Mine","now":5})",
       R"({"schema":1,"terms":[]})",
       answer(R"({"push_needed":true,"rejected":0,"snippets_taken":0,"terms_taken":0})"),
       R"({"entries":[{"created_at":5,"id":1,"lang":"en","term":"Mine"}]})"},
      {"rejected with a local twin", R"({"op":"dict_add","lang":"en","term":"T","now":5})",
       R"({"schema":1,"terms":[{"lang":"en","term":"T","updated_at":-1},)"
       R"({"lang":"en","term":"  ","updated_at":1},{"lang":"","term":"X","updated_at":1}],)"
       R"("snippets":[{"lang":"en","trigger":"ab","body":"x","updated_at":1}]})",
       answer(R"({"push_needed":true,"rejected":4,"snippets_taken":0,"terms_taken":0})"),
       R"({"entries":[{"created_at":5,"id":1,"lang":"en","term":"T"}]})"},
  };
  for (const Case& c : cases) {
    // A new store per case restarts the ids at 1, which the expected lists rely on, and keeps one
    // case's terms out of the next.
    storage::Store fresh = storage::Store::open_in_memory();
    std::string locals = c.local;
    // Cuts the local requests at each '|', so none of them may contain that character. An empty
    // string runs no request.
    for (std::size_t start = 0; start < locals.size();) {
      std::size_t end = locals.find('|', start);
      // The last request has no separator after it. Taking the end of the text makes the next
      // start size + 1, which ends the loop.
      if (end == std::string::npos) end = locals.size();
      // A failed setup request ends the whole test, since the merge would then be checked against
      // the wrong local state.
      ASSERT_TRUE(exec(fresh, locals.substr(start, end - start)).ok) << c.name;
      start = end + 1;
    }
    // The remote document goes in as a JSON object, not as a quoted string, so it needs no
    // escaping.
    const std::string request = std::string(R"({"op":"lexicon_merge","remote":)") + c.remote + "}";
    EXPECT_EQ(exec(fresh, request), c.outcome) << c.name;
    // The list is checked after refused merges too: with the newer schema it must still be empty.
    EXPECT_EQ(exec(fresh, R"({"op":"dict_list","lang":"en"})"), answer(c.dict_after)) << c.name;
  }
}

// Every entry meets its twin with the same time, live ones as well as the tombstone of "Gone".
// Such a tie must neither take anything nor ask for a push, or a device that is already in step
// would keep on syncing.
TEST_F(LexiconOps, MergingTheDevicesOwnExportChangesNothing) {
  ok(R"({"op":"dict_add","lang":"en","term":"Zorb","reading":"z","now":3})");
  ok(R"({"op":"dict_add","lang":"*","term":"Gone","now":3})");
  ok(R"({"op":"dict_remove","id":2,"now":4})");
  ok(R"({"op":"snippet_add","lang":"en","trigger":"my address","body":"1 Main St","now":5})");
  const Outcome exported = run(R"({"op":"lexicon_export"})");
  // Past this point the text is used as JSON, which a failure message is not.
  ASSERT_TRUE(exported.ok);
  EXPECT_EQ(run(R"({"op":"lexicon_merge","remote":)" + exported.text + "}"),
            answer(R"({"push_needed":false,"rejected":0,"snippets_taken":0,"terms_taken":0})"));
  // Comparing the whole text shows that times, tombstones and order are unchanged too, which the
  // counters alone would not show.
  EXPECT_EQ(run(R"({"op":"lexicon_export"})"), exported);
}

// The first account to claim the lexicon keeps it: B is told false, while A may ask again and
// still gets true. Consent is off until it is set and is held per account, so enabling it for A
// leaves B disabled. The order of the steps matters, because all of them share one store.
TEST_F(LexiconOps, ClaimAndConsentPerAccount) {
  struct Step {
    const char* request;
    Outcome outcome;
  };
  const Step steps[] = {
      {R"({"op":"lexicon_claim","account":"A"})", answer(R"({"mine":true})")},
      {R"({"op":"lexicon_claim","account":"B"})", answer(R"({"mine":false})")},
      {R"({"op":"lexicon_claim","account":"A"})", answer(R"({"mine":true})")},
      {R"({"op":"lexicon_claim","account":" "})",
       failure("local database error: Query is not read-only")},
      {R"({"op":"lexicon_consent_get","account":"A"})", answer(R"({"enabled":false})")},
      {R"({"op":"lexicon_consent_set","account":"A","enabled":true})",
       answer(R"({"enabled":true})")},
      {R"({"op":"lexicon_consent_get","account":"A"})", answer(R"({"enabled":true})")},
      {R"({"op":"lexicon_consent_get","account":"B"})", answer(R"({"enabled":false})")},
      {R"({"op":"lexicon_consent_set","account":"","enabled":true})",
       failure("local database error: Query is not read-only")},
      // Consent keeps the claim.
      {R"({"op":"lexicon_claim","account":"B"})", answer(R"({"mine":false})")},
  };
  for (const Step& s : steps) EXPECT_EQ(run(s.request), s.outcome) << s.request;
}

}  // namespace
}  // namespace quendrile::store_bridge::testing
