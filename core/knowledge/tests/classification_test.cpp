// Classification, person and company references and patches: reading rules, array forms,
// the eleven-key text form and the sorted answer form.
#include "core/knowledge/classification.h"

#include <gtest/gtest.h>

#include <string>

#include "core/knowledge/tests/support.h"

namespace quendrile::knowledge {
namespace {

using testing::failure_of;
using testing::kReads;

// The text form of a classification with just its id and revision set: absent values are written
// as null and empty lists as [], so no key is left out. It is compared byte for byte, so key order
// and spacing matter.
constexpr const char* kMinimalText =
    R"({"note_id":"n","revision":0,"event_at_ms":null,"timezone":null,"utc_offset_minutes":null,)"
    R"("local_date":null,"people":[],"companies":[],"department_ids":[],"tags":[],)"
    R"("custom_values":{}})";

TEST(ClassificationRead, MinimalObjectTakesDefaultsAndWritesAllElevenKeys) {
  const Classification c = classification_from_json(R"({"note_id":"n","revision":0})");
  EXPECT_EQ(c.note_id, "n");
  EXPECT_EQ(c.revision, 0);
  // The optionals are joined with ||, so one that is set by mistake is enough to fail the
  // expectation.
  EXPECT_FALSE(c.event_at_ms || c.timezone || c.utc_offset_minutes || c.local_date);
  EXPECT_TRUE(c.people.empty() && c.companies.empty() && c.department_ids.empty() &&
              c.tags.empty() && c.custom_values.empty());
  EXPECT_EQ(to_json(c), kMinimalText);
  // The tree form holds the same values as the text form but sorts its keys, so "companies" comes
  // first here and "note_id" first in the text.
  EXPECT_EQ(json::write_compact(to_tree(c)),
            R"({"companies":[],"custom_values":{},"department_ids":[],"event_at_ms":null,)"
            R"("local_date":null,"note_id":"n","people":[],"revision":0,"tags":[],)"
            R"("timezone":null,"utc_offset_minutes":null})");
}

// The input is already in the writer's own form, so reading and writing must give back the same
// bytes. It covers what is easily lost on the way: a negative time, 1 beside 1.0, escapes, a null
// inside an object, raw Korean text, and 18446744073709551615, which is 2^64 - 1 and would lose
// digits as a double.
TEST(ClassificationRead, FullRecordRoundTripsByteForByte) {
  const std::string text =
      R"({"note_id":"note-1","revision":7,"event_at_ms":-1500,"timezone":"Asia/Seoul",)"
      R"("utc_offset_minutes":540,"local_date":"2026-12-16",)"
      R"("people":[{"entity_id":"p1","role":"internal","company_id":"c1","department_id":null},)"
      R"({"entity_id":"p2","role":"guest","company_id":null,"department_id":"d1"}],)"
      R"("companies":[{"entity_id":"c1","role":"client"}],"department_ids":["d1","d1"],)"
      R"("tags":["b","a"],"custom_values":{"a":1,"b":1.0,"c":[2.5,"x\n\u0001"],"d":{"k":null},)"
      R"("e":18446744073709551615,"f":"한국어"}})";
  const Classification c = classification_from_json(text);
  EXPECT_EQ(to_json(c), text);
  ASSERT_EQ(c.people.size(), 2u);
  EXPECT_EQ(c.people[1].role, "guest");  // the store, not the reader, refuses this role
  EXPECT_EQ(c.people[0].company_id, "c1");
  EXPECT_EQ(c.people[0].department_id, std::nullopt);
  // The department list keeps its repeated entry; reading does not remove duplicates.
  EXPECT_EQ(c.department_ids, (std::vector<std::string>{"d1", "d1"}));
  // The number kind has to survive reading, otherwise 1.0 would be written back as 1 and the byte
  // comparison above would fail.
  EXPECT_EQ(json::kind_of(c.custom_values.at("a")), json::Kind::Unsigned);
  EXPECT_EQ(json::kind_of(c.custom_values.at("b")), json::Kind::Floating);
  EXPECT_EQ(classification_from_json(to_json(c)), c);

  // Answer form: every object, nested references included, has sorted keys.
  EXPECT_EQ(json::write_compact(to_tree(c)["people"][0]),
            R"({"company_id":"c1","department_id":null,"entity_id":"p1","role":"internal"})");
  EXPECT_EQ(json::write_compact(to_tree(c)["custom_values"]["b"]), "1.0");
}

// Keys inside custom values follow a different rule from the record's own fields: a repeated "z"
// is accepted and the later 2.0 replaces 1, whereas a repeated "revision" is refused in
// ReadingRules.
TEST(ClassificationRead, CustomValuesSortedLastDuplicateWins) {
  const Classification c =
      classification_from_json(R"({"note_id":"n","revision":1,"custom_values":)"
                               R"({"z":1,"a":{"y":2,"b":3},"z":2.0}})");
  EXPECT_EQ(json::write_compact(to_tree(c)["custom_values"]), R"({"a":{"b":3,"y":2},"z":2.0})");
  // The text form keeps its fixed order for the outer keys, so just the custom values fragment is
  // searched for; its keys are sorted in this form as well.
  const std::string written = to_json(c);
  EXPECT_NE(written.find(R"("custom_values":{"a":{"b":3,"y":2},"z":2.0})"), std::string::npos)
      << written;
}

// The two inputs differ in nothing but 1 against 1.0, so the inequality can come from the number
// kind alone. The second expectation shows that equality does hold after a round trip.
TEST(ClassificationRead, EqualityKeepsIntegerAndRealApart) {
  const Classification a = classification_from_json(R"({"note_id":"n","revision":1,)"
                                                    R"("custom_values":{"x":1}})");
  const Classification b = classification_from_json(R"({"note_id":"n","revision":1,)"
                                                    R"("custom_values":{"x":1.0}})");
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == classification_from_json(to_json(a)));
}

// One input with the outcome expected of reading it: the failure text without its position, or
// kReads when the input must be accepted.
struct FailureCase {
  const char* json;
  const char* failure;
};

TEST(ClassificationRead, ReadingRules) {
  // The numeric rows sit at the edges of their types: 9223372036854775808 is 2^63, one above the
  // largest i64, and 2147483648 is 2^31, one above the largest i32, while the lowest value of each
  // type reads. 1e0 is reported as 1.0 because the message shows the parsed number. In array form
  // trailing members may be left out once the required ones are there: ["n",3] reads and ["n"]
  // does not. Twelve elements for eleven members, or five for a person's four, are too many.
  const FailureCase cases[] = {
      {R"({"note_id":"n"})", "missing field `revision`"},
      {R"({})", "missing field `note_id`"},
      {R"({"revision":0})", "missing field `note_id`"},
      {R"({"note_id":"n","revision":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"note_id":"n","revision":1e0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"note_id":"n","revision":"1"})", "invalid type: string \"1\", expected i64"},
      {R"({"note_id":"n","revision":null})", "invalid type: null, expected i64"},
      {R"({"note_id":"n","revision":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"note_id":null,"revision":0})", "invalid type: null, expected a string"},
      {R"({"note_id":"n","revision":0,"event_at_ms":null,"timezone":null})", kReads},
      {R"({"note_id":"n","revision":-9223372036854775808})", kReads},
      {R"({"note_id":"n","revision":0,"utc_offset_minutes":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"note_id":"n","revision":0,"utc_offset_minutes":-2147483648})", kReads},
      {R"({"note_id":"n","revision":0,"people":null})", "invalid type: null, expected a sequence"},
      {R"({"note_id":"n","revision":0,"companies":null})",
       "invalid type: null, expected a sequence"},
      {R"({"note_id":"n","revision":0,"department_ids":null})",
       "invalid type: null, expected a sequence"},
      {R"({"note_id":"n","revision":0,"tags":null})", "invalid type: null, expected a sequence"},
      {R"({"note_id":"n","revision":0,"custom_values":null})",
       "invalid type: null, expected a map"},
      {R"({"note_id":"n","revision":0,"tags":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"note_id":"n","revision":0,"timezone":null,"timezone":"UTC"})",
       "duplicate field `timezone`"},
      {R"({"note_id":"n","revision":0,"revision":0})", "duplicate field `revision`"},
      {R"({"note_id":"n","revision":0,"extra":{"deep":[{"x":1}]}})", kReads},
      {R"({"note_id":"n","revision":0,"people":[{"entity_id":"p"}]})", "missing field `role`"},
      {R"({"note_id":"n","revision":0,"people":[{}]})", "missing field `entity_id`"},
      {R"({"note_id":"n","revision":0,"people":[{"entity_id":"p","role":null}]})",
       "invalid type: null, expected a string"},
      {R"({"note_id":"n","revision":0,"people":[["p","internal"]]})", kReads},
      {R"({"note_id":"n","revision":0,"people":[["p"]]})",
       "invalid length 1, expected struct PersonRef with 4 elements"},
      {R"({"note_id":"n","revision":0,"people":[["p","r",null,null,null]]})",
       "trailing characters"},  // the text reader's wording for an over-long array
      {R"({"note_id":"n","revision":0,"companies":[{"role":"own"}]})", "missing field `entity_id`"},
      {R"({"note_id":"n","revision":0,"companies":[["c"]]})",
       "invalid length 1, expected struct CompanyRef with 2 elements"},
      {R"({"note_id":"n","revision":0,"companies":[5]})",
       "invalid type: integer `5`, expected struct CompanyRef"},
      {R"(["n",3])", kReads},
      {R"(["n"])", "invalid length 1, expected struct Classification with 11 elements"},
      {R"(["n",3,null,null,null,null,[],[],[],[],{},1])", "trailing characters"},
      {R"("n")", "invalid type: string \"n\", expected struct Classification"},
  };
  // Every row goes through the text reader; most then go through the held and tree readers too, so
  // a rule changed in one reader alone shows up here.
  for (const FailureCase& c : cases) {
    // Adds the input to the report of any failure in this pass, since the expectations below look
    // the same for each row.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(failure_of([&] { classification_from_json(c.json); }), c.failure);
    // Rows for repeated fields stop after the text reader. A tree keeps one value per key, so the
    // repetition would no longer be visible in it; the held reader's answer is covered by the
    // patch test further down.
    if (std::string(c.failure).starts_with("duplicate")) continue;
    // The buffered and tree readers apply the same rules; only the wording for an over-long
    // array differs by reader.
    if (std::string(c.failure) == "trailing characters") {
      // For an over-long array just the refusal is required, not its text: the outcome must differ
      // from kReads.
      EXPECT_NE(failure_of([&] { testing::from_held<Classification>(c.json); }), kReads);
      EXPECT_NE(failure_of([&] { testing::from_tree<Classification>(c.json); }), kReads);
      continue;
    }
    // For the remaining rows the wording must agree exactly across the readers, including rows
    // that expect kReads.
    EXPECT_EQ(failure_of([&] { testing::from_held<Classification>(c.json); }), c.failure);
    EXPECT_EQ(failure_of([&] { testing::from_tree<Classification>(c.json); }), c.failure);
  }
}

TEST(ClassificationRead, ArrayFormAndTextRules) {
  const Classification c = classification_from_json(R"(["n",3])");
  EXPECT_EQ(c.note_id, "n");
  EXPECT_EQ(c.revision, 3);
  // Spaces, tabs and line ends around the value are allowed and do not affect the result.
  EXPECT_EQ(classification_from_json(" {\"note_id\":\"n\",\"revision\":0} \t\r\n"),
            classification_from_json(R"({"note_id":"n","revision":0})"));
  // The object takes 28 characters and a space follows, so the stray x stands at column 30. This
  // uses failure_text_of because failure_of gives the text without the position.
  EXPECT_EQ(testing::failure_text_of(
                [] { classification_from_json(R"({"note_id":"n","revision":0} x)"); }),
            "trailing characters at line 1 column 30");
  // A missing field is noticed when the object ends, so the position is that of the closing brace:
  // the first column of the second line.
  EXPECT_EQ(testing::failure_text_of([] { classification_from_json("{\"note_id\":\"n\"\n}"); }),
            "missing field `revision` at line 2 column 1");
}

TEST(ClassificationPatchRead, KeysAndNulls) {
  // Buffered request content, as the wire schema hands it over.
  const ClassificationPatch empty = testing::from_held<ClassificationPatch>("{}");
  // An empty object must equal a default-constructed patch, so reading leaves the members
  // untouched when no key is given.
  EXPECT_EQ(empty, ClassificationPatch{});

  // The keys revision, note_id and local_date are not members of a patch and are passed over
  // without a failure. That makes nine members, the same count that the array rows below rely on.
  const ClassificationPatch p = testing::from_held<ClassificationPatch>(
      R"({"revision":4,"note_id":"x","local_date":"2020-01-01","event_at_ms":5,)"
      R"("timezone":"UTC","utc_offset_minutes":0,"people":[{"entity_id":"p","role":"external"}],)"
      R"("companies":[],"department_ids":["d"],"tags":["t"],"expected_tags":[],)"
      R"("custom_values":{"f":[1,2]}})");
  EXPECT_EQ(p.event_at_ms, 5);
  EXPECT_EQ(p.timezone, "UTC");
  EXPECT_EQ(p.utc_offset_minutes, 0);
  ASSERT_EQ(p.people.size(), 1u);
  EXPECT_EQ(p.tags, (std::vector<std::string>{"t"}));
  // An empty expected_tags is present and empty, which is not the same as absent; compare the null
  // case that follows.
  EXPECT_EQ(p.expected_tags, std::vector<std::string>{});
  EXPECT_EQ(json::write_compact(p.custom_values.at("f")), "[1,2]");

  // For the two tag lists null means the same as leaving the key out. The other lists and the
  // custom values refuse null, as the first four rows of the table below show.
  const ClassificationPatch no_change =
      testing::from_held<ClassificationPatch>(R"({"tags":null,"expected_tags":null})");
  EXPECT_EQ(no_change.tags, std::nullopt);
  EXPECT_EQ(no_change.expected_tags, std::nullopt);

  // A first "tags":null still counts as an occurrence, so the second "tags" is a duplicate. Ten
  // elements for nine members are refused with a length message, where the text reader would say
  // "trailing characters". [5] reads because no patch member is required: it sets the first one
  // and leaves the rest at their defaults.
  const FailureCase cases[] = {
      {R"({"people":null})", "invalid type: null, expected a sequence"},
      {R"({"companies":null})", "invalid type: null, expected a sequence"},
      {R"({"department_ids":null})", "invalid type: null, expected a sequence"},
      {R"({"custom_values":null})", "invalid type: null, expected a map"},
      {R"({"tags":null,"tags":["a"]})", "duplicate field `tags`"},
      {R"({"utc_offset_minutes":1.5})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"event_at_ms":"5"})", "invalid type: string \"5\", expected i64"},
      {R"({"people":[{"entity_id":"p"}]})", "missing field `role`"},
      {R"([null,null,null,[],[],[],null,null,{},1])",
       "invalid length 10, expected 9 elements in sequence"},
      {R"([5])", kReads},
      {R"(true)", "invalid type: boolean `true`, expected struct ClassificationPatch"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.json);
    // Patches are read here through the held reader, so these texts fix its wording, including the
    // duplicate field message that the classification table leaves out for it.
    EXPECT_EQ(failure_of([&] { testing::from_held<ClassificationPatch>(c.json); }), c.failure);
  }
}

TEST(TagsColumn, ReadsAndWritesAJsonArrayOfStrings) {
  // Order and repetition are kept: the column is a list, not a set.
  EXPECT_EQ(tags_from_json(R"(["b","a","b"])"), (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(tags_from_json(" [] \n"), std::vector<std::string>{});
  // Korean text is written as it is, while the quote inside a tag is escaped.
  EXPECT_EQ(tags_to_json({"회의", "a\"b"}), R"(["회의","a\"b"])");
  // No tags are written as [], which matters because reading null fails, as shown below.
  EXPECT_EQ(tags_to_json({}), "[]");
  EXPECT_EQ(failure_of([] { tags_from_json(R"(["a",1])"); }),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(failure_of([] { tags_from_json("null"); }), "invalid type: null, expected a sequence");
  // Text after the closing bracket is refused even though the array before it is complete.
  EXPECT_EQ(failure_of([] { tags_from_json(R"(["a"]x)"); }), "trailing characters");
}

}  // namespace
}  // namespace quendrile::knowledge
