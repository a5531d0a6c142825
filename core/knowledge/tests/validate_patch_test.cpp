// The limits of a classification patch, with the scope's entities and custom fields given
// by a fake directory; custom values by field kind; the date check of date fields.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/knowledge/checks.h"

namespace quendrile::knowledge {
namespace {

// A store failure that the check must pass on unchanged.
struct StoreDown : std::runtime_error {
  // The test matches on this type, not on the text. A check that caught the failure and threw a
  // plain std::runtime_error in its place would not satisfy EXPECT_THROW.
  StoreDown() : std::runtime_error("disk I/O error") {}
};

// Answers the lookups of check_patch from memory and records each one in `calls`. An entity is
// stored with its kind, so `c1` is known as a company but not as a person. The log grows over the
// object's whole life, so a test that compares it needs a new directory.
class FakeDirectory : public PatchLookups {
 public:
  FakeDirectory() {
    // 101 of each kind, p0 to p100 and so on. The rows with 101 people use only known ids, which
    // leaves the count as their only fault.
    for (int i = 0; i < 101; ++i) {
      const std::string n = std::to_string(i);
      entities_.insert({"p" + n, EntityKind::Person});
      entities_.insert({"c" + n, EntityKind::Company});
      entities_.insert({"d" + n, EntityKind::Department});
    }
    add_field({"text", "Note", FieldKind::Text, {}, 0, false});
    add_field({"number", "Budget", FieldKind::Number, {}, 0, false});
    // The two options differ in their last flag, and a row below shows that values naming either
    // one are accepted.
    add_field({"stages",
               "Stages",
               FieldKind::MultiSelect,
               {{"a", "A", false}, {"b", "B", true}},
               0,
               true});
    // Fields n0 to n100 exist so that each value in the row of 101 custom values would be accepted
    // by itself, and only their number is refused.
    for (int i = 0; i < 101; ++i)
      add_field({"n" + std::to_string(i), "N", FieldKind::Number, {}, 0, false});
  }

  // The call is logged before anything can throw, so the lookup that fails is the last entry in
  // `calls`. The kind is not logged, only the id.
  bool has_entity(std::string_view id, EntityKind kind) override {
    calls.push_back("entity " + std::string(id));
    if (id == failing_id) throw StoreDown();
    return entities_.count({std::string(id), kind}) > 0;
  }
  // A field that is not known is refused just like a value that does not fit. For a known field,
  // the decision is left to custom_value_fits, the function that CustomValueFits tests directly.
  bool accepts_custom_value(std::string_view field_id, const json::Tree& value) override {
    calls.push_back("custom " + std::string(field_id));
    const auto found = fields_.find(std::string(field_id));
    if (found == fields_.end()) return false;
    // The lambda searches the set itself instead of calling has_entity, so an entity looked up for
    // a custom value adds no `entity` line to the log and does not set off `failing_id`.
    return custom_value_fits(found->second, value, [&](std::string_view id, EntityKind kind) {
      return entities_.count({std::string(id), kind}) > 0;
    });
  }

  std::vector<std::string> calls;
  // The default equals no id used in these tests, so lookups fail only where a test sets it.
  std::string failing_id = "<none>";

 private:
  void add_field(FieldDefinition definition) {
    // emplace takes both arguments by reference, and the pair builds its key first, so the id is
    // copied before the definition is moved from. If an id is added twice, the first definition
    // stays.
    fields_.emplace(definition.id, std::move(definition));
  }
  std::set<std::pair<std::string, EntityKind>> entities_;
  std::map<std::string, FieldDefinition> fields_;
};

using Edit = std::function<void(ClassificationPatch&)>;

// One change to an empty patch and the refusal expected from check_patch, compared word for word.
struct Case {
  const char* name;
  Edit edit;
  const char* refusal;  // nullptr: passes
};

// Gives people p0 onward with a valid role and no company or department. Up to 101 of them exist
// in FakeDirectory; a higher count would bring in unknown ids.
std::vector<PersonRef> people(int count) {
  std::vector<PersonRef> out;
  for (int i = 0; i < count; ++i) out.push_back({"p" + std::to_string(i), "internal", {}, {}});
  return out;
}

// Besides the limits, many rows hold two faults at once to fix the order of the checks: counts
// first, then the time zone, people and tags. Moving a check in check_patch can change the message
// without changing what is refused.
TEST(CheckPatch, Limits) {
  // The time zone and its offset must come together or not at all, and the offset may be 840
  // minutes either way, which is 14 hours. Blank is judged by Unicode white space, so the
  // ideographic space counts as blank while the zero-width space passes as a tag.
  const Case cases[] = {
      {"empty patch", [](auto&) {}, nullptr},
      {"100 people", [](auto& p) { p.people = people(100); }, nullptr},
      {"101 people", [](auto& p) { p.people = people(101); }, "more than 100 people"},
      {"101 companies",
       [](auto& p) {
         // The same company 101 times: entries are counted as given, with repeats included.
         p.companies.assign(101, CompanyRef{"c1", "own"});
       },
       "more than 100 companies"},
      {"101 departments", [](auto& p) { p.department_ids.assign(101, "d1"); },
       "more than 100 departments"},
      {"100 tags", [](auto& p) { p.tags = std::vector<std::string>(100, "t"); }, nullptr},
      {"101 tags", [](auto& p) { p.tags = std::vector<std::string>(101, "t"); },
       "more than 100 tags"},
      {"expected tags have no limit",
       [](auto& p) { p.expected_tags = std::vector<std::string>(1000, ""); }, nullptr},
      {"101 custom values",
       [](auto& p) {
         // The keys must differ, since a repeated key would overwrite its value and leave fewer
         // than 101 entries.
         for (int i = 0; i < 101; ++i) p.custom_values["n" + std::to_string(i)] = json::Tree(i);
       },
       "more than 100 custom values"},
      {"time zone with offset",
       [](auto& p) { p.timezone = "Asia/Seoul", p.utc_offset_minutes = 540; }, nullptr},
      {"blank time zone", [](auto& p) { p.timezone = " \t", p.utc_offset_minutes = 0; },
       "time zone blank, over 64 bytes or holding NUL"},
      {"ideographic space time zone",
       [](auto& p) { p.timezone = "\u3000", p.utc_offset_minutes = 0; },
       "time zone blank, over 64 bytes or holding NUL"},
      {"time zone of 64 bytes",
       [](auto& p) { p.timezone = std::string(64, 'z'), p.utc_offset_minutes = 0; }, nullptr},
      {"time zone of 65 bytes",
       [](auto& p) { p.timezone = std::string(65, 'z'), p.utc_offset_minutes = 0; },
       "time zone blank, over 64 bytes or holding NUL"},
      {"time zone with NUL",
       [](auto& p) { p.timezone = std::string("UTC\0", 4), p.utc_offset_minutes = 0; },
       "time zone blank, over 64 bytes or holding NUL"},
      {"offset without time zone", [](auto& p) { p.utc_offset_minutes = 60; },
       "offset and time zone not given together"},
      {"time zone without offset", [](auto& p) { p.timezone = "UTC"; },
       "offset and time zone not given together"},
      {"offset 840", [](auto& p) { p.timezone = "X", p.utc_offset_minutes = 840; }, nullptr},
      {"offset -840", [](auto& p) { p.timezone = "X", p.utc_offset_minutes = -840; }, nullptr},
      {"offset 841", [](auto& p) { p.timezone = "X", p.utc_offset_minutes = 841; },
       "offset outside -840 to 840"},
      {"offset -841", [](auto& p) { p.timezone = "X", p.utc_offset_minutes = -841; },
       "offset outside -840 to 840"},
      {"every person role",
       [](auto& p) {
         // The first person has a company and a department, the others have neither, so both are
         // optional for a person.
         p.people = {{"p1", "internal", "c1", "d1"},
                     {"p2", "external", {}, {}},
                     {"p3", "unidentified", {}, {}}};
       },
       nullptr},
      {"unknown person role",
       [](auto& p) {
         p.people = {{"p1", "guest", {}, {}}};
       },
       "unknown person role"},
      {"role checked before the entity",
       [](auto& p) {
         // Both the id and the role are wrong here, as roles are case-sensitive. The role is
         // reported, so a bad role costs no lookup.
         p.people = {{"nobody", "Internal", {}, {}}};
       },
       "unknown person role"},
      {"unknown person",
       [](auto& p) {
         p.people = {{"p999", "internal", {}, {}}};
       },
       "unknown person"},
      {"a company is not a person",
       [](auto& p) {
         // `c1` exists, but as a company. The lookup must pass on the kind it expects, or this id
         // would be accepted.
         p.people = {{"c1", "internal", {}, {}}};
       },
       "unknown person"},
      {"person's company not a company",
       [](auto& p) {
         p.people = {{"p1", "internal", "d1", {}}};
       },
       "unknown company of a person"},
      {"person's department unknown",
       [](auto& p) {
         p.people = {{"p1", "internal", {}, "d999"}};
       },
       "unknown department of a person"},
      {"every company role",
       [](auto& p) {
         p.companies = {{"c1", "own"}, {"c2", "client"}, {"c3", "partner"}, {"c4", "other"}};
       },
       nullptr},
      {"unknown company role",
       [](auto& p) {
         p.companies = {{"c1", "Own"}};
       },
       "unknown company role"},
      {"unknown company",
       [](auto& p) {
         p.companies = {{"p1", "own"}};
       },
       "unknown company"},
      {"unknown department",
       [](auto& p) {
         // The first id is a real department and the second is a person, so the check must go
         // through the whole list.
         p.department_ids = {"d1", "p1"};
       },
       "unknown department"},
      {"empty tag",
       [](auto& p) {
         p.tags = std::vector<std::string>{"ok", ""};
       },
       "tag blank, over 64 bytes or holding NUL"},
      {"blank tag", [](auto& p) { p.tags = std::vector<std::string>{"\u00A0 "}; },
       "tag blank, over 64 bytes or holding NUL"},
      {"zero-width space tag", [](auto& p) { p.tags = std::vector<std::string>{"\u200B"}; },
       nullptr},
      {"tag with NUL", [](auto& p) { p.tags = std::vector<std::string>{std::string("a\0", 2)}; },
       "tag blank, over 64 bytes or holding NUL"},
      {"tag of 64 bytes", [](auto& p) { p.tags = std::vector<std::string>{std::string(64, 't')}; },
       nullptr},
      {"tag of 65 bytes", [](auto& p) { p.tags = std::vector<std::string>{std::string(65, 't')}; },
       "tag blank, over 64 bytes or holding NUL"},
      {"expected tags are not checked",
       [](auto& p) {
         // Neither entry would be allowed in `tags`, one being empty and the other 99 bytes long,
         // yet the patch passes.
         p.expected_tags = std::vector<std::string>{"", std::string(99, 'x')};
       },
       nullptr},
      {"custom values that fit",
       [](auto& p) {
         // `stages` names `b` twice, so a multi-select list may repeat an option.
         p.custom_values = {{"number", json::Tree(2.5)},
                            {"stages", json::parse_tree(R"(["b","a","b"])")},
                            {"text", json::Tree("hello")}};
       },
       nullptr},
      {"custom value of an unknown field",
       [](auto& p) {
         p.custom_values = {{"nope", json::Tree(1)}};
       },
       "custom value not accepted"},
      {"null custom value",
       [](auto& p) {
         // A null is judged like any other value, and a text field does not accept it.
         p.custom_values = {{"text", json::Tree()}};
       },
       "custom value not accepted"},
      {"counts before the time zone",
       [](auto& p) {
         // The time zone is also wrong, being blank and without an offset. The count is still
         // reported, so sizes are checked before any content.
         p.people = people(101);
         p.timezone = "";
       },
       "more than 100 people"},
      {"time zone before people",
       [](auto& p) {
         p.timezone = "";
         // The offset is given so that the blank time zone is the only fault ahead of the person's
         // role.
         p.utc_offset_minutes = 0;
         p.people = {{"p1", "guest", {}, {}}};
       },
       "time zone blank, over 64 bytes or holding NUL"},
      {"people before tags",
       [](auto& p) {
         p.people = {{"p999", "internal", {}, {}}};
         p.tags = std::vector<std::string>{""};
       },
       "unknown person"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassificationPatch patch;
    c.edit(patch);
    // A new directory for each row keeps lookups and settings from carrying over to the next.
    FakeDirectory directory;
    const Refusal got = check_patch(patch, directory);
    if (c.refusal == nullptr)
      EXPECT_EQ(got, std::nullopt);
    else
      EXPECT_EQ(got, std::string(c.refusal));
  }
}

// The order of the lookups matters because the first failure, whether a refusal or a store error,
// ends the check.
TEST(CheckPatch, LooksUpInOrderAndPassesStoreFailuresOn) {
  ClassificationPatch patch;
  patch.people = {{"p1", "internal", "c1", "d1"}};
  patch.companies = {{"c2", "client"}};
  patch.department_ids = {"d2"};
  patch.tags = std::vector<std::string>{"t"};
  // `text` is written first but `number` is looked up first, because the values are visited in key
  // order.
  patch.custom_values = {{"text", json::Tree("x")}, {"number", json::Tree(1)}};
  FakeDirectory directory;
  EXPECT_EQ(check_patch(patch, directory), std::nullopt);
  // A person's own id, company and department are looked up together before the companies of the
  // patch. The tag causes no lookup and leaves no entry.
  EXPECT_EQ(directory.calls,
            (std::vector<std::string>{"entity p1", "entity c1", "entity d1", "entity c2",
                                      "entity d2", "custom number", "custom text"}));

  // A failing lookup ends the check with the store's own failure, although a later tag
  // would have been refused.
  patch.tags = std::vector<std::string>{""};
  // The first directory already holds seven calls, so a second one is needed for the exact
  // comparison below.
  FakeDirectory failing;
  // `c1` is the company of the first person and so the second lookup. The log must end there, with
  // nothing looked up after the failure.
  failing.failing_id = "c1";
  EXPECT_THROW(check_patch(patch, failing), StoreDown);
  EXPECT_EQ(failing.calls, (std::vector<std::string>{"entity p1", "entity c1"}));
}

// Calls custom_value_fits without a directory, which leaves only the field's definition, the value
// and the entity callback to decide the result.
TEST(CustomValueFits, ByKind) {
  const FieldDefinition text{"f", "F", FieldKind::Text, {}, 0, false};
  const FieldDefinition number{"f", "F", FieldKind::Number, {}, 0, false};
  const FieldDefinition date{"f", "F", FieldKind::Date, {}, 0, false};
  const FieldDefinition single{
      "f", "F", FieldKind::SingleSelect, {{"a", "A", false}, {"old", "Old", true}}, 0, false};
  const FieldDefinition multi{
      "f", "F", FieldKind::MultiSelect, {{"a", "A", false}, {"old", "Old", true}}, 0, false};
  // With no options defined, the empty list is the only list that can fit: it names nothing that
  // could be unknown.
  const FieldDefinition bare_multi{"f", "F", FieldKind::MultiSelect, {}, 0, false};
  const FieldDefinition person{"f", "F", FieldKind::Person, {}, 0, false};
  const FieldDefinition company{"f", "F", FieldKind::Company, {}, 0, false};

  // 101 times the valid option `a`. A list of 100 such entries fits, so repeats count toward the
  // limit and only the length is at fault here.
  std::vector<std::string> many_options;
  for (int i = 0; i < 101; ++i) many_options.push_back("a");

  struct Case {
    const FieldDefinition* definition;
    json::Tree value;
    bool fits;
  };
  // A text value is measured by its own bytes, so 4096 letters fit, whereas the value limit of a
  // filter counts the JSON quotes too. Options are matched by their id: `a` fits and the label `A`
  // does not. Person and company fields take a single id as a string, and its kind must match the
  // field's.
  const Case cases[] = {
      {&text, json::Tree("hello"), true},
      {&text, json::Tree(std::string(4096, 'x')), true},
      {&text, json::Tree(std::string(4097, 'x')), false},
      {&text, json::Tree(), false},
      {&text, json::Tree(5), false},
      {&number, json::Tree(2), true},
      {&number, json::Tree(2.5), true},
      {&number, json::Tree(-3), true},
      {&number, json::Tree("2"), false},
      {&number, json::Tree(true), false},
      {&date, json::Tree("2024-02-29"), true},
      {&date, json::Tree("2023-02-29"), false},
      {&date, json::Tree(20240229), false},
      {&single, json::Tree("a"), true},
      {&single, json::Tree("old"), true},
      {&single, json::Tree("A"), false},
      {&single, json::parse_tree(R"(["a"])"), false},
      {&multi, json::parse_tree("[]"), true},
      {&multi, json::parse_tree(R"(["a","old","a"])"), true},
      {&multi, json::parse_tree(R"(["a","b"])"), false},
      {&multi, json::parse_tree(R"(["a",null])"), false},
      {&multi, json::Tree("a"), false},
      {&multi, json::Tree(std::vector<std::string>(100, "a")), true},
      {&multi, json::Tree(many_options), false},
      {&bare_multi, json::parse_tree("[]"), true},
      {&bare_multi, json::parse_tree(R"(["a"])"), false},
      {&person, json::Tree("p1"), true},
      {&person, json::Tree("c1"), false},
      {&person, json::Tree(1), false},
      {&company, json::Tree("c1"), true},
      {&company, json::Tree("p1"), false},
      {&company, json::Tree(), false},
  };
  // Knows one person and one company. Swapping the two ids between the fields must therefore fail,
  // which shows that the field's kind reaches the callback.
  const auto has_entity = [](std::string_view id, EntityKind kind) {
    return (id == "p1" && kind == EntityKind::Person) ||
           (id == "c1" && kind == EntityKind::Company);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(names::of(c.definition->kind)) + " " +
                 json::write_compact(c.value).substr(0, 40));
    // The value is cut to 40 bytes in the trace above because some rows hold thousands, but the
    // check itself gets the whole value.
    EXPECT_EQ(custom_value_fits(*c.definition, c.value, has_entity), c.fits);
  }
}

// The form is exactly four, two and two ASCII digits joined by hyphens, and the day must exist in
// its month. Years follow the Gregorian leap rule: 1900 is divisible by 100 but not by 400, so it
// has no 29 February, while 2000 has one. Year 0000 is accepted and counts as a leap year.
TEST(CalendarDate, Check) {
  // Many of the signed rows, such as `+999-01-01` and `2024-+1-+9`, are ten characters long with
  // hyphens in the right places. A check of length and separators followed by a number parser that
  // takes signs would let them through, so each remaining position must be tested for being a
  // digit.
  const std::pair<const char*, bool> cases[] = {
      {"2024-02-29", true},  {"2023-02-29", false},  {"1900-02-29", false}, {"2000-02-29", true},
      {"2024-12-31", true},  {"2024-04-31", false},  {"2024-01-32", false}, {"2024-13-01", false},
      {"2024-00-10", false}, {"2024-01-00", false},  {"+999-01-01", false}, {"-001-01-01", false},
      {"-100-02-29", false}, {"-400-02-29", false},  {"0000-02-29", true},  {"2024-+1-+9", false},
      {"2024-+2-01", false}, {"2024-02-+1", false},  {"2024-+1-+0", false}, {"2024--1-01", false},
      {"2024-1-01", false},  {"2024-01-011", false}, {"2024/01/01", false}, {"2024-01-1x", false},
      {"20240-1-01", false}, {"2024-01- 1", false},  {"", false},           {"٢٠٢-01-01", false},
      {"2024-02--1", false}, {"+2024-02-01", false}, {"+024-02-01", false}, {"2024-02-1+", false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_calendar_date(text), valid);
  }
}

}  // namespace
}  // namespace quendrile::knowledge
