// Filters, predicates, cursors and saved views: reading rules, the stored filter text, the
// cursor text and the sorted answer form.
#include "core/knowledge/filter.h"

#include <gtest/gtest.h>

#include <string>

#include "core/knowledge/tests/support.h"

namespace quendrile::knowledge {
namespace {

using testing::failure_of;
using testing::kReads;

// Keys stand in the stored order: three optional values as null, then six lists as []. The text
// serves both as the expected output and as input, so each key must also be accepted when it is
// spelled out with its empty value.
constexpr const char* kEmptyFilterText =
    R"({"query":null,"from_ms":null,"to_ms":null,"person_ids":[],"company_ids":[],)"
    R"("company_roles":[],"department_ids":[],"tags":[],"custom":[]})";

TEST(FilterText, EmptyFilterHasItsExactText) {
  EXPECT_EQ(to_json(KnowledgeFilter{}), kEmptyFilterText);
  EXPECT_EQ(filter_from_json("{}"), KnowledgeFilter{});
  // The array form may stop early because no filter field is required; here it stops before the
  // first.
  EXPECT_EQ(filter_from_json("[]"), KnowledgeFilter{});
  EXPECT_EQ(filter_from_json(kEmptyFilterText), KnowledgeFilter{});
  EXPECT_EQ(json::write_compact(to_tree(KnowledgeFilter{})),
            R"({"company_ids":[],"company_roles":[],"custom":[],"department_ids":[],)"
            R"("from_ms":null,"person_ids":[],"query":null,"tags":[],"to_ms":null})");
}

TEST(FilterText, FullFilterRoundTrips) {
  // Keys are in writing order and without spaces, so to_json must return this text unchanged. That
  // fixes several rules at once: the repeated "p1" is not merged, non-ASCII letters are not
  // escaped, and the numbers at the edges of their ranges keep their digits.
  const std::string text =
      R"({"query":"회의 \"plan\"","from_ms":-1,"to_ms":9223372036854775807,"person_ids":["p1","p1"],)"
      R"("company_ids":["c1"],"company_roles":["client"],"department_ids":["d1"],)"
      R"("tags":["t1","t2"],"custom":[{"field_id":"f1","op":"eq","value":1},)"
      R"({"field_id":"f2","op":"eq","value":1.0},{"field_id":"f3","op":"is_empty","value":null},)"
      R"({"field_id":"f4","op":"gte","value":[18446744073709551615,-9223372036854775808,1e300]}]})";
  const KnowledgeFilter f = filter_from_json(text);
  EXPECT_EQ(to_json(f), text);
  EXPECT_EQ(filter_from_json(to_json(f)), f);
  ASSERT_EQ(f.custom.size(), 4u);
  EXPECT_FALSE(f.custom[0] == f.custom[1]);  // 1 and 1.0 kept apart
  // A JSON null is read as no value and written back as null, so a predicate without a value and
  // one with null cannot be told apart after reading.
  EXPECT_FALSE(f.custom[2].value.has_value());
  // 18446744073709551615 is the largest unsigned 64-bit value and -9223372036854775808 the
  // smallest signed one; both stay integers, while 1e300 is held as floating point.
  EXPECT_EQ(json::kind_of((*f.custom[3].value)[0]), json::Kind::Unsigned);
  EXPECT_EQ(json::kind_of((*f.custom[3].value)[1]), json::Kind::Negative);
  EXPECT_EQ(json::kind_of((*f.custom[3].value)[2]), json::Kind::Floating);
}

struct Case {
  const char* json;
  const char* failure;
};

TEST(FilterRead, ReadingRules) {
  // null is accepted for query, from_ms and to_ms, but not for the six lists. A number counts as
  // an integer by its spelling, not its value: 1e3 is refused for to_ms and reported as 1000.0. An
  // op may be an unknown string, so "EQ" reads here and has its effect later, when the predicate
  // is applied and does not hold. Unknown filter fields such as limit are skipped with all they
  // contain.
  const Case cases[] = {
      {R"({"from_ms":null,"to_ms":null,"query":null})", kReads},
      {R"({"person_ids":null})", "invalid type: null, expected a sequence"},
      {R"({"company_ids":null})", "invalid type: null, expected a sequence"},
      {R"({"company_roles":null})", "invalid type: null, expected a sequence"},
      {R"({"department_ids":null})", "invalid type: null, expected a sequence"},
      {R"({"tags":null})", "invalid type: null, expected a sequence"},
      {R"({"custom":null})", "invalid type: null, expected a sequence"},
      {R"({"tags":[],"tags":[]})", "duplicate field `tags`"},
      {R"({"query":null,"query":"x"})", "duplicate field `query`"},
      {R"({"from_ms":-1})", kReads},
      {R"({"from_ms":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"from_ms":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"to_ms":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"query":5})", "invalid type: integer `5`, expected a string"},
      {R"({"tags":["a",null]})", "invalid type: null, expected a string"},
      {R"({"limit":10,"scope":{"kind":"device","x":[{}]}})", kReads},
      {R"({"custom":[{"field_id":"f"}]})", "missing field `op`"},
      {R"({"custom":[{}]})", "missing field `field_id`"},
      {R"({"custom":[{"op":"eq"}]})", "missing field `field_id`"},
      {R"({"custom":[{"field_id":null,"op":"eq"}]})", "invalid type: null, expected a string"},
      {R"({"custom":[{"field_id":"f","op":null}]})", "invalid type: null, expected a string"},
      {R"({"custom":[{"field_id":"f","op":"EQ"}]})", kReads},
      {R"({"custom":[{"field_id":"f","op":"is_empty"}]})", kReads},
      {R"({"custom":[{"field_id":"f","op":"eq","value":1,"value":2}]})", "duplicate field `value`"},
      {R"({"custom":[["f","eq"]]})", kReads},
      {R"({"custom":[["f"]]})",
       "invalid length 1, expected struct CustomPredicate with 3 elements"},
      {R"([null,5])", kReads},
      {R"([null,null,null,[],[],[],[],[],[],1])", "trailing characters"},
      {R"("filter")", "invalid type: string \"filter\", expected struct KnowledgeFilter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(failure_of([&] { filter_from_json(c.json); }), c.failure);
    const std::string failure(c.failure);
    // Duplicates and surplus array elements are checked through filter_from_json alone; the other
    // two readers are not compared on these rows.
    if (failure.starts_with("duplicate") || failure == "trailing characters") continue;
    EXPECT_EQ(failure_of([&] { testing::from_held<KnowledgeFilter>(c.json); }), c.failure);
    EXPECT_EQ(failure_of([&] { testing::from_tree<KnowledgeFilter>(c.json); }), c.failure);
  }
}

TEST(FilterRead, PredicateValueForms) {
  // The repeated "z" keeps its last value, 2, and raises no failure, because the duplicate rule
  // covers a predicate's own fields and not its free-form value. 18446744073709551616 is one past
  // the unsigned 64-bit range, so it is held as floating point and written as
  // 1.8446744073709552e19.
  const KnowledgeFilter f = filter_from_json(
      R"({"custom":[{"field_id":"f","op":"eq","value":{"z":1,"a":[true,null],"z":2}},)"
      R"({"field_id":"g","op":"eq","value":null},["h","eq",18446744073709551616]]})");
  EXPECT_EQ(to_json(f),
            R"({"query":null,"from_ms":null,"to_ms":null,"person_ids":[],"company_ids":[],)"
            R"("company_roles":[],"department_ids":[],"tags":[],"custom":[)"
            R"({"field_id":"f","op":"eq","value":{"a":[true,null],"z":2}},)"
            R"({"field_id":"g","op":"eq","value":null},)"
            R"({"field_id":"h","op":"eq","value":1.8446744073709552e19}]})");
  EXPECT_EQ(json::kind_of(*f.custom[2].value), json::Kind::Floating);
  EXPECT_EQ(json::write_compact(to_tree(f)["custom"][0]),
            R"({"field_id":"f","op":"eq","value":{"a":[true,null],"z":2}})");
}

TEST(FilterText, WhiteSpaceTrailingTextAndNesting) {
  EXPECT_EQ(filter_from_json(" \t{}\r\n "), KnowledgeFilter{});
  // This helper keeps the position in the message, which failure_of leaves out. Columns count from
  // 1, so the x after "{} " is column 4.
  EXPECT_EQ(testing::failure_text_of([] { filter_from_json("{} x"); }),
            "trailing characters at line 1 column 4");
  // Space, tab, line feed and carriage return may surround the filter; a form feed is not JSON
  // white space and counts as trailing text.
  EXPECT_EQ(failure_of([] { filter_from_json("{}\f"); }), "trailing characters");
  EXPECT_EQ(failure_of([] { filter_from_json("{\"query\":\"a\""); }),
            "EOF while parsing an object");

  // The filter object is the first level; its "custom" array the second, a predicate the
  // third, so a value may nest 124 more levels.
  const auto nested = [](int levels) {
    // levels must be at least 1, since 0 would leave "value": with nothing after it; 2 gives
    // "value":[[]].
    return std::string(R"({"custom":[{"field_id":"f","op":"eq","value":)") +
           std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']') + "}]}";
  };
  // The three outer levels plus 124 make 127 and read; one more makes 128 and is refused.
  EXPECT_EQ(failure_of([&] { filter_from_json(nested(124)); }), kReads);
  EXPECT_EQ(failure_of([&] { filter_from_json(nested(125)); }), "recursion limit exceeded");
}

TEST(CursorRead, RulesAndText) {
  // Both fields are required, with event_at_ms reported first, so even the array form cannot be
  // cut short. Negative times are valid.
  const Case cases[] = {
      {R"({"event_at_ms":-5,"id":"n-1"})", kReads},
      {R"({"event_at_ms":5})", "missing field `id`"},
      {R"({})", "missing field `event_at_ms`"},
      {R"({"id":"n"})", "missing field `event_at_ms`"},
      {R"({"event_at_ms":5,"id":7})", "invalid type: integer `7`, expected a string"},
      {R"({"event_at_ms":null,"id":"n"})", "invalid type: null, expected i64"},
      {R"({"event_at_ms":5.0,"id":"n"})", "invalid type: floating point `5.0`, expected i64"},
      {R"([5,"n"])", kReads},
      {R"([5])", "invalid length 1, expected struct KnowledgeCursor with 2 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(failure_of([&] { testing::from_held<KnowledgeCursor>(c.json); }), c.failure);
  }
  const auto cursor = testing::from_held<KnowledgeCursor>(R"({"id":"n-1","event_at_ms":-5})");
  EXPECT_EQ(cursor, (KnowledgeCursor{-5, "n-1"}));
  // The writer puts event_at_ms first, although the input above had id first.
  EXPECT_EQ(to_json(cursor), R"({"event_at_ms":-5,"id":"n-1"})");
}

TEST(SavedViewRead, RulesAndAnswerForm) {
  // name is reported before filter, while id and revision may be left out but not null. The nested
  // filter has to be an object: [] is refused here although filter_from_json accepts it at the top
  // level, and a filter wrapped in a string is not unpacked.
  const Case cases[] = {
      {R"({"name":"Mine","filter":{}})", kReads},
      {R"({"name":"Mine"})", "missing field `filter`"},
      {R"({"name":"Mine","filter":null})", "invalid type: null, expected struct KnowledgeFilter"},
      {R"({"name":"Mine","filter":[]})", "invalid type: sequence, expected struct KnowledgeFilter"},
      {R"({"name":"Mine","filter":"{}"})",
       "invalid type: string \"{}\", expected struct KnowledgeFilter"},
      {R"({"id":"v"})", "missing field `name`"},
      {R"({"name":"Mine","filter":{},"id":null})", "invalid type: null, expected a string"},
      {R"({"name":"Mine","filter":{},"revision":null})", "invalid type: null, expected i64"},
      {R"({"name":"Mine","filter":{"tags":null}})", "invalid type: null, expected a sequence"},
      {R"({"name":"Mine","filter":{},"filter":{}})", "duplicate field `filter`"},
      {R"(["","Mine",{}])", kReads},
      {R"(["","Mine"])", "invalid length 2, expected struct SavedView with 4 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(failure_of([&] { testing::from_held<SavedView>(c.json); }), c.failure);
  }

  const SavedView view = testing::from_held<SavedView>(R"({"name":"Mine","filter":{}})");
  EXPECT_EQ(view.id, "");
  EXPECT_EQ(view.revision, 0);
  const SavedView stored{"view-1", "Mine", filter_from_json(R"({"to_ms":5,"tags":["t"]})"), 2};
  // Keys are sorted at both levels, which places the view's filter ahead of its id and the
  // filter's to_ms last.
  EXPECT_EQ(json::write_compact(to_tree(stored)),
            R"({"filter":{"company_ids":[],"company_roles":[],"custom":[],"department_ids":[],)"
            R"("from_ms":null,"person_ids":[],"query":null,"tags":["t"],"to_ms":5},)"
            R"("id":"view-1","name":"Mine","revision":2})");
  // The list form writes each view as it would be written alone, in list order, separated by
  // commas.
  EXPECT_EQ(
      json::write_compact(to_tree(std::vector<SavedView>{stored, view})),
      "[" + json::write_compact(to_tree(stored)) + "," + json::write_compact(to_tree(view)) + "]");
}

}  // namespace
}  // namespace quendrile::knowledge
