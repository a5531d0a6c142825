// Decoding of the knowledge records and the filter's rules, as tables of cases.
#include "interface/state/knowledge/knowledge_records.h"

#include <gtest/gtest.h>

#include "interface/native/decode_errors.h"
#include "interface/native/json_values.h"
#include "interface/state/knowledge/knowledge_scope.h"

namespace quendrile::ui::state {
namespace {

using channel::Value;

// This also runs inside the EXPECT_THROW statements below, so each case text must itself be a
// valid JSON object. Otherwise an error raised while parsing could pass for the decoder's own
// refusal.
Value::Map object(const std::string& json) { return native::valueFromJsonText(json).asMap(); }

TEST(KnowledgeScope, JsonFormEqualityAndTheEmptyAccount) {
  EXPECT_EQ(KnowledgeScope::device().toJson(), Value::map({{"kind", "device"}}));
  EXPECT_EQ(KnowledgeScope::of("acct").toJson(),
            Value::map({{"kind", "account"}, {"account", "acct"}}));
  // An empty account name gives the device scope and not an account scope with a blank name, so
  // callers can pass "no account" straight through.
  EXPECT_EQ(KnowledgeScope::of(""), KnowledgeScope::device());
  EXPECT_NE(KnowledgeScope::of("a"), KnowledgeScope::of("b"));
  // Two separately built equal scopes must hash alike, or a hashed container would miss an
  // existing key. Differing hashes for "a" and "b" are not demanded, since collisions are allowed.
  EXPECT_EQ(std::hash<KnowledgeScope>{}(KnowledgeScope::of("a")),
            std::hash<KnowledgeScope>{}(KnowledgeScope::of("a")));
}

TEST(KnowledgeFilter, IsEmptyOnlyForNullEmptyTextsAndEmptyLists) {
  // Only null, "" and [] count as nothing. The number 0, false, an empty object and a list holding
  // one empty string all make the filter non-empty, so emptiness is judged by the kind of value
  // and not by whether it looks blank.
  const std::pair<const char*, bool> cases[] = {
      {"{}", true},
      {R"({"query":"","tags":[]})", true},
      {R"({"query":null})", true},
      {R"({"from_ms":0})", false},
      {R"({"query":"x"})", false},
      {R"({"custom":{}})", false},
      {R"({"tags":[""]})", false},
      {R"({"any":false})", false},
  };
  for (const auto& [json, empty] : cases) {
    EXPECT_EQ(KnowledgeFilter(object(json)).isEmpty(), empty) << json;
  }
}

TEST(KnowledgeFilter, QueryReadsTextAndRefusesOtherKinds) {
  EXPECT_EQ(KnowledgeFilter().query(), "");
  EXPECT_EQ(KnowledgeFilter(object(R"({"query":"plan"})")).query(), "plan");
  // The number 3 is refused and not turned into the text "3". Construction and query() both run
  // inside the statement, so either may raise the error.
  EXPECT_THROW(KnowledgeFilter(object(R"({"query":3})")).query(), native::TypeError);
}

TEST(KnowledgeFilter, HoldsItsOwnCopyAndWithQueryKeepsTheOtherKeys) {
  Value::Map source = object(R"({"tags":["a"],"custom":{"f":[1]}})");
  const KnowledgeFilter filter(source);
  // The source is changed only after the filter was built; a filter that still shared the map
  // would now show "changed".
  source.at("tags") = Value::list({"changed"});
  EXPECT_EQ(filter.values().at("tags"), Value::list({"a"}));

  // withQuery() answers a new filter, which is why it can be called on a const one. The nested
  // "custom" object has to arrive in the result intact.
  const KnowledgeFilter searched = filter.withQuery("x");
  EXPECT_EQ(searched.query(), "x");
  EXPECT_EQ(searched.values().at("custom"), filter.values().at("custom"));
  EXPECT_FALSE(filter.values().contains("query")) << "the original is untouched";

  Value::Map out = filter.toJson();
  // Overwriting a member of the exported map with null must not reach back into the filter.
  out.at("tags") = Value();
  EXPECT_EQ(filter.values().at("tags"), Value::list({"a"}));
}

TEST(NoteSummary, AnEmptyObjectGivesTheDefaults) {
  // Unlike a knowledge item, a summary has no required members: an empty map decodes without an
  // error.
  const native::NoteSummary empty = native::NoteSummary::fromMap({});
  EXPECT_EQ(empty.id, "");
  EXPECT_EQ(empty.preview, "");
  EXPECT_EQ(empty.origin, "dictation");
  EXPECT_EQ(empty.createdAt, 0);
  EXPECT_EQ(empty.syncState, "pending");
  EXPECT_FALSE(empty.dimmed);
  // A missing title or sync owner stays absent, whereas a missing id or preview becomes empty
  // text. Code that reads these two must test for a value first.
  EXPECT_FALSE(empty.title.has_value());
  EXPECT_FALSE(empty.syncOwner.has_value());
}

// "created_at" is 17 and "event_at_ms" is 1700000000123, far enough apart to show which of them
// ends up as the summary's creation time.
const char* kItem = R"({"id":"n1","title":null,"origin":"quicknote","preview":"p",
  "sync_state":"local_only","sync_owner":null,"event_at_ms":1700000000123,
  "classification_revision":2,"created_at":17,
  "classification":{"note_id":"n1","revision":2,"local_date":"2023-11-14","tags":["a","b"],
                    "people":[]}})";

TEST(KnowledgeItem, TheSummaryTakesTheEventTimeAndTheClassificationKeepsTheRest) {
  const KnowledgeItem item = KnowledgeItem::fromJson(object(kItem));
  EXPECT_EQ(item.eventAtMs, 1700000000123);
  // The event time wins over the record's own "created_at"; taking the latter would give 17 here.
  EXPECT_EQ(item.summary.createdAt, 1700000000123);
  EXPECT_EQ(item.summary.id, "n1");
  EXPECT_EQ(item.summary.syncState, "local_only");
  EXPECT_EQ(item.classification.revision, 2);
  EXPECT_EQ(item.classification.localDate, "2023-11-14");
  EXPECT_EQ(item.classification.tags(), (std::vector<std::string>{"a", "b"}));
  // These three keys are taken out of the remaining values, while a key without such treatment,
  // such as "people", stays in them.
  EXPECT_FALSE(item.classification.values.contains("note_id"));
  EXPECT_FALSE(item.classification.values.contains("revision"));
  EXPECT_FALSE(item.classification.values.contains("local_date"));
  EXPECT_TRUE(item.classification.values.contains("people"));
}

TEST(KnowledgeItem, RefusesMissingOrIllTypedRequiredMembers) {
  // Each row spoils one member and keeps the other required ones valid, so a refusal can be traced
  // to that member. The rows also lack the item's own "id", but so does the item decoded after the
  // loop, which succeeds; that absence is not the cause.
  const std::pair<const char*, const char*> cases[] = {
      {"no event time", R"({"classification":{"note_id":"n","revision":1}})"},
      {"event time as text",
       R"({"event_at_ms":"1","classification":{"note_id":"n","revision":1}})"},
      {"no classification", R"({"event_at_ms":1})"},
      {"classification not an object", R"({"event_at_ms":1,"classification":[]})"},
      {"classification without note id", R"({"event_at_ms":1,"classification":{"revision":1}})"},
      {"classification without revision", R"({"event_at_ms":1,"classification":{"note_id":"n"}})"},
      {"local date not text",
       R"({"event_at_ms":1,"classification":{"note_id":"n","revision":1,"local_date":5}})"},
      {"title as a number",
       R"({"event_at_ms":1,"title":4,"classification":{"note_id":"n","revision":1}})"},
      {"dimmed as text",
       R"({"event_at_ms":1,"dimmed":"no","classification":{"note_id":"n","revision":1}})"},
      {"updated_at as text",
       R"({"event_at_ms":1,"updated_at":"x","classification":{"note_id":"n","revision":1}})"},
  };
  for (const auto& [name, json] : cases) {
    EXPECT_THROW(KnowledgeItem::fromJson(object(json)), native::TypeError) << name;
  }
  // A real number is truncated; "updated_at" as a number is accepted and not kept.
  const KnowledgeItem item = KnowledgeItem::fromJson(object(
      R"({"event_at_ms":12.9,"updated_at":3,"classification":{"note_id":"n","revision":1.0}})"));
  // Rounding would give 13. The revision below is written as 1.0 to show that it too may arrive as
  // a real number.
  EXPECT_EQ(item.eventAtMs, 12);
  EXPECT_EQ(item.classification.revision, 1);
}

TEST(KnowledgeCatalogues, DecodeTheirRecords) {
  // The text "yes" under "archived" does not make the decoder fail, unlike a revision given as
  // text: it simply reads as not archived.
  const KnowledgeEntity entity = KnowledgeEntity::fromJson(
      object(R"({"id":"e","kind":"person","name":"Ann","revision":3,"archived":"yes"})"));
  EXPECT_EQ(entity.name, "Ann");
  EXPECT_EQ(entity.revision, 3);
  EXPECT_FALSE(entity.archived) << "archived only when exactly true";
  EXPECT_TRUE(KnowledgeEntity::fromJson(
                  object(R"({"id":"e","kind":"person","name":"A","revision":1,"archived":true})"))
                  .archived);

  const KnowledgeField field = KnowledgeField::fromJson(object(
      R"({"id":"f","name":"Stage","kind":"single_select","revision":1,
          "options":[{"id":"o","label":"Won","archived":false}]})"));
  // ASSERT and not EXPECT, because the next check indexes the first option and must not run on an
  // empty list.
  ASSERT_EQ(field.options.size(), 1u);
  EXPECT_EQ(field.options[0].at("label"), Value("Won"));
  // Leaving "options" out is fine and gives an empty list; the refused cases below show that a
  // present value of the wrong kind is not treated the same way.
  EXPECT_TRUE(
      KnowledgeField::fromJson(object(R"({"id":"f","name":"N","kind":"text","revision":1})"))
          .options.empty());

  const KnowledgeView view = KnowledgeView::fromJson(
      object(R"({"id":"v","name":"Mine","revision":2,"filter":{"query":"x"}})"));
  EXPECT_EQ(view.filter.query(), "x");
  // A view stored without a filter gets an empty one, so its filter can be used without a check
  // for absence.
  EXPECT_TRUE(
      KnowledgeView::fromJson(object(R"({"id":"v","name":"M","revision":1})")).filter.isEmpty());

  // The rows call decoders of three different record types, so each is wrapped in a function
  // without arguments or result. The decoding happens only when the loop calls it, inside
  // EXPECT_THROW.
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"entity without name",
       [] { KnowledgeEntity::fromJson(object(R"({"id":"e","kind":"person","revision":1})")); }},
      {"entity revision as text",
       [] {
         KnowledgeEntity::fromJson(
             object(R"({"id":"e","kind":"person","name":"A","revision":"1"})"));
       }},
      {"field option not an object",
       [] {
         // The list itself is valid and only its element "a" is wrong, so this shows that the
         // elements are checked one level down.
         KnowledgeField::fromJson(
             object(R"({"id":"f","name":"N","kind":"text","revision":1,"options":["a"]})"));
       }},
      {"field options not a list",
       [] {
         KnowledgeField::fromJson(
             object(R"({"id":"f","name":"N","kind":"text","revision":1,"options":{}})"));
       }},
      {"view filter not an object",
       [] {
         // The reverse case: an empty list does not pass as an empty filter object.
         KnowledgeView::fromJson(object(R"({"id":"v","name":"M","revision":1,"filter":[]})"));
       }},
  };
  for (const auto& [name, decode] : refused) EXPECT_THROW(decode(), native::TypeError) << name;
}

// Null stands for "nothing there" and gives an empty result, while a present value of another kind
// is an error.
TEST(KnowledgeMaps, CoerceNullAndRefuseOtherKinds) {
  EXPECT_TRUE(knowledgeMap(Value()).empty());
  EXPECT_TRUE(knowledgeMaps(Value()).empty());
  EXPECT_THROW(knowledgeMap(Value("x")), native::TypeError);
  // A single map is not wrapped into a list of one. Even an empty map is refused, so the kind
  // decides and not the content.
  EXPECT_THROW(knowledgeMaps(Value(Value::Map{})), native::TypeError);
  EXPECT_EQ(knowledgeMaps(Value::list({Value::map({{"a", 1}})})).size(), 1u);
}

}  // namespace
}  // namespace quendrile::ui::state
