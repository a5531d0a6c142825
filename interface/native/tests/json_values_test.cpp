// JSON text as channel values: the kinds of numbers, repeated keys, the nesting bound (deep
// texts refused without exhausting the stack) and texts that are not JSON.
#include "interface/native/json_values.h"

#include <gtest/gtest.h>

#include "interface/native/decode_errors.h"

namespace quendrile::native {
namespace {

using channel::Value;

std::string nestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string nestedMaps(std::size_t depth) {
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += "{\"a\":";
  text += "{}";
  text += std::string(depth - 1, '}');
  return text;
}

TEST(JsonValues, NumbersKeepTheirKind) {
  EXPECT_EQ(valueFromJsonText("[1,1.0,-5,1e3,9223372036854775807,9223372036854775808]"),
            Value::list({1, 1.0, -5, 1000.0, INT64_MAX, 9223372036854775808.0}));
}

TEST(JsonValues, ARepeatedKeyKeepsItsLastValue) {
  EXPECT_EQ(valueFromJsonText(R"({"a":1,"b":2,"a":3})"), Value::map({{"a", 3}, {"b", 2}}));
}

TEST(JsonValues, NestingUpToTheBoundIsRead) {
  const Value arrays = valueFromJsonText(nestedArrays(kMaxJsonDepth));
  std::size_t depth = 0;
  for (const Value* at = &arrays; at != nullptr && at->isList();
       at = at->asList().empty() ? nullptr : &at->asList().front()) {
    ++depth;
  }
  EXPECT_EQ(depth, kMaxJsonDepth);
  EXPECT_TRUE(valueFromJsonText(nestedMaps(kMaxJsonDepth)).isMap());
}

TEST(JsonValues, NestingBeyondTheBoundIsRefused) {
  for (const std::string& text :
       {nestedArrays(kMaxJsonDepth + 1), nestedMaps(kMaxJsonDepth + 1), nestedArrays(32000),
        nestedMaps(20000), "[" + nestedMaps(kMaxJsonDepth) + "]",
        // Unclosed: refused by depth before the end of the text is seen.
        std::string(1'000'000, '[')}) {
    EXPECT_THROW(valueFromJsonText(text), TypeError) << text.substr(0, 40);
  }
}

TEST(JsonValues, TextThatIsNotJsonIsRefused) {
  for (const std::string& text :
       {std::string(""), std::string("{"), std::string("{} x"), std::string("{\"a\":\"\xff\"}"),
        std::string("{\"\xc3\":1}"), std::string("[1,]"), std::string("nul")}) {
    EXPECT_THROW(valueFromJsonText(text), TypeError) << text;
  }
}

}  // namespace
}  // namespace quendrile::native
