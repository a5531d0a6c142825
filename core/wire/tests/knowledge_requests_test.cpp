// Members of the knowledge classification and query requests, their scope, and their answers.
#include "core/wire/knowledge_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

using knowledge::Scope;
using testing::failure_of;
using testing::parse_as;
using testing::refused;

// Each scope is read as part of a whole knowledge_exists request, so the cases go through the same
// parse a caller's text takes rather than a scope reader of their own.
TEST(KnowledgeRequests, Scopes) {
  // The scope text is spliced into the request unquoted and unescaped, so it has to be complete
  // JSON by itself.
  struct Case {
    std::string scope;
    Scope read;
  };
  // The third case puts account before kind, so the reader cannot count on having seen the tag
  // before it meets the members that depend on it.
  const std::vector<Case> cases = {
      {R"({"kind":"device"})", Scope::device()},
      // A device scope takes no account: the extra member is ignored.
      {R"({"kind":"device","account":"x"})", Scope::device()},
      {R"({"account":"a","kind":"account"})", Scope::for_account("a")},
      // A blank account reads; the knowledge store refuses it when the request runs.
      {R"({"kind":"account","account":"   "})", Scope::for_account("   ")},
  };
  for (const auto& c : cases) {
    // The scope text is streamed into the message because a failure inside the loop would
    // otherwise not say which case it came from.
    EXPECT_EQ(
        parse_as<KnowledgeExists>(R"({"op":"knowledge_exists","scope":)" + c.scope + "}").scope,
        c.read)
        << c.scope;
  }
}

// The parse keeps numbers that the store will later refuse and fills in defaults for members left
// out. A range check added to the parse would break the -1 and 201 cases here.
TEST(KnowledgeRequests, Members) {
  const auto get =
      parse_as<KnowledgeGet>(R"({"op":"knowledge_get","scope":{"kind":"device"},"note_id":"n-1"})");
  EXPECT_EQ(get.note_id, "n-1");

  const auto patch = parse_as<KnowledgePatch>(
      R"({"op":"knowledge_patch","scope":{"kind":"account","account":"a"},"note_id":"n",)"
      R"("expected_revision":-1,"patch":{"tags":["x"],"expected_tags":[],"timezone":"UTC"}})");
  EXPECT_EQ(patch.scope, Scope::for_account("a"));
  EXPECT_EQ(patch.expected_revision, -1);  // refused by the store, not by the parse
  // This request leaves now out, and that reads as 0. The shorter patch further down sends 5 and
  // gets 5, so the default applies only when the member is missing.
  EXPECT_EQ(patch.now, 0);
  EXPECT_EQ(patch.patch.tags, std::vector<std::string>{"x"});
  EXPECT_EQ(patch.patch.expected_tags, std::vector<std::string>{});
  EXPECT_EQ(patch.patch.timezone, "UTC");
  EXPECT_EQ(parse_as<KnowledgePatch>(R"({"op":"knowledge_patch","scope":{"kind":"device"},)"
                                     R"("note_id":"n","expected_revision":0,"now":5,"patch":{}})")
                .now,
            5);

  // A null cursor counts as no cursor, which is how a first page is asked for. The filter and the
  // limit are left out instead, giving an empty filter and a limit of 50; a null filter is refused
  // in the next test.
  const auto first = parse_as<KnowledgeQuery>(
      R"({"op":"knowledge_query","scope":{"kind":"device"},"cursor":null})");
  EXPECT_EQ(first.filter, knowledge::KnowledgeFilter{});
  EXPECT_EQ(first.limit, 50u);
  EXPECT_EQ(first.cursor, std::nullopt);
  // The cursor carries a negative event time, -7, to show that it is read as a signed number.
  const auto next = parse_as<KnowledgeQuery>(
      R"({"op":"knowledge_query","scope":{"kind":"device"},"filter":{"tags":["t"],"from_ms":1},)"
      R"("limit":201,"cursor":{"event_at_ms":-7,"id":"n-9"}})");
  EXPECT_EQ(next.filter.tags, std::vector<std::string>{"t"});
  EXPECT_EQ(next.filter.from_ms, 1);
  EXPECT_EQ(next.limit, 201u);  // refused by the store
  // The extra parentheses are needed because the preprocessor would take the comma inside the
  // braces as separating macro arguments.
  EXPECT_EQ(next.cursor, (knowledge::KnowledgeCursor{-7, "n-9"}));
}

// Each request has one flaw, and the whole failure text is compared, so the wording of a refusal
// is part of what is fixed here.
TEST(KnowledgeRequests, Refusals) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // A number of the wrong form is an "invalid type", while an integer outside the range is an
  // "invalid value": for limit, 2.5 gives the first and -1 the second. A revision of 1.0 is
  // refused too, although it is whole. For now, null is not the same as leaving the member out:
  // absent gives 0, null fails.
  const std::vector<Case> cases = {
      {R"({"op":"knowledge_exists"})", refused("missing field `scope`")},
      {R"({"op":"knowledge_exists","scope":null})",
       refused("invalid type: null, expected internally tagged enum Scope")},
      {R"({"op":"knowledge_exists","scope":{"kind":"team"}})",
       refused("unknown variant `team`, expected `device` or `account`")},
      {R"({"op":"knowledge_exists","scope":{"kind":"account"}})",
       refused("missing field `account`")},
      {R"({"op":"knowledge_get","scope":{"kind":"device"}})", refused("missing field `note_id`")},
      {R"({"op":"knowledge_patch","scope":{"kind":"device"},"note_id":"n","patch":{}})",
       refused("missing field `expected_revision`")},
      {R"({"op":"knowledge_patch","scope":{"kind":"device"},"note_id":"n",)"
       R"("expected_revision":1.0,"patch":{}})",
       refused("invalid type: floating point `1.0`, expected i64")},
      {R"({"op":"knowledge_patch","scope":{"kind":"device"},"note_id":"n","expected_revision":0,)"
       R"("now":null,"patch":{}})",
       refused("invalid type: null, expected i64")},
      {R"({"op":"knowledge_patch","scope":{"kind":"device"},"note_id":"n","expected_revision":0})",
       refused("missing field `patch`")},
      {R"({"op":"knowledge_query","scope":{"kind":"device"},"filter":null})",
       refused("invalid type: null, expected struct KnowledgeFilter")},
      {R"({"op":"knowledge_query","scope":{"kind":"device"},"limit":-1})",
       refused("invalid value: integer `-1`, expected u64")},
      {R"({"op":"knowledge_query","scope":{"kind":"device"},"limit":2.5})",
       refused("invalid type: floating point `2.5`, expected u64")},
      {R"({"op":"knowledge_query","scope":{"kind":"device"},"cursor":{"id":"n"}})",
       refused("missing field `event_at_ms`")},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

// Just four members are set. The rest keep their defaults, and the sorted-key test relies on that
// when it expects companies and custom_values to be written empty.
knowledge::Classification sample_classification() {
  knowledge::Classification c;
  c.note_id = "n-1";
  c.revision = 2;
  c.event_at_ms = 1700000000000;
  c.tags = {"t"};
  return c;
}

TEST(KnowledgeAnswers, QueryPageInDeclarationOrder) {
  // An empty page still writes all three members, with null for the missing cursor rather than no
  // member.
  EXPECT_EQ(answer_text(KnowledgePageOut{}), R"({"items":[],"total":0,"next_cursor":null})");

  // The title and sync_owner are left unset so that the expected text can show them as null.
  KnowledgeItemOut item;
  item.id = "n-1";
  item.origin = "meeting";
  item.preview = "p";
  item.sync_state = "local_only";
  item.event_at_ms = 1700000000000;
  item.classification_revision = 2;
  item.classification = sample_classification();
  // The total is 7 although the page holds one item, so the writer has to take it from the page
  // and not count the items.
  const KnowledgePageOut page{{item}, 7, knowledge::KnowledgeCursor{1700000000000, "n-1"}};
  const std::string text = answer_text(page);
  // The text is checked at its start and its end because the middle holds the rest of the
  // classification, which is not spelled out here. Title coming before origin shows that the keys
  // are not sorted.
  EXPECT_TRUE(text.starts_with(R"({"items":[{"id":"n-1","title":null,"origin":"meeting",)"
                               R"("preview":"p","sync_state":"local_only","sync_owner":null,)"
                               R"("event_at_ms":1700000000000,"classification_revision":2,)"
                               R"("classification":{"note_id":"n-1","revision":2,)"))
      << text;
  EXPECT_TRUE(
      text.ends_with(R"(}],"total":7,"next_cursor":{"event_at_ms":1700000000000,"id":"n-1"}})"))
      << text;
  // The nested classification must be the very text that to_json gives for it alone, so the two
  // ways of writing it cannot drift apart.
  EXPECT_NE(text.find(knowledge::to_json(item.classification)), std::string::npos) << text;
}

// The expected answers are built around the classification's own compact text, so the test fixes
// the members around it and their order without repeating its contents.
TEST(KnowledgeAnswers, WrittenWithSortedKeys) {
  const knowledge::Classification c = sample_classification();
  const std::string classification = json::write_compact(knowledge::to_tree(c));
  // Starting with companies shows the sorted order; in the page answer the same record starts with
  // note_id.
  EXPECT_TRUE(classification.starts_with(R"({"companies":[],"custom_values":{})"))
      << classification;
  EXPECT_EQ(json::write_compact(answer::exists(false)), R"({"exists":false})");
  EXPECT_EQ(json::write_compact(answer::classification(c)),
            R"({"classification":)" + classification + "}");
  // The caller passes only whether the patch was applied, and conflict is written as its opposite:
  // true gives false here, and false gives true below.
  EXPECT_EQ(json::write_compact(answer::patched(true, c)),
            R"({"applied":true,"classification":)" + classification + R"(,"conflict":false})");
  EXPECT_EQ(json::write_compact(answer::patched(false, c)),
            R"({"applied":false,"classification":)" + classification + R"(,"conflict":true})");
}

}  // namespace
}  // namespace quendrile::wire
