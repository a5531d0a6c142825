// The lexicon document: reading it inside lexicon_merge, writing it as exported, and the check
// of its format number.
#include "core/wire/lexicon_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

using testing::failure_of;
using testing::parse_as;
using testing::refused;

// The document is read as the remote member of a merge request. The text is pasted in as raw JSON,
// so it must be a complete value.
LexiconDoc remote_of(const std::string& remote) {
  return parse_as<LexiconMerge>(R"({"op":"lexicon_merge","remote":)" + remote + "}").remote;
}

// It wraps the text exactly as remote_of does, so a refusal comes from the same path as a
// successful read.
std::string failure_of_remote(const std::string& remote) {
  return failure_of(R"({"op":"lexicon_merge","remote":)" + remote + "}");
}

TEST(LexiconDocWrite, DeclarationOrderWithoutAbsentMembers) {
  // The term has no reading or replaces and the snippet's body is an empty string; all three are
  // missing from the expected text. A deleted flag of false is still written.
  const LexiconDoc doc{1,
                       {{"en", "Quendrile", std::nullopt, std::nullopt, 1700000000, false}},
                       {{"*", "brb", "", 1700000100, true}}};
  EXPECT_EQ(to_json(doc),
            R"({"schema":1,"terms":[{"lang":"en","term":"Quendrile","updated_at":1700000000,)"
            R"("deleted":false}],"snippets":[{"lang":"*","trigger":"brb",)"
            R"("updated_at":1700000100,"deleted":true}]})");
  // A default document is already a valid export: it carries schema 1 and writes both lists even
  // though they are empty.
  EXPECT_EQ(to_json(LexiconDoc{}), R"({"schema":1,"terms":[],"snippets":[]})");

  // With every member set, nothing may be left out. The replaces value holds a real newline, which
  // the expected raw string shows as the two-character JSON escape.
  const LexiconDoc full{
      1, {{"ko", "t", "r", "a\nb", -1, true}}, {{"en", "omw", "On my way!", 0, false}}};
  EXPECT_EQ(to_json(full),
            R"({"schema":1,"terms":[{"lang":"ko","term":"t","reading":"r","replaces":"a\nb",)"
            R"("updated_at":-1,"deleted":true}],"snippets":[{"lang":"en","trigger":"omw",)"
            R"("body":"On my way!","updated_at":0,"deleted":false}]})");
  // What is written reads back as the same document.
  EXPECT_EQ(remote_of(to_json(full)), full);
  // This round trip depends on the defaults of the reader matching what the writer leaves out: the
  // snippet's missing body has to come back as an empty string.
  EXPECT_EQ(remote_of(to_json(doc)), doc);
}

TEST(LexiconDocRead, DefaultsAndIgnoredMembers) {
  // Only schema is required; a missing list reads as an empty one.
  EXPECT_EQ(remote_of(R"({"schema":1})"), (LexiconDoc{1, {}, {}}));
  // Schema 0 passes the parse, and the unknown member is ignored whatever its value.
  EXPECT_EQ(remote_of(R"({"schema":0,"extra":[1]})").schema, 0u);

  // The lists come before schema and in swapped order, so reading must not depend on position. A
  // null reading equals an absent one, a missing body becomes an empty string and a missing
  // deleted becomes false.
  const LexiconDoc doc =
      remote_of(R"({"snippets":[{"lang":"en","trigger":"brb","updated_at":4,"x":null}],)"
                R"("terms":[{"lang":"en","term":"t","reading":null,"updated_at":3}],"schema":1})");
  // ASSERT ends the test on a wrong size, so the element access below cannot run past the end of
  // the list.
  ASSERT_EQ(doc.terms.size(), 1u);
  EXPECT_EQ(doc.terms[0], (LexiconTermWire{"en", "t", std::nullopt, std::nullopt, 3, false}));
  ASSERT_EQ(doc.snippets.size(), 1u);
  EXPECT_EQ(doc.snippets[0], (LexiconSnippetWire{"en", "brb", "", 4, false}));
}

// The table holds the bare reasons, and the loop adds the common wrapping with refused.
TEST(LexiconDocRead, Refusals) {
  struct Case {
    std::string remote;
    std::string failure;
  };
  // The value 4294967296 is one past the largest u32, so it is an invalid value and is not wrapped
  // round to 0. Null is refused for the lists, for deleted and for body, although a term's reading
  // accepts it.
  const std::vector<Case> cases = {
      {R"({})", "missing field `schema`"},
      {R"({"terms":[{"lang":"en","term":"t","updated_at":1}]})", "missing field `schema`"},
      {R"({"schema":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"schema":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"schema":1,"terms":null})", "invalid type: null, expected a sequence"},
      {R"({"schema":1,"snippets":null})", "invalid type: null, expected a sequence"},
      {R"({"schema":1,"terms":["t"]})",
       "invalid type: string \"t\", expected struct LexiconTermWire"},
      {R"({"schema":1,"terms":[null]})", "invalid type: null, expected struct LexiconTermWire"},
      {R"({"schema":1,"snippets":[true]})",
       "invalid type: boolean `true`, expected struct LexiconSnippetWire"},
      {R"({"schema":1,"snippets":[7]})",
       "invalid type: integer `7`, expected struct LexiconSnippetWire"},
      // The first missing member in declaration order is the one named.
      {R"({"schema":1,"terms":[{"term":"t"}]})", "missing field `lang`"},
      {R"({"schema":1,"terms":[{"lang":"en","term":"t","updated_at":1,"deleted":null}]})",
       "invalid type: null, expected a boolean"},
      {R"({"schema":1,"terms":[{"lang":"en","term":"t","updated_at":1.0}]})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"schema":1,"snippets":[{"lang":"en","trigger":"brb"}]})", "missing field `updated_at`"},
      {R"({"schema":1,"snippets":[{"lang":"en","trigger":"brb","body":null,"updated_at":1}]})",
       "invalid type: null, expected a string"},
      {R"({"schema":1,"schema":1})", "duplicate field `schema`"},
      {R"({"schema":1,"terms":[{"lang":"en","lang":"ko","term":"t","updated_at":1}]})",
       "duplicate field `lang`"},
      {R"([1,[],[]])", "invalid type: sequence, expected struct LexiconDoc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of_remote(c.remote), refused(c.failure)) << c.remote;
}

// The parse accepts any schema that fits a u32, so a merge needs this separate check afterwards.
// It yields nothing for 0 and 1, and a message naming both numbers from 2 upwards.
TEST(LexiconDocSchema, NewerDocumentsAreNotMerged) {
  EXPECT_EQ(newer_schema_failure(remote_of(R"({"schema":0})")), std::nullopt);
  EXPECT_EQ(newer_schema_failure(remote_of(R"({"schema":1})")), std::nullopt);
  EXPECT_EQ(newer_schema_failure(remote_of(R"({"schema":2})")),
            "lexicon schema 2 is newer than this app (1) — update the app before syncing");
  // The largest u32 is printed in full; going through a signed 32-bit number would show -1.
  EXPECT_EQ(newer_schema_failure(LexiconDoc{4294967295u, {}, {}}),
            "lexicon schema 4294967295 is newer than this app (1) — update the app before syncing");
}

}  // namespace
}  // namespace quendrile::wire
