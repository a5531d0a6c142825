// The operator table of custom predicates and the list conditions of a filter, as the store
// applies them to one note's classification.
#include <gtest/gtest.h>

#include <string>

#include "core/knowledge/checks.h"

namespace quendrile::knowledge {
namespace {

// A null pointer and the text "null" are different inputs: the first leaves the field or operand
// out altogether, the second passes a JSON null.
struct OperatorCase {
  const char* op;
  const char* stored;  // nullptr: the field has no value
  const char* value;   // nullptr: the predicate has no value
  bool holds;
};

CustomValues values_with(const char* stored) {
  // The second field is present in each case, so a predicate that looked at some value other than
  // that of "f" would show up, above all where "f" has none.
  CustomValues values{{"other", json::parse_tree("1")}};
  if (stored != nullptr) values.emplace("f", json::parse_tree(stored));
  return values;
}

CustomPredicate predicate(const char* op, const char* value) {
  CustomPredicate p{"f", op, std::nullopt};
  if (value != nullptr) p.value = json::parse_tree(value);
  return p;
}

TEST(PredicateHolds, OperatorTable) {
  // eq compares a stored array both whole and by element: [1] meets the candidate in [[1]] as a
  // whole, while ["a","b"] meets "b" through its second element. An operand of [] offers no
  // candidates, so not even a stored [] matches it. gte and lte do not open a stored array, so [5]
  // fails against 3, but one fitting candidate is enough: 5 passes [9,4] through 4. For contains,
  // the lower-cased İ becomes i plus a combining dot, which is why plain "istanbul" is not found.
  const OperatorCase cases[] = {
      // is_empty: no value, null, "" and [] are empty; the operand is ignored.
      {"is_empty", nullptr, nullptr, true},
      {"is_empty", "null", nullptr, true},
      {"is_empty", R"("")", nullptr, true},
      {"is_empty", "[]", nullptr, true},
      {"is_empty", nullptr, "5", true},
      {"is_empty", "0", nullptr, false},
      {"is_empty", "false", nullptr, false},
      {"is_empty", R"(" ")", nullptr, false},
      {"is_empty", "[null]", nullptr, false},
      {"is_empty", "{}", nullptr, false},
      {"is_empty", "5", "[]", false},
      // eq: same type and content; 1 and 1.0 differ; array operands are candidates; an
      // array stored value matches on any of its elements.
      {"eq", "1", "1", true},
      {"eq", "1", "1.0", false},
      {"eq", "1.0", "1", false},
      {"eq", "1.0", "1.0", true},
      {"eq", "-1", "-1", true},
      {"eq", "18446744073709551615", "18446744073709551615", true},
      {"eq", "true", "true", true},
      {"eq", "true", "1", false},
      {"eq", R"("a")", R"(["b","a"])", true},
      {"eq", R"("a")", R"(["b","c"])", false},
      {"eq", R"(["a","b"])", R"("b")", true},
      {"eq", R"(["a","b"])", R"(["x","a"])", true},
      {"eq", "[1.0]", "1", false},
      {"eq", "[1]", "[[1]]", true},
      {"eq", "[1,2]", "[[1,2]]", true},
      {"eq", "[1,2]", "[[2,1]]", false},
      {"eq", R"({"a":1,"b":[2]})", R"([{"b":[2],"a":1}])", true},
      {"eq", R"({"a":1})", R"([{"a":1.0}])", false},
      {"eq", "1", "[]", false},
      {"eq", "[]", "[]", false},
      {"eq", "[]", "[[]]", true},
      {"eq", nullptr, "1", false},
      {"eq", "1", nullptr, false},
      {"eq", "null", "[null]", true},
      // gte / lte: numbers as 64-bit floating-point values, texts byte by byte, mixed
      // types never.
      {"gte", "5", "3", true},
      {"gte", "5", "5.0", true},
      {"gte", "5", "6", false},
      {"gte", "5", "[9,4]", true},
      {"gte", "5", "[9,7]", false},
      {"gte", "5", R"("4")", false},
      {"gte", R"("5")", "4", false},
      {"gte", "2.5", "2", true},
      {"gte", "-1", "-1.5", true},
      {"gte", R"("b")", R"("a")", true},
      {"gte", R"("a")", R"("ab")", false},
      {"gte", R"("ab")", R"("a")", true},
      {"gte", R"("B")", R"("a")", false},
      {"gte", R"("é")", R"("z")", true},
      {"gte", R"("")", R"("")", true},
      {"gte", "[5]", "3", false},
      {"gte", "true", "false", false},
      {"gte", "5", "[]", false},
      {"gte", nullptr, "0", false},
      {"gte", "5", nullptr, false},
      {"lte", "3", "5", true},
      {"lte", "5", "3", false},
      {"lte", "5", R"([3,"x",7])", true},
      {"lte", "-9223372036854775808", "0", true},
      {"lte", "18446744073709551615", "1e19", false},
      {"lte", "1e19", "18446744073709551615", true},
      {"lte", R"("abc")", R"("abd")", true},
      {"lte", R"("abc")", "[1,2]", false},
      // contains: texts lower-cased by the full mapping; the empty candidate is in every
      // text; non-text candidates are skipped.
      {"contains", R"("Quarterly Review")", R"("REVIEW")", true},
      {"contains", R"("Quarterly Review")", R"("views")", false},
      {"contains", R"("İstanbul")", R"("i̇st")", true},
      {"contains", R"("İstanbul")", R"("İSTANBUL")", true},
      {"contains", R"("İstanbul")", R"("istanbul")", false},
      {"contains", R"("ΟΔΟΣ")", R"("οδος")", true},
      {"contains", R"("Straße")", R"("STRASSE")", false},
      {"contains", R"("ÀÉÎ")", R"("éî")", true},
      {"contains", R"("")", R"("")", true},
      {"contains", R"("abc")", R"("")", true},
      {"contains", R"("abc")", R"(["x",""])", true},
      {"contains", R"("abc")", R"([5,"B"])", true},
      {"contains", R"("abc")", "[5]", false},
      {"contains", R"("abc")", "5", false},
      {"contains", R"("a5")", "5", false},
      {"contains", "5", R"("")", false},
      {"contains", R"(["abc"])", R"("a")", false},
      {"contains", nullptr, R"("")", false},
      {"contains", R"("abc")", nullptr, false},
      {"contains", R"("abc")", "[]", false},
      // Anything but the five operators fails.
      {"EQ", "1", "1", false},
      {"", "1", "1", false},
      {"neq", "1", "2", false},
      {"is_empty ", nullptr, nullptr, false},
  };
  for (const OperatorCase& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " stored=" + (c.stored ? c.stored : "<none>") +
                 " value=" + (c.value ? c.value : "<none>"));
    EXPECT_EQ(predicate_holds(predicate(c.op, c.value), values_with(c.stored)), c.holds);
  }
}

Classification sample() {
  Classification c;
  c.note_id = "n1";
  // p1 carries c1 and p2 carries d9 as details of their own. d9 is absent from department_ids, so
  // a department filter on d9 would match only if people were searched too.
  c.people = {{"p1", "internal", "c1", std::nullopt}, {"p2", "external", std::nullopt, "d9"}};
  // Each reference pairs an id with a role. The roles own and client sit on different companies,
  // so the rows below can combine an id from one with the role of the other.
  c.companies = {{"c1", "own"}, {"c2", "client"}};
  c.department_ids = {"d1", "d2"};
  c.tags = {"alpha", "beta"};
  c.custom_values = {{"stage", json::parse_tree(R"("won")")}, {"amount", json::parse_tree("10")}};
  return c;
}

TEST(MatchesClassification, ListConditions) {
  struct Case {
    const char* name;
    KnowledgeFilter filter;
    bool matches;
  };
  // Starts from an empty filter and lets the row set just the fields it is about, so all other
  // conditions stay unset.
  const auto with = [](auto setter) {
    KnowledgeFilter f;
    setter(f);
    return f;
  };
  const Case cases[] = {
      {"empty filter", KnowledgeFilter{}, true},
      {"query and range are not looked at", with([](auto& f) {
         // The sample sets no text or time to compare with, yet the result is true: a match here
         // says nothing about the query or the range.
         f.query = "nothing like it";
         f.from_ms = 5;
         f.to_ms = 5;
       }),
       true},
      {"person among them", with([](auto& f) {
         // One hit is enough within a list: p9 is unknown, p2 is present.
         f.person_ids = {"p9", "p2"};
       }),
       true},
      {"no such person", with([](auto& f) { f.person_ids = {"p9"}; }), false},
      {"person's company is not a company reference", with([](auto& f) { f.person_ids = {"c1"}; }),
       false},
      {"company id", with([](auto& f) { f.company_ids = {"c2"}; }), true},
      {"company role", with([](auto& f) { f.company_roles = {"client"}; }), true},
      {"id and role bind the same reference", with([](auto& f) {
         // c1 exists and so does the role client, but client belongs to c2. Checking the two lists
         // separately would accept this filter.
         f.company_ids = {"c1"};
         f.company_roles = {"client"};
       }),
       false},
      {"id and role on one reference", with([](auto& f) {
         // c2 now meets both lists on one reference, and c1 with its role own does no harm.
         f.company_ids = {"c1", "c2"};
         f.company_roles = {"client"};
       }),
       true},
      {"unknown role", with([](auto& f) { f.company_roles = {"partner"}; }), false},
      {"department in common", with([](auto& f) { f.department_ids = {"d2"}; }), true},
      {"person's department does not count", with([](auto& f) { f.department_ids = {"d9"}; }),
       false},
      {"tag in common", with([](auto& f) {
         // "x" is absent and "beta" present, which is enough. Tags compare case-sensitively, so
         // "Alpha" in the next row misses alpha.
         f.tags = {"x", "beta"};
       }),
       true},
      {"no tag in common", with([](auto& f) { f.tags = {"Alpha"}; }), false},
      {"all predicates hold", with([](auto& f) {
         // gte includes its bound, so 10 meets 10, and "missing" has no entry in custom_values,
         // which counts as empty.
         f.custom = {{"stage", "eq", json::parse_tree(R"("won")")},
                     {"amount", "gte", json::parse_tree("10")},
                     {"missing", "is_empty", std::nullopt}};
       }),
       true},
      {"one predicate fails", with([](auto& f) {
         // The stage still matches, but 10 is below 10.5. Custom predicates must hold together,
         // unlike the entries of a list such as tags, where one is enough.
         f.custom = {{"stage", "eq", json::parse_tree(R"("won")")},
                     {"amount", "gte", json::parse_tree("10.5")}};
       }),
       false},
      {"every part must hold", with([](auto& f) {
         // p1 is found but no tag is, so separate conditions must hold together as well.
         f.person_ids = {"p1"};
         f.tags = {"none"};
       }),
       false},
  };
  const Classification c = sample();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(matches_classification(tc.filter, c), tc.matches);
  }
}

TEST(MatchesClassification, CompanyConditionsNeedACompanyReference) {
  Classification bare;
  bare.note_id = "n";
  KnowledgeFilter by_role;
  // A company list that is set needs at least one reference to satisfy it; having no references
  // fails the condition instead of passing it by default.
  by_role.company_roles = {"own"};
  EXPECT_FALSE(matches_classification(by_role, bare));
  KnowledgeFilter by_id;
  by_id.company_ids = {"c1"};
  EXPECT_FALSE(matches_classification(by_id, bare));
  EXPECT_TRUE(matches_classification(KnowledgeFilter{}, bare));
  KnowledgeFilter empty_field;
  // is_empty holds for a classification without custom values, so the field needs no entry to be
  // tested.
  empty_field.custom = {{"f", "is_empty", std::nullopt}};
  EXPECT_TRUE(matches_classification(empty_field, bare));
}

}  // namespace
}  // namespace quendrile::knowledge
