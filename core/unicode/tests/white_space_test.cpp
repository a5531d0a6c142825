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
      {"a", "a"},
      {" a ", "a"},
      {"  a b \t\n", "a b"},
      {" . ", "."},
      {" \t\u3000", ""},
      {" \u2028 ", ""},
      {"\t\n\v\f\ra\r\n", "a"},
      {"\u00A0x\u00A0", "x"},  // no-break space
      {"\u3000x\u3000", "x"},  // ideographic space
      {"\u2028x\u0085", "x"},  // line separator, next line
      {"\u00A0\u3000x\u0085\u202F", "x"},
      {"\u0085\u00A0\u1680a\u2000\u200A", "a"},
      {"\u2028\u2029\u202F\u205F\u3000a b\u3000", "a b"},
      {"a\u3000b", "a\u3000b"},  // inner white space stays
      {"\u200Bx", "\u200Bx"},
      {"\u180Ea", "\u180Ea"},
      {"\xFF ", "\xFF"},
      {" \xFF ", "\xFF"},
      {" \xC2", "\xC2"},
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
