// Members of the knowledge entity, field and view requests and their answers.
#include "core/wire/catalogue_requests.h"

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

// A bare member without outer braces, so request() can splice it in after "op".
const std::string kDevice = R"("scope":{"kind":"device"})";

// Joins raw JSON text: "op" first, then the device scope, then the given members. The comma before
// the members is added only when there are some, so request("knowledge_view_list", "") ends right
// after the scope object. Nothing is escaped or checked, so members must be valid JSON members
// without a leading comma. A request with another scope, or with none, has to be spelled out in
// full.
std::string request(const std::string& op, const std::string& members) {
  return R"({"op":")" + op + R"(",)" + kDevice + (members.empty() ? "" : "," + members) + "}";
}

TEST(CatalogueRequests, Members) {
  // Leaving include_archived out means false. Only absence has this default: an explicit null is
  // refused, as the first row of Refusals shows.
  EXPECT_FALSE(
      parse_as<KnowledgeEntityList>(request("knowledge_entity_list", "")).include_archived);
  EXPECT_TRUE(
      parse_as<KnowledgeEntityList>(request("knowledge_entity_list", R"("include_archived":true)"))
          .include_archived);

  // The entity omits id and archived, which read as "" and false. Its own revision, 9, is a
  // different member from expected_revision, 0; the two values differ so that a parser mixing them
  // up would fail the last check.
  const auto upsert = parse_as<KnowledgeEntityUpsert>(
      request("knowledge_entity_upsert",
              R"("entity":{"kind":"company","name":"Acme","revision":9},"expected_revision":0)"));
  EXPECT_EQ(upsert.entity.id, "");
  EXPECT_EQ(upsert.entity.kind, knowledge::EntityKind::Company);
  EXPECT_EQ(upsert.entity.name, "Acme");
  EXPECT_FALSE(upsert.entity.archived);
  EXPECT_EQ(upsert.expected_revision, 0);

  // A negative revision parses, because the wire layer only requires an integer that fits i64.
  const auto archive = parse_as<KnowledgeEntityArchive>(
      request("knowledge_entity_archive", R"("id":"ent-1","expected_revision":-1)"));
  EXPECT_EQ(archive.id, "ent-1");
  EXPECT_EQ(archive.expected_revision, -1);

  EXPECT_FALSE(parse_as<KnowledgeFieldList>(request("knowledge_field_list", "")).include_archived);
  // The archived flag sits on the option here, one level below the field, so this also covers
  // reading objects inside a nested array.
  const auto field = parse_as<KnowledgeFieldUpsert>(
      request("knowledge_field_upsert",
              R"("field":{"id":"fld-1","name":"Stage","kind":"single_select",)"
              R"("options":[{"id":"o1","label":"Lead","archived":true}]},"expected_revision":3)"));
  EXPECT_EQ(field.field.kind, knowledge::FieldKind::SingleSelect);
  // Must be ASSERT and not EXPECT: the next line indexes options[0], which is undefined on an
  // empty vector.
  ASSERT_EQ(field.field.options.size(), 1u);
  EXPECT_TRUE(field.field.options[0].archived);
  EXPECT_EQ(field.expected_revision, 3);
  EXPECT_EQ(parse_as<KnowledgeFieldArchive>(
                request("knowledge_field_archive", R"("id":"fld-1","expected_revision":1)"))
                .id,
            "fld-1");

  EXPECT_EQ(parse_as<KnowledgeViewList>(request("knowledge_view_list", "")).scope, Scope::device());
  // Written out by hand because request() can only produce the device scope.
  EXPECT_EQ(parse_as<KnowledgeViewSelectionGet>(
                R"({"op":"knowledge_view_selection_get","scope":{"kind":"account","account":"a"}})")
                .scope,
            Scope::for_account("a"));
  // Three inputs for view_id give two results: absent and null both become nullopt, while "" stays
  // an empty string. Folding "" into nullopt would turn a bad id into a request without a view.
  EXPECT_EQ(
      parse_as<KnowledgeViewSelectionSet>(request("knowledge_view_selection_set", "")).view_id,
      std::nullopt);
  EXPECT_EQ(parse_as<KnowledgeViewSelectionSet>(
                request("knowledge_view_selection_set", R"("view_id":null)"))
                .view_id,
            std::nullopt);
  EXPECT_EQ(parse_as<KnowledgeViewSelectionSet>(
                request("knowledge_view_selection_set", R"("view_id":"")"))
                .view_id,
            "");  // refused by the store

  // The view has no id, and its filter names only query, so both the view and the filter accept
  // partial objects. The filter itself may not be null, as a row in Refusals shows.
  const auto view = parse_as<KnowledgeViewUpsert>(
      request("knowledge_view_upsert",
              R"("view":{"name":"Mine","filter":{"query":"q"}},"expected_revision":0)"));
  EXPECT_EQ(view.view.name, "Mine");
  EXPECT_EQ(view.view.filter.query, "q");
  EXPECT_EQ(parse_as<KnowledgeViewDelete>(
                request("knowledge_view_delete", R"("id":"view-1","expected_revision":2)"))
                .expected_revision,
            2);
}

TEST(CatalogueRequests, Refusals) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // Each row breaks one thing, so the expected text names a single cause. Integers are strict: 1.0
  // is an invalid type although its value is whole, and "3" is not converted. 9223372036854775808
  // is one above the i64 maximum, so it is reported as an invalid value and not as an invalid
  // type.
  const std::vector<Case> cases = {
      {request("knowledge_entity_list", R"("include_archived":null)"),
       refused("invalid type: null, expected a boolean")},
      {request("knowledge_field_list", R"("include_archived":1)"),
       refused("invalid type: integer `1`, expected a boolean")},
      {R"({"op":"knowledge_view_list"})", refused("missing field `scope`")},
      {request("knowledge_entity_upsert", R"("expected_revision":0)"),
       refused("missing field `entity`")},
      {request("knowledge_entity_upsert",
               R"("entity":{"kind":"team","name":"x"},"expected_revision":0)"),
       refused("unknown variant `team`, expected one of `person`, `company`, `department`")},
      {request("knowledge_entity_upsert", R"("entity":{"kind":"person","name":"x"})"),
       refused("missing field `expected_revision`")},
      {request("knowledge_entity_archive", R"("id":"e","expected_revision":1.0)"),
       refused("invalid type: floating point `1.0`, expected i64")},
      {request("knowledge_entity_archive", R"("id":"e","expected_revision":"3")"),
       refused("invalid type: string \"3\", expected i64")},
      {request("knowledge_entity_archive", R"("id":"e","expected_revision":9223372036854775808)"),
       refused("invalid value: integer `9223372036854775808`, expected i64")},
      {request("knowledge_field_upsert", R"("field":{"name":"x"},"expected_revision":0)"),
       refused("missing field `kind`")},
      {request("knowledge_field_archive", R"("expected_revision":0)"),
       refused("missing field `id`")},
      {request("knowledge_view_upsert",
               R"("view":{"name":"x","filter":null},"expected_revision":0)"),
       refused("invalid type: null, expected struct KnowledgeFilter")},
      {request("knowledge_view_delete", R"("id":null,"expected_revision":0)"),
       refused("invalid type: null, expected a string")},
      {request("knowledge_view_selection_set", R"("view_id":5)"),
       refused("invalid type: integer `5`, expected a string")},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which request
  // failed.
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

TEST(CatalogueAnswers, WrittenWithSortedKeys) {
  const knowledge::Entity entity{"ent-1", knowledge::EntityKind::Person, "Sarah", 2, false};
  // The entity's text is pinned literally below and then reused inside the wrapped answers.
  // field_text and view_text come from the same writer that is under test, so for those two the
  // table checks only the wrapping and not their members.
  const std::string entity_text = json::write_compact(knowledge::to_tree(entity));
  EXPECT_EQ(entity_text,
            R"({"archived":false,"id":"ent-1","kind":"person","name":"Sarah","revision":2})");
  const knowledge::FieldDefinition field{"fld-1", "Stage", knowledge::FieldKind::Text, {}, 1, true};
  const std::string field_text = json::write_compact(knowledge::to_tree(field));
  const knowledge::SavedView view{"view-1", "Mine", {}, 4};
  const std::string view_text = json::write_compact(knowledge::to_tree(view));

  struct Case {
    json::Tree answer;
    std::string text;
  };
  // changed() names its last member after the type it is given: "entity", "field" or "view". In
  // these rows conflict is the opposite of applied, and the row with applied false still carries
  // the object. An empty view selection is written as an explicit null, unlike in a request
  // written back, where it is left out.
  const std::vector<Case> cases = {
      {answer::entities({}), R"({"entities":[]})"},
      {answer::entities({entity}), R"({"entities":[)" + entity_text + "]}"},
      {answer::fields({field}), R"({"fields":[)" + field_text + "]}"},
      {answer::views({view}), R"({"views":[)" + view_text + "]}"},
      {answer::changed(true, entity),
       R"({"applied":true,"conflict":false,"entity":)" + entity_text + "}"},
      {answer::changed(false, field),
       R"({"applied":false,"conflict":true,"field":)" + field_text + "}"},
      {answer::changed(true, view),
       R"({"applied":true,"conflict":false,"view":)" + view_text + "}"},
      {answer::view_selection(std::nullopt), R"({"view_id":null})"},
      {answer::view_selection("view-1"), R"({"view_id":"view-1"})"},
      {answer::selection_set(), R"({"applied":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write_compact(c.answer), c.text);
}

}  // namespace
}  // namespace quendrile::wire
