#include "core/unicode/lower_case.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::unicode {
namespace {

struct LowerCase {
  std::string input;
  std::string lowered;
};

// Well-formed text: both mappings give the same full, root-locale result.
TEST(LowerCase, FullRootLocaleMapping) {
  const LowerCase cases[] = {
      {"", ""},
      {"ABC xyz 123!", "abc xyz 123!"},
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2"},  // ΣΑΣ -> σας (final sigma)
      {"\u039F\u0394\u039F\u03A3 A", "\u03BF\u03B4\u03BF\u03C2 a"},  // ΟΔΟΣ A -> οδος a
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},      // ΟΔΟΣ -> οδος
      {"\u0130", "i\u0307"},  // İ: full mapping, not the Turkish locale
      {"I", "i"},             // nor dotless ı for I
      {"ABC d\u00E9F", "abc d\u00E9f"},
      {"\u1E9E", "\u00DF"},                          // capital sharp s
      {"\u0546\u0548\u0552", "\u0576\u0578\u0582"},  // Armenian
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},      // Deseret, outside the BMP
      {"\u4E2D\u6587", "\u4E2D\u6587"},
  };
  for (const LowerCase& c : cases) {
    EXPECT_EQ(lower_case(c.input), c.lowered) << c.input;
    EXPECT_EQ(lower_case_keeping_ill_formed(c.input), c.lowered) << c.input;
  }
}

TEST(LowerCase, ReplacesIllFormedSequences) {
  const LowerCase cases[] = {
      {"A\xFF"
       "B",
       "a\uFFFD"
       "b"},
      {"\xE2\x82"
       "A\u00C9",
       "\uFFFD"
       "a\u00E9"},  // a cut sequence is one U+FFFD
      {"\xED\xA0\x80\u00C9", "\uFFFD\uFFFD\uFFFD\u00E9"},
      {"\u00C9\xC3", "\u00E9\uFFFD"},
  };
  for (const LowerCase& c : cases) EXPECT_EQ(lower_case(c.input), c.lowered) << c.input;
}

TEST(LowerCase, KeepingIllFormedCopiesTheBytes) {
  const LowerCase cases[] = {
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},
      {"\xE2\x82"
       "A\u00C9",
       "\xE2\x82"
       "a\u00E9"},
      {"\xED\xA0\x80\u00C9", "\xED\xA0\x80\u00E9"},
      {"\u00C9\xC3", "\u00E9\xC3"},
  };
  for (const LowerCase& c : cases) {
    EXPECT_EQ(lower_case_keeping_ill_formed(c.input), c.lowered) << c.input;
  }
}

}  // namespace
}  // namespace quendrile::unicode
