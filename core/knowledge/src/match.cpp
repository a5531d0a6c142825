/*
 * Decides in memory whether a classification satisfies a filter. The sections of the filter must
 * all hold, the entries within one list are alternatives, and an empty list sets no condition.
 * Each custom predicate fetches the stored value by field id and tests it against one or more
 * candidates. The filter's query and time bounds are not consulted, so a true result says nothing
 * about them.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/knowledge/checks.h"
#include "core/unicode/lower_case.h"

namespace quendrile::knowledge {
namespace {

bool contains_id(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// False when either list is empty, which is why the callers test for an empty wanted list first
// and skip the condition.
bool any_in_common(const std::vector<std::string>& wanted, const std::vector<std::string>& have) {
  return std::any_of(have.begin(), have.end(),
                     [&](const std::string& item) { return contains_id(wanted, item); });
}

// A missing value, null, "" and [] count as empty. The number 0, false, an object and a text of
// spaces do not.
bool is_empty_value(const json::Tree* stored) {
  if (stored == nullptr || stored->is_null()) return true;
  if (stored->is_string()) return stored->get_ref<const std::string&>().empty();
  if (stored->is_array()) return stored->empty();
  return false;
}

// A stored array matches as a whole or through one element: ["a","b"] holds for the candidate "b",
// and also for a candidate that is itself the array ["a","b"].
bool eq_holds(const json::Tree& stored, const json::Tree& candidate) {
  if (json::equal(stored, candidate)) return true;
  if (!stored.is_array()) return false;
  return std::any_of(stored.begin(), stored.end(),
                     [&](const json::Tree& element) { return json::equal(element, candidate); });
}

// -1, 0 or 1 for stored against candidate when both are numbers (as 64-bit floating-point
// values) or both texts (byte by byte); none for any other pair.
std::optional<int> order(const json::Tree& stored, const json::Tree& candidate) {
  if (stored.is_number() && candidate.is_number()) {
    // Going through double lets 1 and 1.0 compare as equal here. Integers beyond 2^53 can round to
    // the same double and then count as equal too.
    const double a = stored.get<double>();
    const double b = candidate.get<double>();
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    // Reached when one side is NaN, for which all three comparisons are false.
    return std::nullopt;
  }
  if (stored.is_string() && candidate.is_string()) {
    // Byte order suits dates written as YYYY-MM-DD, where "2026-01-31" sorts before "2026-02-01".
    // Digits held as text do not sort by value: "10" comes before "9".
    const int c =
        stored.get_ref<const std::string&>().compare(candidate.get_ref<const std::string&>());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return std::nullopt;
}

// The candidates of a predicate value: the elements of an array, else the value itself.
template <class Test>
bool some_candidate(const json::Tree& value, Test&& test) {
  if (!value.is_array()) return test(value);
  return std::any_of(value.begin(), value.end(), test);
}

}  // namespace

bool predicate_holds(const CustomPredicate& predicate, const CustomValues& values) {
  const auto found = values.find(predicate.field_id);
  const json::Tree* stored = found == values.end() ? nullptr : &found->second;
  const std::string& op = predicate.op;
  // Answered before the test for a missing stored value, because for this operator a missing value
  // means true. Any predicate value is ignored.
  if (op == "is_empty") return is_empty_value(stored);
  // The code after the "lte" branch assumes "contains" without testing for it, so a new operator
  // needs its own branch as well as a place in this line.
  if (op != "eq" && op != "gte" && op != "lte" && op != "contains") return false;
  if (stored == nullptr || !predicate.value) return false;
  const json::Tree& value = *predicate.value;
  if (value.is_array() && value.empty()) return false;

  if (op == "eq")
    return some_candidate(value, [&](const json::Tree& c) { return eq_holds(*stored, c); });
  // One candidate is enough: a stored 5 against [3,9] holds for "gte" through 3 and for "lte"
  // through 9. A pair without an order, such as a number and a text, does not hold for either.
  if (op == "gte")
    return some_candidate(value, [&](const json::Tree& c) {
      const auto o = order(*stored, c);
      return o && *o >= 0;
    });
  if (op == "lte")
    return some_candidate(value, [&](const json::Tree& c) {
      const auto o = order(*stored, c);
      return o && *o <= 0;
    });
  // contains
  if (!stored->is_string()) return false;
  // The stored text is lower-cased once, outside the lambda, since each candidate is searched for
  // in the same text.
  const std::string haystack = unicode::lower_case(stored->get_ref<const std::string&>());
  return some_candidate(value, [&](const json::Tree& c) {
    if (!c.is_string()) return false;
    const std::string& needle = c.get_ref<const std::string&>();
    return needle.empty() || haystack.find(unicode::lower_case(needle)) != std::string::npos;
  });
}

bool matches_classification(const KnowledgeFilter& filter, const Classification& classification) {
  if (!filter.person_ids.empty() &&
      !std::any_of(classification.people.begin(), classification.people.end(),
                   [&](const PersonRef& p) { return contains_id(filter.person_ids, p.entity_id); }))
    return false;
  // Id and role must hold for the same company. With ids {"c1"} and roles {"client"}, a
  // classification holding c1 as "partner" and c2 as "client" does not match.
  if (!filter.company_ids.empty() || !filter.company_roles.empty()) {
    const bool found = std::any_of(
        classification.companies.begin(), classification.companies.end(), [&](const CompanyRef& c) {
          return (filter.company_ids.empty() || contains_id(filter.company_ids, c.entity_id)) &&
                 (filter.company_roles.empty() || contains_id(filter.company_roles, c.role));
        });
    if (!found) return false;
  }
  if (!filter.department_ids.empty() &&
      !any_in_common(filter.department_ids, classification.department_ids))
    return false;
  if (!filter.tags.empty() && !any_in_common(filter.tags, classification.tags)) return false;
  return std::all_of(filter.custom.begin(), filter.custom.end(), [&](const CustomPredicate& p) {
    return predicate_holds(p, classification.custom_values);
  });
}

}  // namespace quendrile::knowledge
