#include "core/note/blank.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::note {
namespace {

struct TrimCase {
  std::string input;
  std::string trimmed;
};

TEST(Blank, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
  const TrimCase cases[] = {
      {"", ""},
      {"   ", ""},
      {" a ", "a"},
      {"\t\n\v\f\ra\r\n", "a"},
      {"\u0085\u00A0\u1680a\u2000\u200A", "a"},
      {"\u2028\u2029\u202F\u205F\u3000a b\u3000", "a b"},
      {"a\u3000b", "a\u3000b"},            // inner white space stays
      {"\u200Ba\u200B", "\u200Ba\u200B"},  // zero-width space is not White_Space
      {"\u180Ea", "\u180Ea"},              // nor is the Mongolian vowel separator
      {"\xFF ", "\xFF"},                   // invalid bytes are ordinary characters
      {" \xC2", "\xC2"},                   // a cut sequence at the end is not space
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.trimmed) << c.input;
    EXPECT_EQ(is_blank(c.input), c.trimmed.empty()) << c.input;
  }
}

TEST(Blank, Utf8Check) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain 한국어 \U0001F600"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("ab\xE3\x81"));        // cut short
  EXPECT_FALSE(is_valid_utf8("\x80"));
}

}  // namespace
}  // namespace quendrile::note
