/*
 * Checks the word diff in layers, from splitting text into tokens and keys, through aligning key
 * lists, to the parts and correction pairs a caller sees. Most tests walk a table of inputs and
 * expected results with EXPECT checks, so one wrong row does not hide the rows after it. Alignment
 * is also run on random lists and measured against a separately written longest-common-subsequence
 * count. The last tests pin the size limits from both sides. The tests share no state and can run
 * in any order.
 */
#include "core/diff/word_diff.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace quendrile::diff {

// Readable failure output.
void PrintTo(const Token& t, std::ostream* os) {
  *os << "('" << t.lead << "', '" << t.text << "')";
}
// gtest finds these overloads by argument-dependent lookup, so they must stay in the namespace of
// the printed types; inside the unnamed namespace below they would not be found.
void PrintTo(const Part& p, std::ostream* os) { *os << names::of(p.kind) << " '" << p.text << "'"; }
void PrintTo(const CorrectionPair& p, std::ostream* os) {
  *os << "('" << p.heard << "', '" << p.corrected << "')";
}

namespace {

using Tokens = std::vector<Token>;

TEST(Tokenize, SplitsAtWhiteSpaceAndIdeographs) {
  struct Case {
    const char* text;
    Tokens tokenized;
    Tokens words;
  };
  // White space goes into the lead of the token after it, so trailing white space belongs to no
  // token and text made only of white space gives none. An empty lead records that two tokens
  // touched: "a 今b" gives three tokens, the last with lead "", while the word split keeps "今b"
  // whole.
  const Case cases[] = {
      {"a  b.", {{"", "a"}, {"  ", "b."}}, {{"", "a"}, {"  ", "b."}}},
      {"今日 ok", {{"", "今"}, {"", "日"}, {" ", "ok"}}, {{"", "今日"}, {" ", "ok"}}},
      {"これはテスト",
       {{"", "こ"}, {"", "れ"}, {"", "は"}, {"", "テ"}, {"", "ス"}, {"", "ト"}},
       {{"", "これはテスト"}}},
      {"ab今", {{"", "ab"}, {"", "今"}}, {{"", "ab今"}}},
      {"a 今b", {{"", "a"}, {" ", "今"}, {"", "b"}}, {{"", "a"}, {" ", "今b"}}},
      {"  lead and trail  ",
       {{"  ", "lead"}, {" ", "and"}, {" ", "trail"}},
       {{"  ", "lead"}, {" ", "and"}, {" ", "trail"}}},
      {"x\u3000\ny", {{"", "x"}, {"\u3000\n", "y"}}, {{"", "x"}, {"\u3000\n", "y"}}},
      {"half ｶﾅ", {{"", "half"}, {" ", "ｶ"}, {"", "ﾅ"}}, {{"", "half"}, {" ", "ｶﾅ"}}},
      {"", {}, {}},
      {"   ", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokenize(c.text), c.tokenized) << c.text;
    EXPECT_EQ(tokenize_words(c.text), c.words) << c.text;
  }
}

TEST(Keys, CoreExactAndLoose) {
  struct Case {
    const char* text;
    const char* core;
    const char* exact;
    const char* loose;
  };
  // Only the outer punctuation goes, so "3.14!" keeps its inner point. "..." has an empty core,
  // and both keys then fall back to the text itself, which keeps punctuation-only tokens
  // comparable.
  const Case cases[] = {
      {"\"Teh,\"", "Teh", "Teh", "teh"},
      {"...", "", "...", "..."},
      {"¿Qué?", "Qué", "Qué", "qué"},
      {"3.14!", "3.14", "3.14", "3.14"},
      {"(ΟΔΟΣ)", "ΟΔΟΣ", "ΟΔΟΣ", "οδος"},
      {"日本。", "日本", "日本", "日本"},
      {"²", "²", "²", "²"},  // Numeric without being a decimal digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core_of(c.text), c.core) << c.text;
    EXPECT_EQ(exact_key(c.text), c.exact) << c.text;
    EXPECT_EQ(loose_key(c.text), c.loose) << c.text;
  }
}

using K = AlignStep::Kind;
using Steps = std::vector<AlignStep>;
using Keys = std::vector<std::string>;

TEST(Align, Table) {
  struct Case {
    const char* name;
    Keys a;
    Keys b;
    Steps expected;
  };
  // Steps are compared with every member, so the index a step does not use must stay 0, as in the
  // remove {1, 0} and the insert {0, 1}. In the {"a", "a"} against {"a"} row the common prefix
  // already takes the only "a" of b, so a common suffix must not count it again.
  const Case cases[] = {
      {"empty", {}, {}, {}},
      {"equal", {"x", "y"}, {"x", "y"}, {{K::keep, 0, 0}, {K::keep, 1, 1}}},
      {"replace in middle",
       {"x", "y", "z"},
       {"x", "q", "z"},
       {{K::keep, 0, 0}, {K::remove, 1, 0}, {K::insert, 0, 1}, {K::keep, 2, 2}}},
      {"all different: removals first",
       {"a", "b"},
       {"c", "d"},
       {{K::remove, 0, 0}, {K::remove, 1, 0}, {K::insert, 0, 0}, {K::insert, 0, 1}}},
      {"insert before keep",
       {"x", "a"},
       {"b", "x"},
       {{K::insert, 0, 0}, {K::keep, 0, 1}, {K::remove, 1, 0}}},
      {"only additions",
       {"a"},
       {"a", "b", "a"},
       {{K::keep, 0, 0}, {K::insert, 0, 1}, {K::insert, 0, 2}}},
      {"suffix within what follows prefix",
       {"a", "a"},
       {"a"},
       {{K::keep, 0, 0}, {K::remove, 1, 0}}},
      {"byte comparison", {"é"}, {"e\u0301"}, {{K::remove, 0, 0}, {K::insert, 0, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(align(c.a, c.b), c.expected) << c.name;
  }
}

// Reference answer for the random test: t[i][j] is the longest common subsequence of a from i on
// and b from j on. The extra row and column stay 0 and stand for an exhausted list.
std::size_t lcs_length(const Keys& a, const Keys& b) {
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Both loops run backwards because a cell reads row i + 1 and column j + 1. Testing before the
  // decrement lets the unsigned index reach 0 and skips an empty list.
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  return t[0][0];
}

// Random small lists: the steps cover both lists in order, keeps pair equal keys, the
// number of keeps is the longest common subsequence, and no removal follows an insertion
// before the next keep.
TEST(Align, PropertiesOnRandomLists) {
  // The fixed seed gives the same lists on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 500; ++round) {
    // Lengths run from 0 to 8 over three letters, so empty lists and repeated keys both turn up
    // often.
    Keys a(random() % 9), b(random() % 9);
    for (auto& k : a) k = std::string(1, static_cast<char>('a' + random() % 3));
    for (auto& k : b) k = std::string(1, static_cast<char>('a' + random() % 3));
    const Steps steps = align(a, b);
    std::size_t next_i = 0, next_j = 0, keeps = 0;
    // True once an insertion has been seen since the last keep.
    bool inserting = false;
    for (const AlignStep& s : steps) {
      switch (s.kind) {
        case K::keep:
          ASSERT_EQ(s.i, next_i++);
          ASSERT_EQ(s.j, next_j++);
          ASSERT_EQ(a[s.i], b[s.j]);
          ++keeps;
          inserting = false;
          break;
        case K::remove:
          ASSERT_EQ(s.i, next_i++);
          ASSERT_FALSE(inserting);
          break;
        case K::insert:
          ASSERT_EQ(s.j, next_j++);
          inserting = true;
          break;
      }
    }
    // The checks in the loop prove order but would not notice steps missing at the end; these
    // totals do.
    EXPECT_EQ(next_i, a.size());
    EXPECT_EQ(next_j, b.size());
    // A valid script may still keep too few keys; only this comparison shows that the alignment is
    // the longest.
    EXPECT_EQ(keeps, lcs_length(a, b));
  }
}

// Builds first, w1 to w(count - 2), last. Writing the bound as k + 1 < count avoids unsigned
// wrap-around for small counts; a count below 2 still gives two words.
std::string words(std::size_t count, std::string_view first, std::string_view last) {
  std::string out(first);
  for (std::size_t k = 1; k + 1 < count; ++k) out += " w" + std::to_string(k);
  out += " ";
  out += last;
  return out;
}

TEST(Align, LargeChangedMiddleIsNotAligned) {
  const std::string raw = words(2001, "first", "last");
  const std::string cleaned = words(2001, "First!", "Last?");  // loose keys equal: no change
  // Equal loose keys leave no changed middle, so the size bound does not matter here.
  EXPECT_TRUE(removed_parts(raw, cleaned).empty());
  const std::string changed = words(2001, "begin", "end");
  using P = Part::Kind;
  // Changing both end words leaves no common prefix or suffix to shorten the work: 2001 * 2001 =
  // 4,004,001 cells, above kMaxAlignCells, while 1999 * 1999 = 3,996,001 stays below it.
  const std::vector<Part> expected{{raw, P::cut}, {changed, P::add}};
  EXPECT_EQ(removed_parts(raw, changed), expected);
  // Just below the bound the middle is aligned and the equal words are kept.
  const std::vector<Part> aligned =
      removed_parts(words(1999, "first", "last"), words(1999, "begin", "end"));
  // The five parts are cut "first", add "begin", the unchanged middle, cut "last" and add "end".
  ASSERT_EQ(aligned.size(), 5u);
  EXPECT_EQ(aligned[2].kind, P::same);
}

TEST(RemovedParts, Table) {
  using P = Part::Kind;
  struct Case {
    const char* raw;
    const char* cleaned;
    std::vector<Part> expected;
  };
  // Kept and added parts joined together give the cleaned text exactly, so "um, so" keeps "So". A
  // cut at the start carries the space after it ("um "), a later one a single space before it,
  // even where the raw text has three.
  const Case cases[] = {
      {"", "", {}},
      {"same text", "same text", {}},
      {"hello world", "Hello world.", {}},
      {"a b", "a x b", {}},  // nothing removed
      {"um so we start", "so we start", {{"um ", P::cut}, {"so we start", P::same}}},
      {"teh cat", "the cat", {{"teh ", P::cut}, {"the", P::add}, {" cat", P::same}}},
      {"so   um we", "so we", {{"so", P::same}, {" um", P::cut}, {" we", P::same}}},
      {"so um uh we", "so we", {{"so", P::same}, {" um uh", P::cut}, {" we", P::same}}},
      {"we start um", "we start", {{"we start", P::same}, {" um", P::cut}}},
      {"um, so", "So", {{"um, ", P::cut}, {"So", P::same}}},
      {"えーと今日", "今日", {{"えーと", P::cut}, {"今日", P::same}}},
      {"like I like it", "I like it", {{"like ", P::cut}, {"I like it", P::same}}},
      {"well teh end",
       "well the end",
       {{"well", P::same}, {" teh", P::cut}, {" the", P::add}, {" end", P::same}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(removed_parts(c.raw, c.cleaned), c.expected) << c.raw << " -> " << c.cleaned;
  }
  EXPECT_EQ(names::of(P::same), "same");
  EXPECT_EQ(names::of(P::cut), "cut");
  EXPECT_EQ(names::of(P::add), "add");
}

TEST(CorrectionPairs, Table) {
  using Pairs = std::vector<CorrectionPair>;
  struct Case {
    const char* before;
    const char* after;
    Pairs expected;
  };
  const std::string long_word(61, 'x');
  const std::string limit_word(60, 'x');
  // Adjacent changed words form one pair, and seven words exceed kMaxPairWords where six pass. A
  // lone changed ideograph takes a kept neighbour for context: the next one (都に), or the previous
  // one at the end of the text (は晴), or none when it stands alone (猫).
  const Case cases[] = {
      {"", "", {}},
      {"same", "same", {}},
      {"I saw Teh cafe", "I saw the cafe", {{"Teh", "the"}}},
      {"one two three four five six seven", "1 2 3 4 5 6 7", {}},
      {"one two three four five six",
       "1 2 3 4 5 6",
       {{"one two three four five six", "1 2 3 4 5 6"}}},
      {"Hello, world", "Hello world", {}},
      {"hello there", "Hello there", {{"hello", "Hello"}}},
      {"\"Teh,\" he said", "\"The,\" he said", {{"Teh", "The"}}},
      {"go to new york city now", "go to New York City now", {{"new york city", "New York City"}}},
      {"東京都に行く", "東京府に行く", {{"都に", "府に"}}},
      {"今日は晴", "今日は雨", {{"は晴", "は雨"}}},
      {"猫", "犬", {{"猫", "犬"}}},
      {"東京タワー", "東京スカイツリー", {{"タワ", "スカイツリ"}}},  // shared final ー
      {"teh x teh", "the x the", {{"teh", "the"}}},
      {"a b", "a", {}},        // removal only
      {"a", "a b", {}},        // addition only
      {"x ...", "x !!!", {}},  // cores empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(correction_pairs(c.before, c.after), c.expected) << c.before << " -> " << c.after;
  }
  // 61 characters are one over kMaxPairCharacters and drop the pair; exactly 60 are still
  // accepted.
  EXPECT_TRUE(correction_pairs("a " + long_word + " b", "a y b").empty());
  EXPECT_EQ(correction_pairs("a " + limit_word + " b", "a y b"), (Pairs{{limit_word, "y"}}));
}

TEST(CorrectionPairs, KeepsTheFirstFiveDistinctPairs) {
  // The unchanged k between changes keeps them from merging into one long pair. The second a1 to
  // a2 is a duplicate and uses no place, so e1 is still the fifth pair, and f1 and g1 are left
  // out.
  const auto pairs = correction_pairs("a1 k b1 k c1 k a1 k d1 k e1 k f1 k g1",
                                      "a2 k b2 k c2 k a2 k d2 k e2 k f2 k g2");
  const std::vector<CorrectionPair> expected{
      {"a1", "a2"}, {"b1", "b2"}, {"c1", "c2"}, {"d1", "d2"}, {"e1", "e2"}};
  EXPECT_EQ(pairs, expected);
}

}  // namespace
}  // namespace quendrile::diff
