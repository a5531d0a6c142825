/*
 * Pins down how recognised segments become one text and how vocabulary terms become a prompt. The
 * joining tests are tables of segments and expected strings, covering first the pauses between
 * segments and then, byte by byte, what is trimmed at the ends.
 */
#include "Quendrile/dictation/engines/transcript_assembly.h"

#include <gtest/gtest.h>

namespace quendrile::dictation {
namespace {

// Segment texts keep their own leading space, also after a blank line.
TEST(JoinSegments, BlankLineOnlyAtLongPauses) {
  struct Case {
    const char* name;
    std::vector<TimedSegment> segments;
    std::string expected;
  };
  // Times are in hundredths of a second, and a gap runs from one segment's end to the next one's
  // start. 260 - 100 = 160 already gives the blank line, while 360 - 210 = 150 does not. In the
  // case with an empty segment the gap is 270 - 100 = 170; counted from the empty one's end at 400
  // it would be negative, which joins without a break as the overlapping case shows.
  const Case cases[] = {
      {"gap of 1.9 s",
       {{0, 210, " Hello there."}, {400, 500, " Next thought."}},
       "Hello there.\n\n Next thought."},
      {"gap of 1.5 s",
       {{0, 210, " Hello there."}, {360, 500, " Same thought."}},
       "Hello there. Same thought."},
      {"gap of exactly 1.6 s", {{0, 100, " a"}, {260, 300, " b"}}, "a\n\n b"},
      {"gap measured from the last kept segment",
       {{0, 100, " a"}, {150, 400, ""}, {270, 300, " b"}},
       "a\n\n b"},
      {"empty segments skipped", {{0, 100, ""}, {100, 200, " only"}, {900, 950, ""}}, "only"},
      {"no segments", {}, ""},
      {"white space trimmed, inner kept",
       {{0, 100, " \n first  "}, {120, 200, " second\u3000"}},
       "first   second"},
      {"only white space", {{0, 100, "  \n"}}, ""},
      {"overlapping times", {{0, 500, " a"}, {300, 600, " b"}}, "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinSegments(c.segments), c.expected) << c.name;
}

// Only well-formed White_Space is trimmed: overlong forms of a space, encoded surrogates and
// cut sequences are ill-formed bytes and stay, as every other trim of the code base keeps them.
TEST(JoinSegments, TrimsOnlyWellFormedWhiteSpace) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // A lenient decoder would read C0 A0 and E0 80 A0 as U+0020 and F0 83 80 80 as U+3000, and trim
  // them. E3 80 is U+3000 without its last byte. Bytes that stay also shield the ordinary space on
  // their inner side.
  const Case cases[] = {
      {"two-byte overlong space", " a \xC0\xA0", "a \xC0\xA0"},
      {"three-byte overlong space", "\xE0\x80\xA0 a ", "\xE0\x80\xA0 a"},
      {"four-byte overlong ideographic space", " a\xF0\x83\x80\x80", "a\xF0\x83\x80\x80"},
      {"encoded surrogate", "\xED\xA0\x80 a\u3000", "\xED\xA0\x80 a"},
      {"cut sequence", "\u2028a \xE3\x80", "a \xE3\x80"},
      {"every White_Space character",
       "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000a"
       "\u3000",
       "a"},
      {"not White_Space", "\u200Ba\u180E", "\u200Ba\u180E"},
  };
  for (const auto& c : cases) {
    // A single segment, so no joining or pause rule can affect the result.
    EXPECT_EQ(joinSegments({{0, 100, c.text}}), c.expected) << c.name;
  }
}

TEST(InitialPrompt, JoinsTermsInOrder) {
  EXPECT_EQ(initialPrompt({"Quendrile", "Kubernetes"}), "Quendrile, Kubernetes");
  EXPECT_EQ(initialPrompt({"one"}), "one");
  // No terms means no prompt at all, which is distinct from an empty string.
  EXPECT_EQ(initialPrompt({}), std::nullopt);
}

}  // namespace
}  // namespace quendrile::dictation
