#include "core/unicode/upper_case.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::unicode {
namespace {

struct CaseCase {
  std::string input;
  std::string upper;
  std::string title;
};

TEST(UpperAndTitleCase, FullRootLocaleMappings) {
  const CaseCase cases[] = {
      {"", "", ""},
      {"shift", "SHIFT", "Shift"},
      {"sHIFT", "SHIFT", "Shift"},
      {"f12", "F12", "F12"},
      {"\u00DFtra\u00DFe", "SSTRASSE", "SStra\u00DFe"},     // ß: two capitals
      {"istanbul", "ISTANBUL", "Istanbul"},                 // never the Turkish İ
      {"\u00E9T\u00C9", "\u00C9T\u00C9", "\u00C9t\u00E9"},  // éTÉ
      {"\u01C6ungla", "\u01C4UNGLA", "\u01C4ungla"},        // ǆ: upper, not title, form
      {"\u1F00\u0345", "\u1F08\u0399", "\u1F08\u0345"},     // ἀ with ypogegrammeni
      {"\xF0\x90\x90\xA8x", "\xF0\x90\x90\x80X", "\xF0\x90\x90\x80x"},  // Deseret
  };
  for (const CaseCase& c : cases) {
    EXPECT_EQ(upper_case(c.input), c.upper) << c.input;
    EXPECT_EQ(title_case(c.input), c.title) << c.input;
  }
}

TEST(UpperAndTitleCase, ReplaceIllFormedSequences) {
  EXPECT_EQ(upper_case("a\xFF"
                       "b"),
            "A\uFFFD"
            "B");
  // A cut sequence at the start is one character, replaced, and the rest is lower-cased.
  EXPECT_EQ(title_case("\xE2\x82"
                       "AB"),
            "\uFFFD"
            "ab");
  EXPECT_EQ(title_case("\xED\xA0\x80X"), "\uFFFD\uFFFD\uFFFDx");
}

}  // namespace
}  // namespace quendrile::unicode
