#include "core/unicode/graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quendrile::unicode {
namespace {

TEST(GraphemeCount, CountsUserPerceivedCharacters) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"hello", 5},
      {"cafe\u0301", 4},                                  // combining accent
      {"\U0001F44D\U0001F3FD", 1},                        // skin tone modifier
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // ZWJ sequence
      {"\U0001F1F0\U0001F1F7\U0001F1EF", 2},              // a flag, then a lone indicator
      {"\u1100\u1161\u11A8\uAC00", 2},                    // jamo syllable, precomposed one
      {"a\r\nb\n\r", 5},                                  // CR LF is one, LF CR two
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(grapheme_count(text), count) << text;
}

TEST(GraphemeCount, CountsEachIllFormedByteAsOne) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"\xFF", 1},
      {"a\xC3", 2},
      {"\xED\xA0\x80", 3},  // encoded surrogate
      {"\xC0\xAF"
       "b",
       3},  // overlong
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(grapheme_count(text), count) << text;
}

}  // namespace
}  // namespace quendrile::unicode
