/*
 * Checks JSON writing and reading against exact texts and values: member order, number kinds and
 * the input each direction refuses. Each test builds its own input and shares no state.
 */
#include "interface/src/native/value_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quendrile::native {
namespace {

using channel::Value;

TEST(ValueJson, RequestsKeepTheirMemberOrderAndNumbersTheirKind) {
  // The outer members must come out as listed, while the nested note is given as z, a and comes
  // out as a, z. The ratio must keep its ".0", or it would read back as an integer.
  const StoreRequest request{{"op", "history_add"},
                             {"account", nullptr},
                             {"text", "안녕 \"quoted\"\n"},
                             {"now", 1700000000},
                             {"ratio", 1.0},
                             {"flags", Value::list({true, false})},
                             {"note", Value::map({{"z", 1}, {"a", "x"}})}};
  EXPECT_EQ(toJsonText(request),
            R"({"op":"history_add","account":null,"text":"안녕 \"quoted\"\n","now":1700000000,)"
            R"("ratio":1.0,"flags":[true,false],"note":{"a":"x","z":1}})");
}

TEST(ValueJson, SettingAMemberAgainReplacesItInPlace) {
  StoreRequest request{{"op", "x"}, {"a", 1}};
  // op keeps its first place when set again; b is new and goes to the end.
  request.set("op", "y").set("b", 2);
  EXPECT_EQ(toJsonText(request), R"({"op":"y","a":1,"b":2})");
  // fromMap must move op to the front, ahead of a and b, which follow in key order.
  EXPECT_EQ(
      toJsonText(StoreRequest::fromMap(Value::map({{"b", 1}, {"op", "k"}, {"a", 2}}).asMap())),
      R"({"op":"k","a":2,"b":1})");
}

TEST(ValueJson, ValuesWithoutAJsonFormAreRefused) {
  // The byte 0xff never occurs in UTF-8. Placed inside a list, it shows that one bad element fails
  // the whole value.
  const Value refused[] = {
      Value(std::numeric_limits<double>::quiet_NaN()),
      Value(std::numeric_limits<double>::infinity()),
      Value::list({Value(std::string("\xff"))}),
  };
  for (const Value& value : refused) {
    EXPECT_THROW(toJsonText(value), JsonValueError) << channel::describe(value);
  }
}

TEST(ValueJson, ReadingKeepsIntegersAndDoublesApart) {
  struct Case {
    const char* text;
    Value expected;
  };
  // The two long numbers lie on either side of the signed 64-bit limit, so the second is expected
  // as a double. For a repeated key the last value wins.
  const Case cases[] = {
      {"1", Value(1)},
      {"1.0", Value(1.0)},
      {"-5", Value(-5)},
      {"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
      {"18446744073709551615", Value(18446744073709551615.0)},
      {R"({"b":[null,true],"a":"한"})",
       Value::map({{"a", "한"}, {"b", Value::list({nullptr, true})}})},
      {R"({"k":1,"k":2})", Value::map({{"k", 2}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromJsonText(c.text), c.expected) << c.text;
  }
}

TEST(ValueJson, TextsThatAreNoSingleJsonValueAreRefused) {
  // In order: no value, an unclosed object, two values, a trailing comma, invalid UTF-8 and a
  // cut-off literal.
  for (const char* text : {"", "{", "{} {}", "[1,]", "\"\xff\"", "nul"}) {
    EXPECT_THROW(fromJsonText(text), JsonValueError) << text;
  }
}

}  // namespace
}  // namespace quendrile::native
