// Members of the dictionary, snippet and lexicon requests and their answers.
#include "core/wire/dictionary_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

using testing::failure_of;
using testing::parse_as;
using testing::refused;

TEST(DictionaryRequests, Members) {
  // In a raw literal the \n stays a backslash and an n, so it is the JSON reader that turns it
  // into the line break expected below. The null reading counts as absent, and a negative time is
  // accepted.
  const auto add = parse_as<DictAdd>(
      R"({"op":"dict_add","lang":"*","term":"Quendrile","reading":null,"replaces":"kwen\nquen","now":-5})");
  EXPECT_EQ(add.lang, "*");
  EXPECT_EQ(add.term, "Quendrile");
  EXPECT_EQ(add.reading, std::nullopt);
  EXPECT_EQ(add.replaces, "kwen\nquen");
  EXPECT_EQ(add.now, -5);
  // The mirror case: reading has a value and replaces is missing, so both are optional.
  EXPECT_EQ(parse_as<DictAdd>(R"({"op":"dict_add","lang":"ko","term":"t","reading":"r","now":1})")
                .reading,
            "r");

  const auto learn = parse_as<CorrectionLearn>(
      R"({"op":"correction_learn","lang":"en","before":"kwen drile","after":"Quendrile","now":2})");
  EXPECT_EQ(learn.before, "kwen drile");
  EXPECT_EQ(learn.after, "Quendrile");
  EXPECT_EQ(learn.now, 2);

  // An empty list is a valid value. A missing or null titles is refused, as the table below shows.
  EXPECT_EQ(parse_as<DictCandidates>(R"({"op":"dict_candidates","titles":[]})").titles.size(), 0u);
  EXPECT_EQ(parse_as<DictCandidates>(R"({"op":"dict_candidates","titles":["a","b"]})").titles,
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parse_as<DictList>(R"({"op":"dict_list","lang":"en"})").lang, "en");
  const auto remove = parse_as<DictRemove>(R"({"op":"dict_remove","id":7,"now":8})");
  EXPECT_EQ(remove.id, 7);
  EXPECT_EQ(remove.now, 8);

  // The snippet rules are the store's: a trigger that breaks them still parses.
  const auto snippet =
      parse_as<SnippetAdd>(R"({"op":"snippet_add","lang":"en","trigger":" x ","body":"","now":1})");
  EXPECT_EQ(snippet.trigger, " x ");
  EXPECT_EQ(snippet.body, "");
  // "*" needs no special handling in the parser: lang is an ordinary string here, just as in
  // dict_add above.
  EXPECT_EQ(parse_as<SnippetList>(R"({"op":"snippet_list","lang":"*"})").lang, "*");
  EXPECT_EQ(parse_as<SnippetRemove>(R"({"op":"snippet_remove","id":-1,"now":0})").id, -1);
  // The repeated id must survive: ids is a list that keeps order and duplicates, so reading it
  // into a set would give {5} and fail.
  const auto fire =
      parse_as<SnippetRecordFire>(R"({"op":"snippet_record_fire","ids":[5,5],"now":3})");
  EXPECT_EQ(fire.ids, (std::vector<std::int64_t>{5, 5}));
  EXPECT_EQ(fire.now, 3);

  // Account names pass through unchanged. Neither the empty one here nor the one made of two
  // spaces further down is trimmed, refused or turned into an absent value.
  EXPECT_EQ(parse_as<LexiconConsentGet>(R"({"op":"lexicon_consent_get","account":""})").account,
            "");
  const auto consent =
      parse_as<LexiconConsentSet>(R"({"op":"lexicon_consent_set","account":"a","enabled":true})");
  EXPECT_EQ(consent.account, "a");
  EXPECT_TRUE(consent.enabled);
  EXPECT_EQ(parse_as<LexiconClaim>(R"({"op":"lexicon_claim","account":"  "})").account, "  ");

  // Only schema is given, and terms and snippets default to empty lists. The whole document is
  // compared, so a default that was not empty would show up.
  const auto merge = parse_as<LexiconMerge>(R"({"op":"lexicon_merge","remote":{"schema":1}})");
  EXPECT_EQ(merge.remote, (LexiconDoc{1, {}, {}}));
}

TEST(DictionaryRequests, Refusals) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // Required members and their types are checked down to list elements: ["a",null] fails on its
  // second element with the same text as a null string member. The reading row shows that an
  // optional member may be null but not of another type. Strings are not converted either, so "7"
  // is no id and "true" is no boolean. The row with ids given twice is refused instead of letting
  // the last one win.
  const std::vector<Case> cases = {
      {R"({"op":"dict_add","lang":"en","now":1})", refused("missing field `term`")},
      {R"({"op":"dict_add","lang":null,"term":"t","now":1})",
       refused("invalid type: null, expected a string")},
      {R"({"op":"dict_add","lang":"en","term":"t","reading":5,"now":1})",
       refused("invalid type: integer `5`, expected a string")},
      {R"({"op":"dict_add","lang":"en","term":"t","now":1.5})",
       refused("invalid type: floating point `1.5`, expected i64")},
      {R"({"op":"correction_learn","lang":"en","before":"a","now":1})",
       refused("missing field `after`")},
      {R"({"op":"dict_candidates"})", refused("missing field `titles`")},
      {R"({"op":"dict_candidates","titles":null})",
       refused("invalid type: null, expected a sequence")},
      {R"({"op":"dict_candidates","titles":["a",null]})",
       refused("invalid type: null, expected a string")},
      {R"({"op":"dict_list"})", refused("missing field `lang`")},
      {R"({"op":"dict_remove","id":"7","now":1})",
       refused("invalid type: string \"7\", expected i64")},
      {R"({"op":"snippet_add","lang":"en","trigger":"brb","now":1})",
       refused("missing field `body`")},
      {R"({"op":"snippet_add","lang":"en","trigger":"brb","body":null,"now":1})",
       refused("invalid type: null, expected a string")},
      {R"({"op":"snippet_remove","id":1})", refused("missing field `now`")},
      {R"({"op":"snippet_record_fire","ids":[1,null],"now":1})",
       refused("invalid type: null, expected i64")},
      {R"({"op":"snippet_record_fire","ids":[1],"ids":[2],"now":1})",
       refused("duplicate field `ids`")},
      {R"({"op":"lexicon_merge"})", refused("missing field `remote`")},
      {R"({"op":"lexicon_merge","remote":null})",
       refused("invalid type: null, expected struct LexiconDoc")},
      {R"({"op":"lexicon_consent_get","account":null})",
       refused("invalid type: null, expected a string")},
      {R"({"op":"lexicon_consent_set","account":"a","enabled":"true"})",
       refused("invalid type: string \"true\", expected a boolean")},
      {R"({"op":"lexicon_claim"})", refused("missing field `account`")},
  };
  // Compares the whole failure text, so a change of wording breaks the test even if the request is
  // still refused.
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

TEST(DictionaryAnswers, WrittenWithSortedKeys) {
  struct Case {
    json::Tree answer;
    std::string text;
  };
  // Object keys come out in alphabetical order, while list elements are expected in the order they
  // were passed. lexicon_merged is built by position: in {3, 1, 2, true}, 3 is terms_taken, 1 is
  // snippets_taken, 2 is rejected and true is push_needed. The three counts differ, so swapping
  // two of them in the struct or in the writer would fail.
  const std::vector<Case> cases = {
      {answer::row_id(-3), R"({"id":-3})"},
      {answer::learned({}), R"({"pairs":[]})"},
      {answer::learned({{"kwen", "Quendrile"}, {"zorb", "ZORB"}}),
       R"({"pairs":[{"heard":"kwen","term":"Quendrile"},{"heard":"zorb","term":"ZORB"}]})"},
      {answer::candidates({}), R"({"candidates":[]})"},
      {answer::candidates({"Sarah", "iGlow"}), R"({"candidates":["Sarah","iGlow"]})"},
      {answer::removed(false), R"({"removed":false})"},
      {answer::recorded(2), R"({"recorded":2})"},
      {answer::lexicon_merged({3, 1, 2, true}),
       R"({"push_needed":true,"rejected":2,"snippets_taken":1,"terms_taken":3})"},
      {answer::claimed(true), R"({"mine":true})"},
  };
  // Comparing the written text and not the trees is what makes key order and spacing part of the
  // check.
  for (const auto& c : cases) EXPECT_EQ(json::write_compact(c.answer), c.text);
}

}  // namespace
}  // namespace quendrile::wire
