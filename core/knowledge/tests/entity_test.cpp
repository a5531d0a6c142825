// Entities, custom field definitions and options: reading rules, enumeration forms, the
// answer form with sorted keys and the stored options text.
#include "core/knowledge/entity.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "core/knowledge/tests/support.h"

namespace quendrile::knowledge {
namespace {

using testing::failure_of;
using testing::kReads;

// Pairs one JSON text with the exact message its read must fail with, or with kReads when it must
// succeed. The entity table and the field definition table share it, so a change to a member
// reaches both loops.
struct EntityCase {
  const char* json;
  const char* failure;
};

TEST(EntityRead, ReadingRules) {
  // Required fields are checked in a fixed order: {} names `kind`, and `name` is reported once
  // `kind` is there. The other three may be left out but may not be null. A kind is either a
  // string or a map with exactly one key whose value is null or {}, so {"company":1} fails on the
  // payload and {} on the key count. In array form the order is id, kind, name, revision,
  // archived; three elements are enough, two are too few and six too many.
  const EntityCase cases[] = {
      {R"({"kind":"person","name":"Kim"})", kReads},
      {R"({"name":"Kim"})", "missing field `kind`"},
      {R"({})", "missing field `kind`"},
      {R"({"kind":"person"})", "missing field `name`"},
      {R"({"kind":"person","name":"Kim","id":null})", "invalid type: null, expected a string"},
      {R"({"kind":"person","name":"Kim","revision":null})", "invalid type: null, expected i64"},
      {R"({"kind":"person","name":"Kim","archived":null})",
       "invalid type: null, expected a boolean"},
      {R"({"kind":"person","name":"Kim","archived":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"person","name":"Kim","revision":1.0})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"kind":"person","name":"Kim","revision":-1})", kReads},
      {R"({"kind":"person","name":"Kim","revision":9223372036854775807})", kReads},
      {R"({"kind":"person","name":"Kim","revision":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"kind":"Person","name":"Kim"})",
       "unknown variant `Person`, expected one of `person`, `company`, `department`"},
      {R"({"kind":"departments","name":"Ops"})",
       "unknown variant `departments`, expected one of `person`, `company`, `department`"},
      {R"({"kind":2,"name":"Kim"})", "invalid type: integer `2`, expected string or map"},
      {R"({"kind":null,"name":"Kim"})", "invalid type: null, expected string or map"},
      {R"({"kind":["person"],"name":"Kim"})", "invalid type: sequence, expected string or map"},
      {R"({"kind":{"company":null},"name":"Acme"})", kReads},
      {R"({"kind":{"company":{}},"name":"Acme"})", kReads},
      {R"({"kind":{"company":1},"name":"Acme"})", "invalid type: integer `1`, expected unit"},
      {R"({"kind":{"company":{"x":1}},"name":"Acme"})", "invalid type: map, expected unit"},
      {R"({"kind":{},"name":"Acme"})", "invalid value: map, expected map with a single key"},
      {R"({"kind":{"company":null,"person":null},"name":"Acme"})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":{"firm":null},"name":"Acme"})",
       "unknown variant `firm`, expected one of `person`, `company`, `department`"},
      {R"({"kind":"person","name":"Kim","name":"Lee"})", "duplicate field `name`"},
      {R"({"kind":"person","name":"Kim","extra":{"nested":{"a":[1,2]}}})", kReads},
      {R"(["","company","Acme"])", kReads},
      {R"(["","company"])", "invalid length 2, expected struct Entity with 5 elements"},
      {R"(["e","company","Acme",1,false,null])",
       "invalid length 6, expected 5 elements in sequence"},
      {R"("person")", "invalid type: string \"person\", expected struct Entity"},
  };
  for (const EntityCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(failure_of([&] { testing::from_held<Entity>(c.json); }), c.failure);
    // The tree and text readers are not compared on duplicate fields or overlong arrays. The rows
    // are picked out by message text, so rewording either message changes which rows are skipped.
    // The two-element array still goes on, because its message lacks "in sequence".
    if (std::string(c.failure).starts_with("duplicate") ||
        std::string(c.failure).find("in sequence") != std::string::npos)
      continue;
    // The remaining rows must give the same message from all three readers, so a reading rule
    // changed for one has to change for the others too.
    EXPECT_EQ(failure_of([&] { testing::from_tree<Entity>(c.json); }), c.failure);
    EXPECT_EQ(failure_of([&] { testing::from_text<Entity>(c.json); }), c.failure);
  }
}

TEST(EntityRead, DefaultsAndAnswerForm) {
  const Entity e = testing::from_held<Entity>(R"({"kind":"person","name":"Kim"})");
  EXPECT_EQ(e, (Entity{"", EntityKind::Person, "Kim", 0, false}));
  EXPECT_EQ(json::write_compact(to_tree(e)),
            R"({"archived":false,"id":"","kind":"person","name":"Kim","revision":0})");

  const Entity company = testing::from_held<Entity>(R"({"kind":{"company":null},"name":"Acme"})");
  EXPECT_EQ(company.kind, EntityKind::Company);
  const Entity array = testing::from_held<Entity>(R"(["","company","Acme"])");
  EXPECT_EQ(array, (Entity{"", EntityKind::Company, "Acme", 0, false}));
  // 9223372036854775807 is the largest i64. It must come back digit for digit; a detour through a
  // double would round it to 9223372036854775808.
  const Entity full =
      testing::from_held<Entity>(R"(["e-1","department","Ops",9223372036854775807,true])");
  EXPECT_EQ(json::write_compact(to_tree(full)),
            R"({"archived":true,"id":"e-1","kind":"department","name":"Ops",)"
            R"("revision":9223372036854775807})");
}

TEST(FieldDefinitionRead, ReadingRules) {
  // Unlike an entity, a definition reports `name` before `kind`, and its array form puts name
  // second and kind third. An option needs id first, then label, and may leave out archived, so
  // ["a","A"] and ["a","A",true] both read while ["a"] has too few elements. A failure inside an
  // option surfaces with its own message, without naming the options field.
  const EntityCase cases[] = {
      {R"({"name":"Stage","kind":"single_select"})", kReads},
      {R"({})", "missing field `name`"},
      {R"({"kind":"text"})", "missing field `name`"},
      {R"({"name":"Stage"})", "missing field `kind`"},
      {R"({"name":"Stage","kind":"single-select"})",
       "unknown variant `single-select`, expected one of `text`, `number`, `date`, "
       "`single_select`, `multi_select`, `person`, `company`"},
      {R"({"name":"Stage","kind":"text","options":null})",
       "invalid type: null, expected a sequence"},
      {R"({"name":"Stage","kind":"text","options":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":"Stage","kind":"text","options":[{"id":"a"}]})", "missing field `label`"},
      {R"({"name":"Stage","kind":"text","options":[{"label":"A"}]})", "missing field `id`"},
      {R"({"name":"Stage","kind":"text","options":[{}]})", "missing field `id`"},
      {R"({"name":"Stage","kind":"text","options":[{"id":"a","label":"A","archived":null}]})",
       "invalid type: null, expected a boolean"},
      {R"({"name":"Stage","kind":"text","options":[["a","A"],["a","A",true]]})", kReads},
      {R"({"name":"Stage","kind":"text","options":[["a"]]})",
       "invalid length 1, expected struct FieldOption with 3 elements"},
      {R"({"name":"Stage","kind":"text","id":null})", "invalid type: null, expected a string"},
      {R"({"name":"Stage","kind":"text","revision":1.0})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"name":"Stage","kind":"text","archived":null})",
       "invalid type: null, expected a boolean"},
      {R"(["","Stage","number"])", kReads},
      {R"(["","Stage"])", "invalid length 2, expected struct FieldDefinition with 6 elements"},
  };
  for (const EntityCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(failure_of([&] { testing::from_held<FieldDefinition>(c.json); }), c.failure);
    EXPECT_EQ(failure_of([&] { testing::from_tree<FieldDefinition>(c.json); }), c.failure);
  }
}

TEST(FieldDefinitionRead, AnswerFormAndStoredOptions) {
  const FieldDefinition plain =
      testing::from_held<FieldDefinition>(R"({"name":"Budget","kind":"number"})");
  EXPECT_TRUE(plain.options.empty());
  EXPECT_EQ(json::write_compact(to_tree(plain)),
            R"({"archived":false,"id":"","kind":"number","name":"Budget","options":[],)"
            R"("revision":0})");

  const FieldDefinition stage = testing::from_held<FieldDefinition>(
      R"({"id":"f1","name":"Stage","kind":{"multi_select":{}},"revision":3,)"
      R"("options":[{"label":"Lead \"A\"","id":"a","x":[1]},{"id":"b","label":"Won","archived":true}]})");
  EXPECT_EQ(stage.kind, FieldKind::MultiSelect);
  // Sorting reaches into nested objects, so each option is written as archived, id, label. The
  // options themselves keep their input order, a before b, since arrays are not sorted.
  EXPECT_EQ(json::write_compact(to_tree(stage)),
            R"({"archived":false,"id":"f1","kind":"multi_select","name":"Stage","options":[)"
            R"({"archived":false,"id":"a","label":"Lead \"A\""},)"
            R"({"archived":true,"id":"b","label":"Won"}],"revision":3})");

  // The stored text uses the order id, label, archived rather than the sorted order above. The two
  // forms come from different functions, and a change to one must leave the other as it is.
  const std::string stored = options_to_json(stage.options);
  EXPECT_EQ(stored, R"([{"id":"a","label":"Lead \"A\"","archived":false},)"
                    R"({"id":"b","label":"Won","archived":true}])");
  EXPECT_EQ(options_from_json(stored), stage.options);
  EXPECT_EQ(options_from_json(" \n[ ]\t"), std::vector<FieldOption>{});
  EXPECT_EQ(options_to_json({}), "[]");
  EXPECT_EQ(failure_of([] { options_from_json(R"([{"id":"a"}])"); }), "missing field `label`");
  EXPECT_EQ(failure_of([] { options_from_json(R"({"id":"a","label":"A"})"); }),
            "invalid type: map, expected a sequence");
  // The reader must reach the end of the text: the first [] is a complete list, yet the second
  // makes the whole read fail.
  EXPECT_EQ(failure_of([] { options_from_json("[] []"); }), "trailing characters");
  EXPECT_EQ(failure_of([] { options_from_json(""); }), "EOF while parsing a value");
}

TEST(FieldKindText, StoredKindTextsMatchExactly) {
  const FieldKind kinds[] = {FieldKind::Text,         FieldKind::Number,      FieldKind::Date,
                             FieldKind::SingleSelect, FieldKind::MultiSelect, FieldKind::Person,
                             FieldKind::Company};
  // The two functions must undo each other for each kind; if two kinds shared one text, the lookup
  // for one of them would return the other.
  for (const FieldKind kind : kinds) EXPECT_EQ(names::find<FieldKind>(names::of(kind)), kind);
  EXPECT_EQ(names::of(FieldKind::SingleSelect), "single_select");
  // An unknown text gives nullopt instead of an exception. Matching neither folds case nor trims,
  // so "text " with its space is not Text.
  EXPECT_EQ(names::find<FieldKind>("Text"), std::nullopt);
  EXPECT_EQ(names::find<FieldKind>("text "), std::nullopt);
  EXPECT_EQ(names::find<FieldKind>(""), std::nullopt);
  EXPECT_EQ(names::of(EntityKind::Department), "department");
}

}  // namespace
}  // namespace quendrile::knowledge

namespace quendrile::knowledge {
namespace {

// Plays a failure of the row reader itself. A type of its own lets the last check tell it from
// FieldRowMissing, which reports an id without a row.
struct RowsGone : std::runtime_error {
  RowsGone() : std::runtime_error("database is locked") {}
};

TEST(FieldDefinitionsById, KeepTheOrderOfTheIds) {
  std::map<std::string, FieldDefinition> rows;
  for (const char* id : {"f1", "f2", "f3", "f4", "f5"})
    rows[id] = FieldDefinition{id, std::string("Field ") + id, FieldKind::Text, {}, 1, false};
  std::vector<std::string> asked;
  // Records the id before the lookup, so ids that throw or have no row are logged as well. Both
  // rows and asked are captured by reference, so the erase further down is seen by this same
  // callback.
  const auto field = [&](std::string_view id) -> std::optional<FieldDefinition> {
    asked.emplace_back(id);
    if (id == "broken") throw RowsGone();
    const auto found = rows.find(std::string(id));
    if (found == rows.end()) return std::nullopt;
    return found->second;
  };

  // The ids differ from the map's key order, so a list built by walking the map, f1 to f5, would
  // fail the comparison.
  const auto listed = field_definitions_by_id({"f4", "f1", "f5", "f2", "f3"}, field);
  std::vector<std::string> got;
  for (const FieldDefinition& d : listed) got.push_back(d.id);
  EXPECT_EQ(got, (std::vector<std::string>{"f4", "f1", "f5", "f2", "f3"}));
  EXPECT_TRUE(field_definitions_by_id({}, field).empty());

  // The third of five ids has lost its row: no list, and nothing after it is read.
  asked.clear();
  rows.erase("f3");
  EXPECT_THROW(field_definitions_by_id({"f1", "f2", "f3", "f4", "f5"}, field), FieldRowMissing);
  // f3 is in the log because it was asked for before its absence was known; f4 and f5 are not, so
  // the reads go one by one in order and stop at the first gap.
  EXPECT_EQ(asked, (std::vector<std::string>{"f1", "f2", "f3"}));

  // A failure of the row reader is passed on unchanged.
  EXPECT_THROW(field_definitions_by_id({"f1", "broken", "f2"}, field), RowsGone);
}

}  // namespace
}  // namespace quendrile::knowledge
