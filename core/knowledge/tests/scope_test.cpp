// Scope reading (tag anywhere, position numbers, array form) and the account rules.
#include "core/knowledge/scope.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/knowledge/tests/support.h"

namespace quendrile::knowledge {
namespace {

using testing::failure_of;
using testing::kReads;

// One JSON text and what the readers must make of it: a scope, or no scope and the exact message
// in `failure`. The default `failure` is the text that failure_of gives when nothing was thrown,
// so a row that reads well names only its text and its scope, and the same comparison serves both
// kinds of row.
struct ReadCase {
  const char* json;
  std::optional<Scope> scope;  // none: refused with `failure`
  const char* failure = kReads;
};

// The two variants differ in strictness. A device object ignores other members, even an `account`,
// while an account object refuses an unknown one. The array form is strict for both:
// `["device","x"]` fails because device takes no elements after the tag.
TEST(ScopeRead, ObjectAndArrayForms) {
  // A number as the tag is a variant position: 0 is device and 1 is account. 2 is refused as out
  // of range, but -1 and 1.0 are refused by type, because only a non-negative integer can be a
  // position. Names must match exactly, with no trimming and no change of case.
  const ReadCase cases[] = {
      {R"({"kind":"device"})", Scope::device()},
      {R"({"kind":"device","account":"a"})", Scope::device()},
      {R"({"kind":"device","account":null,"other":{"x":[1]}})", Scope::device()},
      {R"({"kind":"account","account":"me@example.com"})", Scope::for_account("me@example.com")},
      {R"({"account":"a","kind":"account"})", Scope::for_account("a")},
      {R"({"kind":"account","account":""})", Scope::for_account("")},
      {R"({"kind":0})", Scope::device()},
      {R"({"kind":1,"account":"x"})", Scope::for_account("x")},
      {R"(["device"])", Scope::device()},
      {R"([0])", Scope::device()},
      {R"(["account","a"])", Scope::for_account("a")},
      {R"({"kind":2})", std::nullopt,
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"kind":-1})", std::nullopt, "invalid type: integer `-1`, expected variant identifier"},
      {R"({"kind":1.0})", std::nullopt,
       "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"kind":1e0})", std::nullopt,
       "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"kind":true})", std::nullopt,
       "invalid type: boolean `true`, expected variant identifier"},
      {R"({"kind":null})", std::nullopt, "invalid type: null, expected variant identifier"},
      {R"({"kind":{}})", std::nullopt, "invalid type: map, expected variant identifier"},
      {R"({"kind":["device"]})", std::nullopt,
       "invalid type: sequence, expected variant identifier"},
      {R"({"kind":"Device"})", std::nullopt,
       "unknown variant `Device`, expected `device` or `account`"},
      {R"({"kind":"device "})", std::nullopt,
       "unknown variant `device `, expected `device` or `account`"},
      {R"({"kind":" account"})", std::nullopt,
       "unknown variant ` account`, expected `device` or `account`"},
      {R"({"account":"a"})", std::nullopt, "missing field `kind`"},
      {R"({})", std::nullopt, "missing field `kind`"},
      {R"([])", std::nullopt, "missing field `kind`"},
      {R"({"kind":"account"})", std::nullopt, "missing field `account`"},
      {R"({"kind":"account","account":null})", std::nullopt,
       "invalid type: null, expected a string"},
      {R"({"kind":"account","account":7})", std::nullopt,
       "invalid type: integer `7`, expected a string"},
      {R"({"kind":"account","account":"a","x":1})", std::nullopt,
       "unknown field `x`, expected `account`"},
      {R"({"kind":"device","kind":"device"})", std::nullopt, "duplicate field `kind`"},
      {R"({"kind":"account","account":"a","account":"b"})", std::nullopt,
       "duplicate field `account`"},
      {R"(["device","x"])", std::nullopt, "invalid length 1, expected 0 elements in sequence"},
      {R"(["account"])", std::nullopt, "invalid length 0, expected struct Account with 1 element"},
      {R"(["account","a","b"])", std::nullopt, "invalid length 2, expected 1 element in sequence"},
      {R"("device")", std::nullopt,
       "invalid type: string \"device\", expected internally tagged enum Scope"},
      {R"(null)", std::nullopt, "invalid type: null, expected internally tagged enum Scope"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.json);
    // The text reader, the buffered (held) reader and the tree reader agree, except that a
    // tree cannot hold a duplicate key.
    const bool duplicate = std::string(c.failure).starts_with("duplicate");
    // The tree reader comes last so that a bound of 2 leaves out just that reader. A new reader
    // that can see duplicate keys has to go before it.
    for (int source = 0; source < (duplicate ? 2 : 3); ++source) {
      SCOPED_TRACE(source);
      // Declared outside the lambda so that the value outlives the call. If the read throws, it
      // keeps its default value, which says nothing about the text.
      Scope read;
      const std::string failure = failure_of([&] {
        if (source == 0) read = testing::from_text<Scope>(c.json);
        if (source == 1) read = testing::from_held<Scope>(c.json);
        if (source == 2) read = testing::from_tree<Scope>(c.json);
      });
      EXPECT_EQ(failure, c.failure);
      // Both conditions are needed. Without the first, a refused row that was wrongly accepted
      // would dereference an empty optional; without the second, a failed read would compare the
      // default scope.
      if (c.scope && failure == kReads) {
        EXPECT_EQ(read, *c.scope);
      }
    }
  }
}

TEST(ScopeRead, TextFailuresCarryTheirPosition) {
  // Column 24 is the closing brace, not the key `x` at columns 19 to 21, so this position marks
  // the end of the object.
  EXPECT_EQ(testing::failure_text_of([] { scope_from_json(R"({"kind":"account","x":1})"); }),
            "unknown field `x`, expected `account` at line 1 column 24");
  EXPECT_EQ(testing::failure_text_of([] { scope_from_json("{\"kind\":\n\"Device\"}"); }),
            "unknown variant `Device`, expected `device` or `account` at line 2 column 8");
  // The object ends at column 17. The space after it is skipped and the `x` at column 19 is the
  // first character refused.
  EXPECT_EQ(testing::failure_text_of([] { scope_from_json(R"({"kind":"device"} x)"); }),
            "trailing characters at line 1 column 19");
  EXPECT_EQ(scope_from_json(" {\"kind\":\"device\"}\n\t"), Scope::device());
}

// For a device scope, having no account is a normal answer and not an error. An account scope with
// an unusable account throws instead, as the next test shows.
TEST(ScopeAccount, DeviceHasNone) {
  EXPECT_EQ(account(Scope::device()), std::nullopt);
  // The empty `account` is dropped when the device object is read, so the blank rule never applies
  // to it.
  EXPECT_EQ(account(scope_from_json(R"({"kind":"device","account":""})")), std::nullopt);
}

// An account is usable if it has at most 256 bytes and at least one character that is not white
// space. White space is Unicode's, not only ASCII's, and it still counts toward the length.
TEST(ScopeAccount, BlankAndLengthRules) {
  struct Case {
    std::string account;
    bool usable;
  };
  std::string korean86;
  for (int i = 0; i < 86; ++i) korean86 += "가";  // three bytes each
  // 85 characters make 255 bytes, so one `a` brings the text to exactly 256. Three-byte characters
  // alone cannot reach the limit exactly, as 256 is not a multiple of 3.
  std::string korean85;
  for (int i = 0; i < 85; ++i) korean85 += "가";
  const Case cases[] = {
      {"me@example.com", true},
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {korean86, false},       // 258 bytes in 86 characters
      {korean85 + "a", true},  // 256 bytes
      {"  account  ", true},
      {"  " + std::string(252, 'a') + "  ", true},  // spaces count toward 256
      {"  " + std::string(253, 'a') + "  ", false},
      {"", false},
      {"   ", false},
      {" \t\n\r\v\f", false},
      {"\u00A0\u3000\u2028\u205F\u1680\u0085", false},
      {"\u200B\u200B", true},  // zero-width space is not White_Space
      {"\u00A0x\u00A0", true},
      {"\xFF", true},  // a stray byte is not white space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    const Scope scope = Scope::for_account(c.account);
    if (c.usable) {
      const auto got = account(scope);
      // ASSERT rather than EXPECT, because the next lines dereference the optional. A failure here
      // leaves the test and skips the rows that follow.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.account);  // returned exactly as read, white space kept
      // Equal data pointers show that the result points into the scope's own string and is no
      // copy, so `scope` must outlive `got`.
      EXPECT_EQ(got->data(), std::get<Scope::Account>(scope.value).account.data());
    } else {
      // Written out instead of using EXPECT_THROW so that the message can be compared too. An
      // exception of another type is not caught here and fails the test.
      try {
        account(scope);
        ADD_FAILURE() << "accepted";
      } catch (const InvalidAccountScope& e) {
        EXPECT_STREQ(e.what(), "invalid account scope");
      }
    }
  }
}

}  // namespace
}  // namespace quendrile::knowledge

namespace quendrile::knowledge {
namespace {

// An empty account is written and read back without complaint, although account() refuses it. Form
// and usability are separate checks, and only the form matters here.
TEST(ScopeWrite, TaggedObjectThatReadsBack) {
  const std::vector<std::pair<Scope, std::string>> cases = {
      {Scope::device(), R"({"kind":"device"})"},
      {Scope::for_account("a \"b\""), R"({"kind":"account","account":"a \"b\""})"},
      {Scope::for_account(""), R"({"kind":"account","account":""})"},
  };
  for (const auto& [scope, text] : cases) {
    json::Writer w;
    json::write_value(w, scope);
    EXPECT_EQ(w.text(), text);
    // Reading the expected text, not the writer's output, keeps this check meaningful even when
    // the comparison above has failed.
    EXPECT_EQ(scope_from_json(text), scope);
  }
}

}  // namespace
}  // namespace quendrile::knowledge
