/*
 * Checks the UTF-8 reader forwards, backwards and from an offset, along with the scalar count, the
 * validity checks and the encoder. Several tests compare two functions with each other, so the
 * backward walk, the inline length check and the encoder all have to agree with scalar_at. A
 * change to what scalar_at accepts therefore shows up in many tests. The tables cover overlong
 * forms, surrogates, cut sequences and values above U+10FFFF.
 */
#include "core/unicode/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile::unicode {
namespace {

// Expected result of reading at offset 0. Both ill-formed modes share the value and the
// well_formed flag, and only the length has a column for each.
struct ReadCase {
  std::string text;
  char32_t value;
  std::size_t each_byte_length;
  std::size_t maximal_subpart_length;
  bool well_formed;
};

TEST(ScalarAt, ReadsWellFormedAndIllFormedSequences) {
  const ReadCase cases[] = {
      {"a", U'a', 1, 1, true},
      {"\xC3\xA9", U'\u00E9', 2, 2, true},
      {"\xED\x95\x9C", U'\uD55C', 3, 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, 4, true},
      {"\xEF\xBF\xBD", U'\uFFFD', 3, 3, true},  // a real U+FFFD is well-formed
      {"\xC3", U'\uFFFD', 1, 1, false},         // cut at the end
      {"\xE2\x82"
       "a",
       U'\uFFFD', 1, 2, false},  // cut before an ASCII letter
      {"\xF0\x9F\x98", U'\uFFFD', 1, 3, false},
      {"\xC0\xAF", U'\uFFFD', 1, 1, false},          // overlong
      {"\xE0\x80\xAF", U'\uFFFD', 1, 1, false},      // overlong
      {"\xED\xA0\x80", U'\uFFFD', 1, 1, false},      // encoded surrogate
      {"\xF4\x90\x80\x80", U'\uFFFD', 1, 1, false},  // above U+10FFFF
      {"\x80", U'\uFFFD', 1, 1, false},              // stray continuation byte
      {"\xFF", U'\uFFFD', 1, 1, false},
  };
  for (const ReadCase& c : cases) {
    const Scalar each = scalar_at(c.text, 0, IllFormed::each_byte);
    EXPECT_EQ(each.value, c.value) << c.text;
    EXPECT_EQ(each.length, c.each_byte_length) << c.text;
    EXPECT_EQ(each.well_formed, c.well_formed) << c.text;
    // The modes differ only when a sequence starts correctly and is then cut: F0 9F 98 has length
    // 1 with each_byte and 3 here. For C0 AF both give 1, as C0 starts no valid sequence.
    const Scalar maximal = scalar_at(c.text, 0, IllFormed::maximal_subpart);
    EXPECT_EQ(maximal.value, c.value) << c.text;
    EXPECT_EQ(maximal.length, c.maximal_subpart_length) << c.text;
    EXPECT_EQ(maximal.well_formed, c.well_formed) << c.text;
  }
}

TEST(ScalarAt, ReadsFromAnOffsetWithoutLookingPastTheText) {
  const std::string text = "x\xC3\xA9y";
  const Scalar s = scalar_at(text, 1, IllFormed::each_byte);
  EXPECT_EQ(s.value, U'\u00E9');
  EXPECT_EQ(s.offset, 1u);
  EXPECT_EQ(s.length, 2u);
  // The same bytes cut short by the view end are ill-formed.
  const Scalar cut = scalar_at(std::string_view(text).substr(0, 2), 1, IllFormed::each_byte);
  // The view holds only "x" and C3, so the reader must not use the A9 that still follows in
  // memory.
  EXPECT_FALSE(cut.well_formed);
  EXPECT_EQ(cut.length, 1u);
}

// A walk backwards with scalar_before must meet the same scalars as a forward each_byte walk.
TEST(ScalarBefore, AgreesWithTheForwardWalk) {
  // Mixes complete sequences with stray, surplus and missing continuation bytes, where a backward
  // reader could group the bytes differently from a forward one.
  const std::string texts[] = {
      "",
      "abc",
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xF0\x9F\x98\x80",
      "a\xC3",
      "\xC3\xA9\xA9",  // an extra continuation byte
      "\xE2\x82 x\xF0\x9F\x98",
      "\x80\x80\x80\x80\x80",
      "\xF0\xE3\x80\x80",
      "\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80",
  };
  for (const std::string& text : texts) {
    std::vector<Scalar> forward;
    // The step runs after the body, so back() is the scalar just pushed, and empty text never
    // reaches it. The walk ends because a read never has length zero.
    for (std::size_t at = 0; at < text.size(); at += forward.back().length) {
      forward.push_back(scalar_at(text, at, IllFormed::each_byte));
    }
    std::vector<Scalar> backward;
    // Each step moves the end to the start of the scalar just read, and the walk is over when that
    // reaches byte 0.
    for (std::size_t end = text.size(); end > 0; end = backward.back().offset) {
      backward.push_back(scalar_before(text, end));
    }
    // ASSERT is needed here because the loop below indexes both vectors by the forward size.
    ASSERT_EQ(forward.size(), backward.size()) << text;
    EXPECT_EQ(scalar_count_each_byte(text), forward.size()) << text;
    for (std::size_t k = 0; k < forward.size(); ++k) {
      const Scalar& f = forward[k];
      // The backward walk stores the last scalar first, so the index is mirrored: with three
      // scalars, k = 0 is compared with element 2.
      const Scalar& b = backward[backward.size() - 1 - k];
      EXPECT_EQ(f.value, b.value) << text << " at " << k;
      EXPECT_EQ(f.offset, b.offset) << text << " at " << k;
      EXPECT_EQ(f.length, b.length) << text << " at " << k;
      EXPECT_EQ(f.well_formed, b.well_formed) << text << " at " << k;
    }
  }
}

TEST(ScalarBefore, IgnoresBytesAfterTheEnd) {
  // The lead byte before `end` starts a sequence that only completes after it.
  const std::string text = "a\xC3\xA9";
  // End 2 lies between C3 and A9, so the reader sees a lone lead byte and must return it as one
  // ill-formed byte at offset 1.
  const Scalar s = scalar_before(text, 2);
  EXPECT_FALSE(s.well_formed);
  EXPECT_EQ(s.offset, 1u);
  EXPECT_EQ(s.length, 1u);
}

TEST(ScalarCountEachByte, CountsScalarsAndIllFormedBytes) {
  // An ill-formed byte counts as one scalar, so "a" followed by a lone C3 gives 2, while a
  // complete four-byte sequence gives 1.
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", 3},
      {"\xF0\x9F\x98\x80", 1},
      {"a\xC3", 2},
      {"\xED\xA0\x80", 3},  // encoded surrogate: three ill-formed bytes
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(scalar_count_each_byte(text), count) << text;
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
  // U+10FFFF, encoded as F4 8F BF BF, is the highest accepted value. Raising the second byte to 90
  // goes past the limit and must be refused.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain \xED\x95\x9C \xF0\x9F\x98\x80", true},
      {"plain \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \U0001F600", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"ab\xE3\x81", false},
      {"\x80", false},
      {"\xF8\x88\x80\x80\x80", false},  // five-byte form
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

// The inline check must accept exactly the sequences the decoder reads as well-formed, at
// every boundary of the lead and continuation byte ranges.
TEST(WellFormedLength, AgreesWithScalarAt) {
  // Values on both sides of each limit for a continuation byte: 7F/80 and BF/C0 in general, 8F/90
  // for leads F0 and F4, and 9F/A0 for leads E0 and ED.
  const unsigned char tails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  // Every lead byte is combined with 11 values in three positions and four view sizes, about 1.36
  // million comparisons.
  for (unsigned lead = 0; lead <= 0xFF; ++lead) {
    for (const unsigned char b1 : tails) {
      for (const unsigned char b2 : tails) {
        for (const unsigned char b3 : tails) {
          const char bytes[] = {static_cast<char>(lead), static_cast<char>(b1),
                                static_cast<char>(b2), static_cast<char>(b3)};
          // Shorter views test the same bytes with their end cut off, so a sequence that is valid
          // at size 3 must be refused at size 2.
          for (std::size_t size = 1; size <= 4; ++size) {
            const std::string_view text(bytes, size);
            const Scalar s = scalar_at(text, 0, IllFormed::each_byte);
            // The two functions report failure differently: scalar_at still returns length 1 so
            // that a walk can advance, while well_formed_length returns 0.
            ASSERT_EQ(well_formed_length(text, 0), s.well_formed ? s.length : 0)
                << std::hex << lead << ' ' << unsigned{b1} << ' ' << unsigned{b2} << ' '
                << unsigned{b3} << " size " << size;
          }
        }
      }
    }
  }
  // From an offset, the view's end cuts a sequence.
  EXPECT_EQ(well_formed_length("a\xC3\xA9", 1), 2u);
  // The explicit size ends the view after C3, so the sequence lacks its second byte.
  EXPECT_EQ(well_formed_length(std::string_view("a\xC3\xA9", 2), 1), 0u);
}

TEST(AppendUtf8, WritesWhatScalarAtReads) {
  // Includes both sides of each change in encoded length (7F/80, 7FF/800, FFFF/10000) and the
  // scalars next to the surrogate range, U+D7FF and U+E000.
  const char32_t scalars[] = {U'\0',         U'a',          U'\u007F',    U'\u0080', U'\u07FF',
                              U'\u0800',     U'\uD7FF',     U'\uE000',    U'\uFFFD', U'\uFFFF',
                              U'\U00010000', U'\U0001F600', U'\U0010FFFF'};
  for (const char32_t c : scalars) {
    // The string starts with one byte already in it to show that the encoder appends instead of
    // overwriting. The read therefore starts at offset 1, and the expected length leaves that byte
    // out.
    std::string out = "x";
    append_utf8(out, c);
    const Scalar s = scalar_at(out, 1, IllFormed::each_byte);
    EXPECT_TRUE(s.well_formed) << static_cast<unsigned>(c);
    EXPECT_EQ(s.value, c);
    EXPECT_EQ(s.length, out.size() - 1) << static_cast<unsigned>(c);
  }
}

TEST(AppendUtf8, WritesReplacementForNonScalars) {
  // The first and last value of each surrogate half, the first value above U+10FFFF and the
  // largest 32-bit value.
  for (const char32_t c : {char32_t{0xD800}, char32_t{0xDBFF}, char32_t{0xDC00}, char32_t{0xDFFF},
                           char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out;
    append_utf8(out, c);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace quendrile::unicode
