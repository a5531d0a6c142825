/*
 * Pins the snippet rules with three tables and a check of the reason names. The trigger and body
 * tables probe each limit from both sides, along with the order in which the checks run. The
 * expansion table then covers how those checks combine with sorting and matching, comparing the
 * text, the fired id and the skipped rules of each row.
 */
#include "core/snippets/snippets.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::snippets {
namespace {

// The count is in pieces, not bytes, so a multi-byte piece lets a row separate the character limit
// from the byte size.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Length is judged after trimming: "  ab  " is six characters long but counts as two, hence
// TooShort. In the same way a trailing line break disappears before the search for line breaks,
// while one in the middle is refused.
TEST(ValidateTrigger, Table) {
  struct Case {
    // Owned text, because some rows take it from the temporary that repeat returns, which a view
    // would outlive.
    std::string trigger;
    std::optional<Reason> expected;
  };
  const Case cases[] = {
      {"abc", std::nullopt},
      {repeat("a", 40), std::nullopt},
      {"ab", Reason::TooShort},
      {repeat("a", 41), Reason::TooLong},
      {"한국어", std::nullopt},          // 9 bytes, 3 characters
      {repeat("日", 40), std::nullopt},  // 120 bytes, 40 characters
      {repeat("日", 41), Reason::TooLong},
      {"  ab  ", Reason::TooShort},
      {"", Reason::Empty},
      {" \t\u3000", Reason::Empty},
      {"my\nsig", Reason::MultiLine},
      {"my\rsig", Reason::MultiLine},
      {"a\nb", Reason::MultiLine},  // line break wins over length
      {"my sig\n", std::nullopt},
      {"my\u2028sig", std::nullopt},  // other separators do not count
      {"...", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_trigger(c.trigger), c.expected) << c.trigger;
  }
}

// The size limit applies to the body as given, without trimming: 4096 letters and one space make
// 4097 bytes, which is TooLong. Blankness is tested first, so 5000 spaces are Empty rather than
// TooLong.
TEST(ValidateBody, Table) {
  struct Case {
    std::string body;
    std::optional<Reason> expected;
  };
  const Case cases[] = {
      {"Best,\nAnna", std::nullopt},
      {repeat("a", 4096), std::nullopt},
      {repeat("a", 4097), Reason::TooLong},
      {repeat("a", 4096) + " ", Reason::TooLong},
      {"", Reason::Empty},
      {" \n\t ", Reason::Empty},
      {repeat(" ", 5000), Reason::Empty},
  };
  for (const Case& c : cases) {
    // Prints the size instead of the body, which can be thousands of bytes long.
    EXPECT_EQ(validate_body(c.body), c.expected) << c.body.size();
  }
}

// The names are spelled out here, so changing an entry in the name table fails this test even
// though the code still compiles.
TEST(ReasonName, IsTheCaseName) {
  EXPECT_EQ(names::of(Reason::Empty), "Empty");
  EXPECT_EQ(names::of(Reason::TooShort), "TooShort");
  EXPECT_EQ(names::of(Reason::TooLong), "TooLong");
  EXPECT_EQ(names::of(Reason::MultiLine), "MultiLine");
}

using Skipped = std::vector<std::pair<std::int64_t, Reason>>;
using Fired = std::vector<std::int64_t>;

// Rows list rules out of id order on purpose. Ids 7, 3 and 5 are validated as 3, 5, 7, so the
// skipped list reads Empty, Empty, TooShort; with ids 9 and 2 both matching "hello", 2 comes first
// and its body is the answer.
TEST(Expand, Table) {
  struct Case {
    const char* name;
    std::string utterance;
    std::vector<SnippetRule> rules;
    std::string text;
    Fired fired;
    Skipped skipped;
  };
  // The body has a line break, which is allowed there although a trigger with one inside is
  // refused.
  const std::vector<SnippetRule> sig{{1, "my signature", "Best,\nAnna"}};
  const Case cases[] = {
      {"case and trailing mark ignored", "My Signature.", sig, "Best,\nAnna", {1}, {}},
      {"body returned as stored",
       "my signature",
       {{4, "my signature", "  Body  "}},
       "  Body  ",
       {4},
       {}},
      {"trigger with question mark", "address", {{1, "Address?", "12 Road"}}, "12 Road", {1}, {}},
      {"utterance with question mark", "address?", {{1, "address", "12 Road"}}, "12 Road", {1}, {}},
      {"lower id wins", "hello", {{9, "hello", "nine"}, {2, "Hello!", "two"}}, "two", {2}, {}},
      {"equal ids keep list order",
       "hello",
       {{5, "hello", "first"}, {5, "hello", "second"}},
       "first",
       {5},
       {}},
      {"inside a longer sentence",
       "here is my signature for you",
       sig,
       "here is my signature for you",
       {},
       {}},
      {"inner white space compared", "my  signature", sig, "my  signature", {}, {}},
      {"no rules", "  hello  ", {}, "  hello  ", {}, {}},
      {"no match keeps surrounding space", " hi there ", sig, " hi there ", {}, {}},
      {"marks-only trigger never fires", "...", {{1, "...", "dots"}}, "...", {}, {}},
      {"marks-only trigger stays a valid rule", "hello", {{1, "...", "dots"}}, "hello", {}, {}},
      {"blank utterance skips validation", "   ", {{1, "", ""}, {2, "ab", "x"}}, "   ", {}, {}},
      {"skipped in ascending id order",
       "hello",
       {{7, "ab", "x"}, {3, "", "x"}, {5, "valid", ""}},
       "hello",
       {},
       {{3, Reason::Empty}, {5, Reason::Empty}, {7, Reason::TooShort}}},
      {"blank trigger and body reported once",
       "hello",
       {{1, " ", " "}},
       "hello",
       {},
       {{1, Reason::Empty}}},
      {"every rule validated although one fires",
       "hello",
       {{1, "hello", "hi!"}, {2, "x\ny", "b"}, {3, "long enough", std::string(4097, 'b')}},
       "hi!",
       {1},
       {{2, Reason::MultiLine}, {3, Reason::TooLong}}},
      {"invalid rule never fires", "ab", {{1, "ab", "x"}}, "ab", {}, {{1, Reason::TooShort}}},
      {"invalid lower id lets next fire",
       "hello",
       {{1, "hello", " "}, {2, "hello", "ok"}},
       "ok",
       {2},
       {{1, Reason::Empty}}},
      {"negative ids sort as signed",
       "hello",
       {{3, "hello", "three"}, {-5, "hello", "minus five"}},
       "minus five",
       {-5},
       {}},
      {"Korean trigger", "방금 보낸 주소", {{1, "방금 보낸 주소", "서울"}}, "서울", {1}, {}},
  };
  for (const Case& c : cases) {
    const ExpansionResult r = expand(c.utterance, c.rules);
    // Three separate expectations, so a row that fails on its text still reports its fired and
    // skipped lists.
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.fired, c.fired) << c.name;
    EXPECT_EQ(r.skipped, c.skipped) << c.name;
  }
}

}  // namespace
}  // namespace quendrile::snippets
