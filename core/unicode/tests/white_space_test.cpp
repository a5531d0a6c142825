#include "core/unicode/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::unicode {
namespace {

struct TrimCase {
  std::string input;
  std::string trimmed;
};

TEST(TrimWhiteSpace, TrimsWhiteSpaceCharactersOnly) {
  const TrimCase cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\na b\n", "a b"},
      {"\u0085\u00A0x\u3000\u202F", "x"},
      {"\u2028\u2029a\u3000b\u205F", "a\u3000b"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // ZERO WIDTH SPACE is not White_Space
      {"\u180Ex", "\u180Ex"},              // nor is the Mongolian vowel separator
      {"\xFF x \xFF", "\xFF x \xFF"},      // ill-formed bytes stop the trim
      {" \xE3\x80", "\xE3\x80"},           // a sequence cut at the end
      {"\xE2\x82 ", "\xE2\x82"},
      {"\xC3\xA9\xA0 ", "\xC3\xA9\xA0"},  // A0 after a complete sequence is not U+00A0
      {"\xF0\xE3\x80\x80", "\xF0"},       // U+3000 after a stray lead byte
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.trimmed) << c.input;
    EXPECT_EQ(is_blank(c.input), c.trimmed.empty()) << c.input;
  }
}

TEST(TrimWhiteSpace, GivesAViewIntoTheArgument) {
  const std::string text = "  word ";
  const std::string_view trimmed = trim_white_space(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(trimmed.size(), 4u);
}

}  // namespace
}  // namespace quendrile::unicode
