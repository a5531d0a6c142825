// Objects tagged by one member: tag anywhere, position numbers, the array form, and the
// variant's record read from the held members.
#include <gtest/gtest.h>

#include <string>

#include "core/json/json.h"

namespace quendrile::json {
namespace {

// Exercises read_tagged() on small documents, through a HeldReader in the first two tests and a
// TextReader in the last. scope() parses the text and picks the variant, while scope_failure()
// goes on to read variant 1's record from the held rest and turns a thrown Error into its message,
// so failures of both stages compare as plain strings. A variant is the position of its tag in the
// list given here: "device" is 0 and "account" is 1.
const TaggedOptions kScope{"kind",
                           {"device", "account"},
                           "internally tagged enum Scope",
                           /*accept_index=*/true,
                           /*accept_array=*/true};

struct Account {
  std::string account;
  static const Record<Account>& json_record() {
    static const auto r =
        Record<Account>("Account", UnknownMembers::Refuse).required("account", &Account::account);
    return r;
  }
};

// The parsed value is destroyed on return, so the Tagged handed back must own its rest.
Tagged scope(std::string_view text) {
  const Held held = parse_held(text);
  HeldReader r(held);
  return read_tagged(r, kScope);
}

std::string scope_failure(std::string_view text) {
  try {
    const Tagged t = scope(text);
    if (t.variant == 1) from_held<Account>(t.rest);
  } catch (const Error& e) {
    return e.what();
  }
  return "read";
}

TEST(Tagged, TagAnywhereAndIndexes) {
  Tagged t = scope(R"({"account":"a","kind":"account"})");
  EXPECT_EQ(t.variant, 1u);
  EXPECT_FALSE(t.from_array);
  EXPECT_EQ(from_held<Account>(t.rest).account, "a");
  EXPECT_EQ(scope(R"({"kind":0,"account":"x"})").variant, 0u);
  EXPECT_EQ(scope(R"({"kind":1,"account":"x"})").variant, 1u);
  t = scope(R"(["account","a"])");
  EXPECT_TRUE(t.from_array);
  // The tag element is gone from the rest, which leaves ["a"] to fill the record by position.
  ASSERT_EQ(t.rest.elements.size(), 1u);
  EXPECT_EQ(from_held<Account>(t.rest).account, "a");
}

TEST(Tagged, Failures) {
  EXPECT_EQ(scope_failure(R"({"kind":2})"),
            "invalid value: integer `2`, expected variant index 0 <= i < 2");
  // A negative integer is refused by type, whereas 2 above is refused by range.
  EXPECT_EQ(scope_failure(R"({"kind":-1})"),
            "invalid type: integer `-1`, expected variant identifier");
  EXPECT_EQ(scope_failure(R"({"kind":"Device"})"),
            "unknown variant `Device`, expected `device` or `account`");
  // Tags match byte for byte, so neither case nor a leading space is forgiven.
  EXPECT_EQ(scope_failure(R"({"kind":" device"})"),
            "unknown variant ` device`, expected `device` or `account`");
  EXPECT_EQ(scope_failure(R"({"account":"a"})"), "missing field `kind`");
  EXPECT_EQ(scope_failure(R"([])"), "missing field `kind`");
  EXPECT_EQ(scope_failure(R"({"kind":"device","kind":"device"})"), "duplicate field `kind`");
  EXPECT_EQ(scope_failure(R"({"kind":"account"})"), "missing field `account`");
  EXPECT_EQ(scope_failure(R"({"kind":"account","account":null})"),
            "invalid type: null, expected a string");
  EXPECT_EQ(scope_failure(R"({"kind":"account","account":"a","x":1})"),
            "unknown field `x`, expected `account`");
  // Lengths are counted after the tag is removed: this leaves 0 elements, and the next case leaves
  // 2.
  EXPECT_EQ(scope_failure(R"(["account"])"),
            "invalid length 0, expected struct Account with 1 element");
  EXPECT_EQ(scope_failure(R"(["account","a","b"])"),
            "invalid length 2, expected 1 element in sequence");
  EXPECT_EQ(scope_failure("true"),
            "invalid type: boolean `true`, expected internally tagged enum Scope");
  // Variant 0 has no record read here, so the number under "account" goes unnoticed.
  EXPECT_EQ(scope_failure(R"({"kind":"device","account":5})"), "read");
}

TEST(Tagged, TextReaderWithoutIndexes) {
  const TaggedOptions ops{"op", {"a", "b"}, "internally tagged enum Op"};
  TextReader r(R"({"x":1,"op":1})");
  try {
    read_tagged(r, ops);
    ADD_FAILURE();
  } catch (const Error& e) {
    // Column 13 is the tag's value, counted from 1.
    EXPECT_STREQ(e.what(),
                 "invalid type: integer `1`, expected variant identifier at line 1 column 13");
  }
  TextReader ok(R"({"x":[1,{"y":2}],"op":"b","x":3})");
  const Tagged t = read_tagged(ok, ops);
  ok.finish();
  EXPECT_EQ(t.variant, 1u);
  // Members on both sides of the tag stay in document order.
  EXPECT_EQ(Writer().value(t.rest).take(), R"({"x":[1,{"y":2}],"x":3})");
}

}  // namespace
}  // namespace quendrile::json
