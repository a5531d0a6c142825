// The dictionary family through store_exec_json: terms, candidates and learned corrections.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/store_bridge/tests/support.h"

namespace quendrile::store_bridge::testing {
namespace {

using DictionaryOps = StoreBridgeTest;

// Runs one term through add, re-add, remove and add again on a single store, so each expectation
// depends on the rows left by the calls above it. Zorb keeps id 1 throughout, because removal
// hides the row rather than freeing its key.
TEST_F(DictionaryOps, AddIsAnUpsertThatRevivesRemovedTerms) {
  EXPECT_EQ(run(R"({"op":"dict_add","lang":"en","term":"Zorb","reading":"zorb","now":10})"),
            answer(R"({"id":1})"));
  EXPECT_EQ(run(R"({"op":"dict_add","lang":"en","term":"Kliptu","now":10})"),
            answer(R"({"id":2})"));
  // Same key: same id, reading and heard forms replaced (an absent one clears).
  EXPECT_EQ(run(R"({"op":"dict_add","lang":"en","term":"Zorb","replaces":"sorb","now":10})"),
            answer(R"({"id":1})"));
  // The re-add carries the same now of 10 as the first add, yet updated_at reads 11: a write to an
  // existing row moves its stamp past the stored one even when the clock has not advanced.
  EXPECT_EQ(store.connection().query_value<std::int64_t>(
                "SELECT updated_at FROM personal_dictionary WHERE id = 1"),
            11);
  EXPECT_EQ(run(R"({"op":"dict_remove","id":1,"now":20})"), answer(R"({"removed":true})"));
  EXPECT_EQ(run(R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":10,"id":2,"lang":"en","term":"Kliptu"}]})"));
  // The revived row keeps id 1 and created_at 10 although now is 30. The heard form "sorb" is gone
  // from the list below, since this add names none.
  EXPECT_EQ(run(R"({"op":"dict_add","lang":"en","term":"Zorb","now":30})"), answer(R"({"id":1})"));
  EXPECT_EQ(run(R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":10,"id":2,"lang":"en","term":"Kliptu"},)"
                   R"({"created_at":10,"id":1,"lang":"en","term":"Zorb"}]})"));
}

TEST_F(DictionaryOps, RemoveOfUnknownOrRemovedIdsIsANoOp) {
  ok(R"({"op":"dict_add","lang":"en","term":"Zorb","now":1})");
  struct Case {
    const char* request;
    const char* answer;
  };
  // The rows share one store and their order matters: id 1 is live for the third row and already
  // removed for the fourth, so the same id answers true and then false.
  const Case cases[] = {
      {R"({"op":"dict_remove","id":99,"now":2})", R"({"removed":false})"},
      {R"({"op":"dict_remove","id":-1,"now":2})", R"({"removed":false})"},
      {R"({"op":"dict_remove","id":1,"now":2})", R"({"removed":true})"},
      {R"({"op":"dict_remove","id":1,"now":3})", R"({"removed":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.request), answer(c.answer)) << c.request;
}

// Entries come back ordered by term, not by id or age: alpha has id 2 and the later created_at,
// yet precedes beta. Members without a value, such as alpha's reading, are left out instead of
// being answered as null.
TEST_F(DictionaryOps, ListShowsTheLanguageAndEveryLanguageTermsOnly) {
  ok(R"({"op":"dict_add","lang":"en","term":"beta","reading":"b","replaces":"bay ta","now":1})");
  ok(R"({"op":"dict_add","lang":"*","term":"alpha","now":2})");
  ok(R"({"op":"dict_add","lang":"ko","term":"gamma","now":3})");
  EXPECT_EQ(run(R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":2,"id":2,"lang":"*","term":"alpha"},)"
                   R"({"created_at":1,"id":1,"lang":"en","reading":"b","replaces":"bay ta",)"
                   R"("term":"beta"}]})"));
  // No term was added for fr, so only the "*" entry remains.
  EXPECT_EQ(run(R"({"op":"dict_list","lang":"fr"})"),
            answer(R"({"entries":[{"created_at":2,"id":2,"lang":"*","term":"alpha"}]})"));
}

TEST_F(DictionaryOps, CandidatesLeaveOutKnownAndRemovedTerms) {
  const char* request = R"({"op":"dict_candidates","titles":["Call with Zorbex and Kliptu"]})";
  EXPECT_EQ(run(request), answer(R"({"candidates":["Zorbex","Kliptu"]})"));
  // Adding and then removing the term shows that a removed row still counts as known; otherwise
  // Zorbex would be suggested again.
  ok(R"({"op":"dict_add","lang":"en","term":"Zorbex","now":1})");
  ok(R"({"op":"dict_remove","id":1,"now":2})");
  EXPECT_EQ(run(request), answer(R"({"candidates":["Kliptu"]})"));
  EXPECT_EQ(run(R"({"op":"dict_candidates","titles":[]})"), answer(R"({"candidates":[]})"));
}

TEST_F(DictionaryOps, CorrectionLearnWritesEachNewHeardFormOnce) {
  struct Step {
    const char* request;
    const char* answer;
  };
  // The steps build on each other. "jon" is learned once, its repeat yields no pair, and "JON"
  // yields none either because heard forms are compared without regard to case. "jonn" is a new
  // form and joins the existing John entry.
  const Step steps[] = {
      {R"({"op":"correction_learn","lang":"en","before":"same text","after":"same text","now":1})",
       R"({"pairs":[]})"},
      {R"({"op":"correction_learn","lang":"en","before":"call jon today","after":"call John today","now":1})",
       R"({"pairs":[{"heard":"jon","term":"John"}]})"},
      {R"({"op":"correction_learn","lang":"en","before":"call jon today","after":"call John today","now":2})",
       R"({"pairs":[]})"},
      {R"({"op":"correction_learn","lang":"en","before":"call JON today","after":"call John today","now":3})",
       R"({"pairs":[]})"},
      {R"({"op":"correction_learn","lang":"en","before":"call jonn today","after":"call John today","now":4})",
       R"({"pairs":[{"heard":"jonn","term":"John"}]})"},
  };
  for (const Step& s : steps) EXPECT_EQ(run(s.request), answer(s.answer)) << s.request;
  // Both heard forms sit in one row, separated by a newline in the order they were learned, and
  // created_at stays at the first step's 1.
  EXPECT_EQ(run(R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":1,"id":1,"lang":"en","replaces":"jon\njonn",)"
                   R"("term":"John"}]})"));
}

TEST_F(DictionaryOps, CorrectionLearnTidiesAndRevivesTerms) {
  // The stored heard forms start with blank lines and padding around "jahn". Learning "jonn"
  // rewrites the list as "jahn\njonn", while the reading of this live entry is kept.
  ok(R"({"op":"dict_add","lang":"en","term":"John","reading":"jon","replaces":"\n jahn \n\n","now":1})");
  ok(R"({"op":"correction_learn","lang":"en","before":"call jonn today","after":"call John today","now":2})");
  const json::Tree sarah =
      ok(R"({"op":"dict_add","lang":"en","term":"Sarah","reading":"s","replaces":"sara","now":1})");
  ok(R"({"op":"dict_remove","id":)" + sarah["id"].dump() + R"(,"now":2})");
  // Sarah was removed before this correction, so the entry comes back with only what was just
  // learned: "saira" replaces "sara" and the reading "s" is dropped. Its id and created_at
  // survive.
  ok(R"({"op":"correction_learn","lang":"en","before":"ask saira now","after":"ask Sarah now","now":3})");
  EXPECT_EQ(run(R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":1,"id":1,"lang":"en","reading":"jon",)"
                   R"("replaces":"jahn\njonn","term":"John"},{"created_at":1,"id":)" +
                   sarah["id"].dump() + R"(,"lang":"en","replaces":"saira","term":"Sarah"}]})"));
}

// Two corrections in one edit stand or fall together.
TEST_F(DictionaryOps, CorrectionLearnFailingPartWayLearnsNothing) {
  // The condition limits the fault to the row for Sarah, so the insert for John is not blocked by
  // it and has to be undone with the rest.
  fail_inserts_into("personal_dictionary", "full", "NEW.term = 'Sarah'");
  EXPECT_EQ(run(R"({"op":"correction_learn","lang":"en","before":"jon went home and saira stayed",)"
                R"("after":"John went home and Sarah stayed","now":1})"),
            failure("local database error: full"));
  // A count of 1 here would mean that John had been kept although the request answered with a
  // failure.
  EXPECT_EQ(count("personal_dictionary"), 0);
}

}  // namespace
}  // namespace quendrile::store_bridge::testing
