// The limits a filter must keep before the store uses it, and the order of the checks.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/knowledge/checks.h"

namespace quendrile::knowledge {
namespace {

using Edit = std::function<void(KnowledgeFilter&)>;

// One change to an empty filter and the refusal it must cause. `name` appears in the trace when
// the row fails, and `refusal` is compared as a whole, so a change of wording in the checks must
// be made here too.
struct Case {
  const char* name;
  Edit edit;
  const char* refusal;  // nullptr: passes
};

// The default of 4 bytes lies within the 1 to 128 an entry may have, so a list made by count alone
// can be refused only for its count.
std::vector<std::string> entries(std::size_t count, std::size_t bytes = 4) {
  return std::vector<std::string>(count, std::string(bytes, 'x'));
}

// Repeats whole pieces, which lets a row reach a byte limit with multi-byte characters: 171 times
// a three-byte character is 513 bytes, one over the query limit.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The defaults for operator and value both pass, so a row that gives only a field id tests the
// field id. Passing std::nullopt makes a predicate with no value at all.
CustomPredicate eq(std::string field_id, std::optional<json::Tree> value = json::Tree(1)) {
  return CustomPredicate{std::move(field_id), "eq", std::move(value)};
}

using StringList = std::vector<std::string> KnowledgeFilter::*;

// Most limits are tested as a pair, the largest size that passes and the next one that does not.
// Moving a limit therefore means changing both rows.
TEST(ValidateFilter, Limits) {
  // The whole 64-bit range has to be accepted as a time range. Its length does not fit in the
  // type, so the bounds must be compared directly and not subtracted.
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // A predicate's value is measured as compact JSON, quotes included: 4094 letters and two quotes
  // make 4096 bytes and pass. 2048 line breaks are written as two bytes each, which with the
  // quotes makes 4098.
  const Case cases[] = {
      {"empty filter", [](auto&) {}, nullptr},
      {"range backwards", [](auto& f) { f.from_ms = 5, f.to_ms = 4; }, "to_ms before from_ms"},
      {"empty range", [](auto& f) { f.from_ms = 5, f.to_ms = 5; }, nullptr},
      {"signed comparison", [](auto& f) { f.from_ms = -1, f.to_ms = -2; }, "to_ms before from_ms"},
      {"widest range", [&](auto& f) { f.from_ms = kMin, f.to_ms = kMax; }, nullptr},
      {"only an end", [&](auto& f) { f.to_ms = kMin; }, nullptr},
      {"query of 512 bytes", [](auto& f) { f.query = std::string(512, 'q'); }, nullptr},
      {"query of 513 bytes", [](auto& f) { f.query = std::string(513, 'q'); },
       "query over 512 bytes"},
      {"query of 171 three-byte characters", [](auto& f) { f.query = repeat("가", 171); },
       "query over 512 bytes"},
      {"white space counts before trimming",
       [](auto& f) { f.query = "  " + std::string(511, 'q'); }, "query over 512 bytes"},
      {"blank query", [](auto& f) { f.query = "   "; }, nullptr},
      {"100 predicates", [](auto& f) { f.custom.assign(100, eq("f")); }, nullptr},
      {"101 predicates", [](auto& f) { f.custom.assign(101, eq("f")); },
       "custom: more than 100 predicates"},
      {"each operator",
       [](auto& f) {
         // No value is given, so this also shows that no operator requires one at this stage. The
         // five predicates share a field id, and that is accepted as well.
         for (const char* op : {"eq", "gte", "lte", "contains", "is_empty"})
           f.custom.push_back({"f", op, std::nullopt});
       },
       nullptr},
      {"operator in capitals",
       [](auto& f) {
         // Operators are matched by exact bytes, so capitals are not folded and, in the next row,
         // a trailing space is not trimmed.
         f.custom = {{"f", "EQ", json::Tree(1)}};
       },
       "custom: unknown operator"},
      {"operator with a space",
       [](auto& f) {
         f.custom = {{"f", "eq ", json::Tree(1)}};
       },
       "custom: unknown operator"},
      {"empty field id", [](auto& f) { f.custom = {eq("")}; }, "custom: field id not plain"},
      {"field id of 128 bytes", [](auto& f) { f.custom = {eq(std::string(128, 'f'))}; }, nullptr},
      {"field id of 129 bytes", [](auto& f) { f.custom = {eq(std::string(129, 'f'))}; },
       "custom: field id not plain"},
      {"field id letters digits - _", [](auto& f) { f.custom = {eq("Az-09_x")}; }, nullptr},
      {"field id with a dot", [](auto& f) { f.custom = {eq("a.b")}; },
       "custom: field id not plain"},
      {"field id with a space", [](auto& f) { f.custom = {eq("a b")}; },
       "custom: field id not plain"},
      {"field id with a non-ASCII letter", [](auto& f) { f.custom = {eq("é")}; },
       "custom: field id not plain"},
      {"value absent", [](auto& f) { f.custom = {eq("f", std::nullopt)}; }, nullptr},
      {"value of 4096 bytes",
       [](auto& f) { f.custom = {eq("f", json::Tree(std::string(4094, 'v')))}; }, nullptr},
      {"value of 4097 bytes",
       [](auto& f) { f.custom = {eq("f", json::Tree(std::string(4095, 'v')))}; },
       "custom: value over 4096 bytes"},
      {"escapes count as written",
       [](auto& f) { f.custom = {eq("f", json::Tree(std::string(2048, '\n')))}; },
       "custom: value over 4096 bytes"},
      {"array value counted compact",
       [](auto& f) {
         // [1,1,...] with 2048 ones: 2048 digits, 2047 commas and two brackets = 4097 bytes.
         f.custom = {eq("f", json::Tree(std::vector<int>(2048, 1)))};
       },
       "custom: value over 4096 bytes"},
      {"operator checked before field id",
       [](auto& f) {
         // This predicate has two faults, an empty field id and an unknown operator, and the
         // message tells which check ran first.
         f.custom = {{"", "like", std::nullopt}};
       },
       "custom: unknown operator"},
      {"predicates checked in order",
       [](auto& f) {
         // The second predicate is refused for its field id before the third one's operator is
         // looked at. Each predicate is thus checked in full before the next, rather than all
         // operators first.
         f.custom = {eq("ok"), eq("bad id"), {"f", "like", std::nullopt}};
       },
       "custom: field id not plain"},
      {"range before query",
       [](auto& f) {
         f.from_ms = 2, f.to_ms = 1;
         f.query = std::string(600, 'q');
       },
       "to_ms before from_ms"},
      {"query before lists",
       [](auto& f) {
         // `person_ids` is the first list to be checked, so beating it puts the query before all
         // the lists.
         f.query = std::string(600, 'q');
         f.person_ids = {""};
       },
       "query over 512 bytes"},
      {"lists before predicates",
       [](auto& f) {
         // `tags` is the last list to be checked, so beating the predicates here puts all the
         // lists before them.
         f.tags = {""};
         f.custom = {eq("")};
       },
       "tags: entry not 1 to 128 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KnowledgeFilter f;
    c.edit(f);
    const Refusal got = validate_filter(f);
    // A null `refusal` needs its own branch, since building a std::string from a null pointer is
    // undefined.
    if (c.refusal == nullptr)
      EXPECT_EQ(got, std::nullopt);
    else
      EXPECT_EQ(got, std::string(c.refusal));
  }
}

TEST(ValidateFilter, TextListsInOrder) {
  // The order of the rows is the order in which validate_filter must check the lists. The member
  // pointers let one loop body fill any of the five.
  const std::pair<StringList, const char*> lists[] = {
      {&KnowledgeFilter::person_ids, "person_ids"},
      {&KnowledgeFilter::company_ids, "company_ids"},
      {&KnowledgeFilter::company_roles, "company_roles"},
      {&KnowledgeFilter::department_ids, "department_ids"},
      {&KnowledgeFilter::tags, "tags"},
  };
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    const auto [member, name] = lists[i];
    SCOPED_TRACE(name);
    KnowledgeFilter f;
    // Both limits are met at once, 100 entries of 128 bytes each, and the list still passes.
    f.*member = entries(100, 128);
    EXPECT_EQ(validate_filter(f), std::nullopt);
    f.*member = entries(101);
    EXPECT_EQ(validate_filter(f), std::string(name) + ": more than 100 entries");
    // The good first entry shows that the check goes on past the start of the list.
    f.*member = {"ok", ""};
    EXPECT_EQ(validate_filter(f), std::string(name) + ": entry not 1 to 128 bytes");
    f.*member = {std::string(129, 'x')};
    EXPECT_EQ(validate_filter(f), std::string(name) + ": entry not 1 to 128 bytes");
    // A later list's fault is reported only after this one passes.
    if (i + 1 < std::size(lists)) {
      // The current list still holds its 129-byte entry, so now two lists are bad and the earlier
      // name must be reported. The bound is needed because `tags` has no list after it.
      f.*(lists[i + 1].first) = {""};
      EXPECT_EQ(validate_filter(f), std::string(name) + ": entry not 1 to 128 bytes");
    }
  }
}

TEST(PlainId, Rules) {
  EXPECT_TRUE(is_plain_id("view-0123456789abcdef0123456789abcdef"));
  EXPECT_TRUE(is_plain_id(std::string(128, 'Z')));
  EXPECT_FALSE(is_plain_id(std::string(129, 'Z')));
  EXPECT_FALSE(is_plain_id(""));
  EXPECT_FALSE(is_plain_id("a/b"));
  // The length is given because a string built from the literal alone would end at the NUL and
  // become `a`, which is a plain id.
  EXPECT_FALSE(is_plain_id(std::string("a\0b", 3)));
  EXPECT_FALSE(is_plain_id("\xEF\xBC\xA1"));  // a full-width letter
}

}  // namespace
}  // namespace quendrile::knowledge
