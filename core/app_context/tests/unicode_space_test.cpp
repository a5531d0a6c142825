#include "core/app_context/unicode_space.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile {
namespace {

TEST(TrimWhiteSpace, TrimsUnicodeSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"a", "a"},
      {" \t\r\na b\n", "a b"},
      {"\u00a0x\u00a0", "x"},          // no-break space
      {"\u3000x\u3000", "x"},          // ideographic space
      {"\u2028x\u0085", "x"},          // line separator, next line
      {"\u200bx", "\u200bx"},          // zero-width space is not White_Space
      {"\xff x \xff", "\xff x \xff"},  // invalid bytes stop the trim
      {" \xe3\x80", "\xe3\x80"},       // truncated sequence at the end
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(IsBlank, EmptyAndSpaceOnly) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\u3000"));
  EXPECT_FALSE(is_blank(" . "));
}

}  // namespace
}  // namespace quendrile
