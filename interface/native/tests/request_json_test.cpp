/*
 * Pins the exact JSON text written for store requests: member order, the kind of each number,
 * replacement of a repeated member, and the refusal of values JSON cannot hold.
 */
#include "interface/native/request_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace quendrile::native {
namespace {

using channel::Value;

TEST(RequestJson, RequestsKeepTheirMemberOrderAndNumbersTheirKind) {
  const StoreRequest request{{"op", "history_add"},
                             {"account", nullptr},
                             {"text", "안녕 \"quoted\"\n"},
                             {"now", 1700000000},
                             {"ratio", 1.0},
                             {"flags", Value::list({true, false})},
                             {"note", Value::map({{"z", 1}, {"a", "x"}})}};
  // The request keeps its order as given, but the nested map comes out sorted by key, a before z.
  // The 1.0 must not shrink to 1.
  EXPECT_EQ(toJsonText(request),
            R"({"op":"history_add","account":null,"text":"안녕 \"quoted\"\n","now":1700000000,)"
            R"("ratio":1.0,"flags":[true,false],"note":{"a":"x","z":1}})");
}

TEST(RequestJson, SettingAMemberAgainReplacesItInPlace) {
  StoreRequest request{{"op", "x"}, {"a", 1}};
  request.set("op", "y").set("b", 2);
  EXPECT_EQ(toJsonText(request), R"({"op":"y","a":1,"b":2})");
  // A map has no order of its own to keep, so op is moved to the front and the other members
  // follow by key.
  EXPECT_EQ(
      toJsonText(StoreRequest::fromMap(Value::map({{"b", 1}, {"op", "k"}, {"a", 2}}).asMap())),
      R"({"op":"k","a":2,"b":1})");
}

TEST(RequestJson, ValuesWithoutAJsonFormAreRefused) {
  const Value refused[] = {
      Value(std::numeric_limits<double>::quiet_NaN()),
      Value(std::numeric_limits<double>::infinity()),
      Value::list({Value(std::string("\xff"))}),
  };
  for (const Value& value : refused) {
    EXPECT_THROW(toJsonText(value), JsonWriteError) << channel::describe(value);
  }
}

}  // namespace
}  // namespace quendrile::native
