// Value trees and the held form: number classes, duplicates, key order and equality.
#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quendrile::json {
namespace {

// Pins down how the sorted tree, the ordered tree and the held form treat the same JSON text.
// Parsed text is written back or compared with equal(), so a lost member, a changed order or a
// changed number class shows up. The trees drop the earlier of two equal keys, while the held form
// keeps both until to_tree() converts it.
TEST(Trees, SortedKeysAndLaterDuplicateWins) {
  const Tree t = parse_tree(R"({"b":1,"a":{"y":true,"x":null},"b":2})");
  EXPECT_EQ(write_compact(t), R"({"a":{"x":null,"y":true},"b":2})");
  const OrderedTree o = parse_ordered_tree(R"({"b":1,"a":2,"b":3})");
  // The repeated key keeps its first position but takes the later value, 3.
  EXPECT_EQ(write_compact(o), R"({"b":3,"a":2})");
  EXPECT_EQ(write_sorted(o), R"({"a":2,"b":3})");
}

TEST(Trees, NumberClassesAreKept) {
  // Integers have no negative zero, so -0 must become floating to keep its sign.
  // 18446744073709551615 is 2^64-1, the last unsigned value; one more falls back to floating and
  // loses digits.
  const Tree t = parse_tree(R"([1,-1,1.0,-0,1e3,18446744073709551615,18446744073709551616])");
  EXPECT_TRUE(t[0].is_number_unsigned());
  EXPECT_TRUE(t[1].is_number_integer() && !t[1].is_number_unsigned());
  EXPECT_TRUE(t[2].is_number_float());
  EXPECT_TRUE(t[3].is_number_float());
  EXPECT_TRUE(t[4].is_number_float());
  EXPECT_TRUE(t[5].is_number_unsigned());
  EXPECT_TRUE(t[6].is_number_float());
  EXPECT_EQ(write_compact(t), "[1,-1,1.0,-0.0,1000.0,18446744073709551615,1.8446744073709552e19]");
}

TEST(Trees, EqualityKeepsIntegerAndFloatApart) {
  EXPECT_FALSE(equal(parse_tree("1"), parse_tree("1.0")));
  EXPECT_TRUE(nlohmann::json(1) == nlohmann::json(1.0));  // why equal() exists
  EXPECT_TRUE(equal(parse_tree("1"), Tree(1)));           // integer classes compare by value
  EXPECT_TRUE(
      equal(parse_tree(R"({"a":[1,"x"],"b":null})"), parse_tree(R"({"b":null,"a":[1,"x"]})")));
  EXPECT_FALSE(equal(parse_tree(R"({"a":[1]})"), parse_tree(R"({"a":[1.0]})")));
  EXPECT_FALSE(equal(parse_tree(R"({"a":1})"), parse_tree(R"({"a":1,"b":1})")));
  // Both have the same 64 bits, so a comparison that merely cast one to the other's type would
  // wrongly match.
  EXPECT_FALSE(equal(parse_tree("-1"), parse_tree("18446744073709551615")));
  EXPECT_TRUE(
      equal(parse_ordered_tree(R"({"a":1,"b":2})"), parse_ordered_tree(R"({"b":2,"a":1})")));
  EXPECT_FALSE(equal(parse_held(R"({"a":1,"a":1})"), parse_held(R"({"a":1})")));
  EXPECT_TRUE(equal(parse_held(R"({"a":[1,2.5]})"), parse_held(R"( {"a" : [1, 2.5]} )")));
}

TEST(Held, KeepsDocumentOrderAndDuplicates) {
  const Held h = parse_held(R"({"z":1,"a":2,"z":3})");
  ASSERT_EQ(h.members.size(), 3u);
  EXPECT_EQ(h.members[0].key, "z");
  EXPECT_EQ(h.members[2].value.unsigned_value, 3u);
  EXPECT_EQ(h.count("z"), 2u);
  EXPECT_EQ(h.find("z")->unsigned_value, 1u);
  EXPECT_EQ(h.find("q"), nullptr);
  EXPECT_EQ(write_compact(to_tree(h)), R"({"a":2,"z":3})");
  // Writing the held value directly keeps both "z" members, unlike the tree above.
  EXPECT_EQ(Writer().value(h).take(), R"({"z":1,"a":2,"z":3})");
  EXPECT_TRUE(equal(to_held(to_tree(h)), parse_held(R"({"a":2,"z":3})")));
}

}  // namespace
}  // namespace quendrile::json
