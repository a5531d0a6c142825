// The purge of one account's data through store_exec_json.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/store_bridge/tests/support.h"

namespace quendrile::store_bridge::testing {
namespace {

using AccountPurge = StoreBridgeTest;

TEST_F(AccountPurge, TheAccountMustBeNonBlankAndAtMost256Bytes) {
  const std::string refused = "account purge needs a non-empty account id (≤256 bytes)";
  // Empty, blank and one byte too long share one refusal. The size is printed on failure because
  // blanks would be hard to see.
  for (const std::string& account : {std::string(), std::string("  \t"), std::string(257, 'a')}) {
    json::Tree request = {{"op", "account_purge"}, {"account", account}, {"lexicon", true}};
    EXPECT_EQ(run(request.dump()), failure(refused)) << account.size();
  }
  // Exactly 256 bytes is accepted, and an account with no data is a success with zero counts.
  json::Tree longest = {
      {"op", "account_purge"}, {"account", std::string(256, 'a')}, {"lexicon", false}};
  EXPECT_EQ(run(longest.dump()),
            answer(R"({"history":0,"lexicon":0,"notes":0,"owner_cleared":false})"));
}

TEST_F(AccountPurge, CountsWhatItRemovedAndClearsTheOwner) {
  ok(R"({"op":"dictation_owner_set","account":"acc"})");
  ok(R"({"op":"history_add","text":"a","lang":"en","mode":"m","now":1})");  // owner's note
  // The request's account overrides the stored owner, so this entry is not part of the purge of
  // "acc".
  ok(R"({"op":"history_add","text":"b","lang":"en","mode":"m","now":2,"account":"other"})");
  ok(R"({"op":"dict_add","lang":"en","term":"Zorb","now":1})");
  ok(R"({"op":"snippet_add","lang":"en","trigger":"my address","body":"x","now":1})");
  ok(R"({"op":"lexicon_claim","account":"acc"})");
  // One entry and its note go, and the owner is cleared because it was this account. Entry "b" and
  // the dictionary term stay, as the counts below show.
  EXPECT_EQ(run(R"({"op":"account_purge","account":"acc","lexicon":false})"),
            answer(R"({"history":1,"lexicon":0,"notes":1,"owner_cleared":true})"));
  EXPECT_EQ(run(R"({"op":"dictation_owner_get"})"), answer(R"({"account":null})"));
  EXPECT_EQ(count("history"), 1);
  EXPECT_EQ(count("personal_dictionary"), 1);
  // Without the lexicon flag the claim stays.
  EXPECT_EQ(run(R"({"op":"lexicon_claim","account":"someone"})"), answer(R"({"mine":false})"));
  // By now there is no owner, so nothing is reported as cleared.
  EXPECT_EQ(run(R"({"op":"account_purge","account":"nobody","lexicon":false})"),
            answer(R"({"history":0,"lexicon":0,"notes":0,"owner_cleared":false})"));
}

TEST_F(AccountPurge, TheLexiconFlagEmptiesDictionaryAndSnippetsAndReleasesTheClaim) {
  ok(R"({"op":"dict_add","lang":"en","term":"Zorb","now":1})");
  ok(R"({"op":"dict_add","lang":"en","term":"Gone","now":1})");
  // Id 2 is "Gone". Removing a term only marks its row, so it still counts in the purge: two terms
  // and one snippet make the 3 below.
  ok(R"({"op":"dict_remove","id":2,"now":2})");
  ok(R"({"op":"snippet_add","lang":"en","trigger":"my address","body":"x","now":1})");
  ok(R"({"op":"lexicon_claim","account":"other"})");
  // The lexicon goes as a whole: the claim here belongs to "other", yet purging "acc" with the
  // flag empties both tables and frees the claim for the next account.
  EXPECT_EQ(run(R"({"op":"account_purge","account":"acc","lexicon":true})"),
            answer(R"({"history":0,"lexicon":3,"notes":0,"owner_cleared":false})"));
  EXPECT_EQ(count("personal_dictionary"), 0);
  EXPECT_EQ(count("snippets"), 0);
  EXPECT_EQ(run(R"({"op":"lexicon_claim","account":"someone"})"), answer(R"({"mine":true})"));
}

}  // namespace
}  // namespace quendrile::store_bridge::testing
