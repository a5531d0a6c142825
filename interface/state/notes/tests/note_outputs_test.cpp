// The texts made from a note's outputs, as tables: the follow-up body, its mailto address, the
// to-do mark key and the date under a to-do line (TZ=UTC, set by the test target).
#include "interface/state/notes/note_outputs.h"

#include <gtest/gtest.h>

#include "interface/state/notes/note_actions.h"

namespace quendrile::notes {
namespace {

using Lines = std::vector<std::string>;

// Each list is left out in turn, which shows that an empty one leaves no stray separator behind.
// The last row pins that trimming is not this function's task.
TEST(FollowUpBody, IsTheGreetingThenEachNonEmptyBlockWithoutATrailingLineFeed) {
  struct Case {
    const char* what;
    Lines decisions;
    Lines todos;
    std::string body;
  };
  const Case cases[] = {
      {"greeting only", {}, {}, "Hi all,"},
      {"decisions only", {"Ship in May", "Hire two"}, {}, "Hi all,\n\nShip in May\nHire two"},
      {"to-dos only", {}, {"Send deck"}, "Hi all,\n\nSend deck"},
      {"both", {"Ship in May"}, {"Send deck", "Book room"},
       "Hi all,\n\nShip in May\n\nSend deck\nBook room"},
      // Lines are taken as given: their own spaces stay.
      {"lines as given", {"  spaced  "}, {}, "Hi all,\n\n  spaced  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(followUpBody(c.decisions, "Hi all,", c.todos), c.body);
  }
}

// Compares whole addresses, so the order of the parts and the separators between them are pinned
// along with the encoding.
TEST(FollowUpMailto, EncodesEveryPartAndTakesOnlyAddressesAsRecipients) {
  struct Case {
    const char* what;
    std::string body;
    std::string subject;
    Lines attendees;
    std::string uri;
  };
  // The line-end row traces both steps: "c\nd\n\ne" first gets carriage returns, then each pair
  // becomes "%0D%0A", so the empty line shows as two pairs in a row. In the non-ASCII rows each
  // UTF-8 byte is escaped by itself: "é" is C3 A9.
  const Case cases[] = {
      {"no recipients", "Hi", "Sync · decisions", {},
       "mailto:?subject=Sync%20%C2%B7%20decisions&body=Hi"},
      {"space, ampersand and line ends", "a b&c\nd\n\ne", "S", {},
       "mailto:?subject=S&body=a%20b%26c%0D%0Ad%0D%0A%0D%0Ae"},
      {"unreserved characters kept", "Az09-_.!~*'()", "x", {},
       "mailto:?subject=x&body=Az09-_.!~*'()"},
      {"reserved characters encoded", "?=/#+,;:%@", "x", {},
       "mailto:?subject=x&body=%3F%3D%2F%23%2B%2C%3B%3A%25%40"},
      {"an address and a plain name", "b", "s", {"Ada Lovelace", " ada@example.com "},
       "mailto:ada%40example.com?subject=s&body=b"},
      {"two addresses in order", "b", "s", {"z@x.example", "Bob", "a+b@y.example"},
       "mailto:z%40x.example,a%2Bb%40y.example?subject=s&body=b"},
      {"not checked beyond the at sign", "b", "s", {"@"}, "mailto:%40?subject=s&body=b"},
      {"empty body", "", "s", {}, "mailto:?subject=s&body="},
      {"non-ASCII bytes upper-case hexadecimal", "é", "日", {},
       "mailto:?subject=%E6%97%A5&body=%C3%A9"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; EXPECT then lets the remaining rows run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(followUpMailto(c.body, c.subject, c.attendees), c.uri);
  }
}

TEST(TodoKey, TrimsTheLineButKeepsItsInside) {
  struct Case {
    const char* what;
    std::string line;
    std::string key;
  };
  // The first three rows must give one key, as lines that differ only in outer white space share a
  // mark. A blank line still gives a key, the note id and the line feed.
  const Case cases[] = {
      {"two spaces either side", "  Send deck  ", "n1\nSend deck"},
      {"tabs and line feeds", "\t\nSend deck\r\n", "n1\nSend deck"},
      {"as stored", "Send deck", "n1\nSend deck"},
      {"inner spaces kept", "Send  deck", "n1\nSend  deck"},
      {"blank", "   ", "n1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(todoKey("n1", c.line), c.key);
  }
  // The note id is part of the key, so equal lines in two notes are marked separately.
  EXPECT_NE(todoKey("n1", "Send deck"), todoKey("n2", "Send deck"));
}

// The expected days hold only in UTC: 1'709'769'600 is exactly midnight there, and any zone behind
// it would give 2024-03-06.
TEST(TodoDate, ReadsSecondsOrMillisecondsAsTheLocalDay) {
  struct Case {
    std::int64_t time;
    std::string date;
  };
  // The last two rows sit on either side of the limit. One more than 99'999'999'999 is read as
  // milliseconds, that is 100'000'000 seconds, and the day falls from the year 5138 back to 1973.
  const Case cases[] = {
      {0, ""},
      {-5, ""},
      {1, "1970-01-01"},
      {1'700'000'000, "2023-11-14"},
      {1'700'000'000'000, "2023-11-14"},
      {1'709'769'600, "2024-03-07"},  // month and day zero-padded
      {99'999'999'999, "5138-11-16"},  // the largest value read as seconds
      {100'000'000'000, "1973-03-03"},  // the smallest read as milliseconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(todoDate(c.time), c.date);
  }
}

}  // namespace
}  // namespace quendrile::notes
