// The account family through store_exec_json: history with its dictation notes, the dictation
// owner, the device id and note-sync consent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/note/dictation_ids.h"
#include "core/store_bridge/tests/support.h"

namespace quendrile::store_bridge::testing {
namespace {

using ::testing::MatchesRegex;

using AccountOps = StoreBridgeTest;

// Each case sets up the stored owner and consent, sends one history_add and reads back who owns
// the note and its sync state. The request's account is looked at before the stored owner.
TEST_F(AccountOps, HistoryAddOwnsItsNoteByAccountOwnerAndConsent) {
  struct Case {
    const char* name;
    std::optional<const char*> account;  // the request's account member
    std::optional<const char*> owner;    // the stored dictation owner
    const char* consent_on;              // the account whose vault consent is on, or ""
    std::optional<std::string> note_owner;
    const char* sync_state;
  };
  // The two sources differ without consent: a request account leaves the note unowned, while the
  // stored owner still owns it but keeps it local_only. With consent, both give an owner and
  // "pending". In "account beats the owner" the consent belongs to "own", yet "acc" was asked for,
  // so it doesn't help.
  const Case cases[] = {
      {"nobody", {}, {}, "", std::nullopt, "local_only"},
      {"account without consent", "acc", {}, "", std::nullopt, "local_only"},
      {"account with consent", "acc", {}, "acc", "acc", "pending"},
      {"owner without consent", {}, "own", "", "own", "local_only"},
      {"owner with consent", {}, "own", "own", "own", "pending"},
      {"account beats the owner", "acc", "own", "own", std::nullopt, "local_only"},
      {"empty account", "", "own", "own", std::nullopt, "local_only"},
  };
  for (const Case& c : cases) {
    // A new store for each case keeps an earlier owner or consent from leaking in, and makes the
    // history id 1 each time, which the expected answer relies on.
    storage::Store fresh = storage::Store::open_in_memory();
    if (c.owner) fresh.set_dictation_owner(std::string_view(*c.owner));
    if (*c.consent_on != '\0') fresh.set_vault_consent(c.consent_on, true);
    json::Tree request = {{"op", "history_add"},
                          {"text", "hello"},
                          {"lang", "en"},
                          {"mode", "dictation"},
                          {"now", 100}};
    // An absent account and an empty one are different requests: absent falls back to the stored
    // owner, while "" still hides it, as the last case shows.
    if (c.account) request["account"] = *c.account;
    const Outcome outcome = exec(fresh, request.dump());
    ASSERT_TRUE(outcome.ok) << c.name << ": " << outcome.text;
    // Asked for after the request, so it returns the device id that history_add has already used
    // in the note id.
    const std::string device_id = fresh.ensure_device_id();
    const std::string note_id = note::dictation_note_id(device_id, 1);
    EXPECT_EQ(outcome.text, R"({"id":1,"note_id":")" + note_id + "\"}") << c.name;
    EXPECT_EQ(fresh.note_sync_owner(note_id), c.note_owner) << c.name;
    EXPECT_EQ(fresh.note_sync_state(note_id).sync_state, c.sync_state) << c.name;
  }
}

TEST_F(AccountOps, HistoryAddWritesTheDictationNote) {
  json::Tree added =
      ok(R"({"op":"history_add","text":"hello there","raw":"um hello there","lang":"ko",)"
         R"("mode":"polish","now":1700000000})");
  // The note id is built from the device id and the history entry's id, here 1 for the first entry
  // of the store.
  EXPECT_THAT(added["note_id"].get<std::string>(), MatchesRegex("dictation-dev-[0-9a-f]{24}-1"));
  const auto stored = store.get_note(added["note_id"].get<std::string>());
  ASSERT_TRUE(stored);
  const note::Note& n = stored->note;
  EXPECT_EQ(n.origin, note::Origin::Dictation);
  EXPECT_EQ(n.schema, 1u);
  EXPECT_EQ(n.created_at, 1700000000);
  EXPECT_EQ(n.updated_at, 1700000000);
  EXPECT_EQ(n.text, "hello there");
  EXPECT_EQ(n.title, std::nullopt);
  ASSERT_EQ(n.transcript.size(), 1u);
  // The whole text becomes a single segment with zero times, and the request's lang is kept on
  // that segment.
  EXPECT_EQ(n.transcript[0],
            (note::Segment{0, 0, std::nullopt, "hello there", std::nullopt, "ko"}));
  // Of the request's members, mode is the one that goes into the note's fields.
  ASSERT_EQ(n.fields.size(), 1u);
  EXPECT_TRUE(json::equal(n.fields.at("mode"), json::Tree("polish")));
  // The raw text stays in the history only.
  EXPECT_EQ(n.text.find("um"), std::string::npos);
}

// The entry and its note are written together: a failed note save takes the entry back, and
// a retry afterwards writes one entry, not two.
TEST_F(AccountOps, HistoryAddWithAFailingNoteWritesNothing) {
  // The note insert is made to fail while the history insert is left alone, so an empty history
  // afterwards shows that the entry was rolled back, not that it was never tried.
  fail_inserts_into("notes", "refused");
  const char* request = R"({"op":"history_add","text":"t","lang":"en","mode":"m","now":1})";
  EXPECT_EQ(run(request), failure("local database error: refused"));
  EXPECT_EQ(count("history"), 0);
  EXPECT_EQ(count("notes"), 0);
  // Removing the trigger lets the very same request succeed, so the counts of 1 below also show
  // that the failed try left no row behind.
  store.connection().execute_batch("DROP TRIGGER fail_notes");
  EXPECT_TRUE(run(request).ok);
  EXPECT_EQ(count("history"), 1);
  EXPECT_EQ(count("notes"), 1);
}

TEST_F(AccountOps, HistoryListNewestFirstWithRawAndDiff) {
  // All three entries have the same time, so the order must come from the ids: limit 2 gives 3 and
  // 2 and drops 1.
  for (int i = 0; i < 3; ++i)
    ok(R"({"op":"history_add","text":"a","lang":"en","mode":"m","now":7})");
  EXPECT_EQ(run(R"({"op":"history_list","limit":2})"),
            answer(R"({"entries":[{"created_at":7,"id":3,"lang":"en","mode":"m","text":"a"},)"
                   R"({"created_at":7,"id":2,"lang":"en","mode":"m","text":"a"}]})"));
  ok(R"({"op":"history_clear"})");
  ok(R"({"op":"history_add","text":"hello","raw":"um hello","lang":"en","mode":"m","now":8})");
  ok(R"({"op":"history_add","text":"same","raw":"same","lang":"en","mode":"m","now":9})");
  // A negative limit doesn't cut the list: both entries come back, the one of time 9 at index 0
  // and the one of time 8 at index 1.
  json::Tree listed = ok(R"({"op":"history_list","limit":-1})");
  ASSERT_EQ(listed["entries"].size(), 2u);
  // A raw text that says the same as the inserted one is not kept.
  EXPECT_FALSE(listed["entries"][0].contains("raw"));
  EXPECT_FALSE(listed["entries"][0].contains("diff"));
  EXPECT_EQ(listed["entries"][1]["raw"], "um hello");
  ASSERT_TRUE(listed["entries"][1].contains("diff"));
  // The diff starts with the piece that was spoken but not inserted: "um hello" became "hello", so
  // the "um" is a cut.
  EXPECT_EQ(listed["entries"][1]["diff"][0]["k"], "cut");
}

TEST_F(AccountOps, ClearAndPruneCountWhatTheyDelete) {
  struct Step {
    const char* request;
    const char* answer;
  };
  // The steps share one store and depend on their order. The cutoff is exclusive: of the times 99,
  // 100 and 101, pruning at 100 deletes only 99, a repeat deletes nothing, and the clear then
  // counts the remaining two.
  const Step steps[] = {
      {R"({"op":"history_clear"})", R"({"deleted":0})"},
      {R"({"op":"history_prune_older_than","cutoff":100})", R"({"deleted":0})"},
      {R"({"op":"history_add","text":"a","lang":"en","mode":"m","now":99})", R"({"id":1,)"},
      {R"({"op":"history_add","text":"b","lang":"en","mode":"m","now":100})", R"({"id":2,)"},
      {R"({"op":"history_add","text":"c","lang":"en","mode":"m","now":101})", R"({"id":3,)"},
      {R"({"op":"history_prune_older_than","cutoff":100})", R"({"deleted":1})"},
      {R"({"op":"history_prune_older_than","cutoff":100})", R"({"deleted":0})"},
      {R"({"op":"history_clear"})", R"({"deleted":2})"},
  };
  for (const Step& s : steps) {
    const Outcome outcome = run(s.request);
    EXPECT_TRUE(outcome.ok) << s.request;
    // Only the start is compared, because a history_add answer goes on with a note_id that holds
    // the store's generated device id.
    EXPECT_EQ(outcome.text.substr(0, std::string(s.answer).size()), s.answer) << s.request;
  }
  // History operations never touch the dictation notes.
  EXPECT_EQ(count("notes"), 3);
}

TEST_F(AccountOps, HistoryCountCountsEveryStoredRowBeyondTheListedOnes) {
  // The unknown member "extra" is ignored rather than refused.
  EXPECT_EQ(run(R"({"op":"history_count","extra":1})"), answer(R"({"count":0})"));
  // The times run from 0 to 59, so the later prune at 10 removes the ten entries 0 to 9 and leaves
  // 50 of the 60.
  for (int i = 0; i < 60; ++i)
    ok(R"({"op":"history_add","text":"a","lang":"en","mode":"m","now":)" + std::to_string(i) + "}");
  EXPECT_EQ(ok(R"({"op":"history_list","limit":50})")["entries"].size(), 50u);
  EXPECT_EQ(run(R"({"op":"history_count"})"), answer(R"({"count":60})"));
  ok(R"({"op":"history_prune_older_than","cutoff":10})");
  EXPECT_EQ(run(R"({"op":"history_count"})"), answer(R"({"count":50})"));
  ok(R"({"op":"history_clear"})");
  EXPECT_EQ(run(R"({"op":"history_count"})"), answer(R"({"count":0})"));
}

TEST_F(AccountOps, DictationOwnerIsNullOrANonBlankAccountOfAtMost256Bytes) {
  // The longest accepted id and one byte more, to pin the limit on both sides.
  const std::string max(256, 'a');
  const std::string over(257, 'a');
  const std::string refused = "dictation owner must be null or a non-empty account id (≤256 bytes)";
  struct Step {
    std::string request;
    Outcome outcome;
  };
  // Run in order on one store. The get after the three refusals still answers "acc-1", so a
  // refused set leaves the owner alone. " padded " comes back with its spaces: blankness is
  // tested, but the id is not trimmed. A null account and a missing one both clear the owner.
  const Step steps[] = {
      {R"({"op":"dictation_owner_get"})", answer(R"({"account":null})")},
      {R"({"op":"dictation_owner_set","account":"acc-1"})", answer(R"({"account":"acc-1"})")},
      {R"({"op":"dictation_owner_set","account":")" + over + "\"}", failure(refused)},
      {R"({"op":"dictation_owner_set","account":"   "})", failure(refused)},
      {R"({"op":"dictation_owner_set","account":""})", failure(refused)},
      {R"({"op":"dictation_owner_get"})", answer(R"({"account":"acc-1"})")},
      {R"({"op":"dictation_owner_set","account":")" + max + "\"}",
       answer(R"({"account":")" + max + "\"}")},
      {R"({"op":"dictation_owner_set","account":" padded "})", answer(R"({"account":" padded "})")},
      {R"({"op":"dictation_owner_set","account":null})", answer(R"({"account":null})")},
      {R"({"op":"dictation_owner_set"})", answer(R"({"account":null})")},
  };
  for (const Step& s : steps) EXPECT_EQ(run(s.request), s.outcome) << s.request;
}

TEST_F(AccountOps, DictationOwnerWriteFailureIsADatabaseError) {
  // The trigger watches updates, not inserts, and still catches the first owner ever set, so
  // setting an owner updates a row that is already there. The text given to RAISE becomes the end
  // of the failure.
  store.connection().execute_batch(
      "CREATE TEMP TRIGGER fail_owner BEFORE UPDATE ON dictation_owner BEGIN "
      "SELECT RAISE(ABORT, 'locked'); END");
  EXPECT_EQ(run(R"({"op":"dictation_owner_set","account":"acc"})"),
            failure("local database error: locked"));
}

TEST_F(AccountOps, DeviceIdClaimTakesOnlyAWellFormedFirstCandidate) {
  const std::string good = "dev-0123456789abcdef01234567";
  const std::string other = "dev-aaaaaaaaaaaaaaaaaaaaaaaa";
  // Each candidate breaks the form in one way: empty, no digits, upper-case digits, 23 digits, 25
  // digits, a wrong prefix, a "g" among the digits, and a leading space, which is not trimmed off.
  for (const char* bad : {"", "dev-", "dev-0123456789ABCDEF01234567", "dev-0123456789abcdef0123456",
                          "dev-0123456789abcdef012345678", "xev-0123456789abcdef01234567",
                          "dev-0123456789abcdeg01234567", " dev-0123456789abcdef01234567"}) {
    const Outcome outcome = run(json::Tree{{"op", "device_id_claim"}, {"candidate", bad}}.dump());
    EXPECT_FALSE(outcome.ok) << bad;
    EXPECT_EQ(outcome.text, "device id " + json::describe::quoted(bad) +
                                " is not \"dev-\" followed by 24 lower-case hexadecimal digits");
  }
  EXPECT_EQ(count("history"), 0);
  // The store takes this first well-formed candidate, so none of the refused ones was kept and
  // none made the store generate an id of its own.
  EXPECT_EQ(run(R"({"op":"device_id_claim","candidate":")" + good + "\"}"),
            answer(R"({"device_id":")" + good + "\"}"));
  // A later claim is not refused: it succeeds and answers the id already held, so a caller must
  // use the answer and not its own candidate.
  EXPECT_EQ(run(R"({"op":"device_id_claim","candidate":")" + other + "\"}"),
            answer(R"({"device_id":")" + good + "\"}"));
  // The claimed id is also the one that note ids are built from.
  ok(R"({"op":"history_add","text":"a","lang":"en","mode":"m","now":1})");
  EXPECT_TRUE(store.get_note(note::dictation_note_id(good, 1)).has_value());
}

// The first use of a device id settles it, whether by a claim or by history_add. A claim that
// comes after such an entry gets the generated id back, so the note ids already given out keep
// matching the device.
TEST_F(AccountOps, DeviceIdMadeByHistoryAddIsKept) {
  const json::Tree added = ok(R"({"op":"history_add","text":"a","lang":"en","mode":"m","now":1})");
  const std::string made = store.ensure_device_id();
  EXPECT_EQ(run(R"({"op":"device_id_claim","candidate":"dev-aaaaaaaaaaaaaaaaaaaaaaaa"})"),
            answer(R"({"device_id":")" + made + "\"}"));
}

TEST_F(AccountOps, VaultConsentReadsBackWhatWasSet) {
  struct Step {
    const char* request;
    const char* answer;
  };
  // Consent is off for an account that was never set, and turning it on for "acc" leaves "other"
  // off. A set answers with the value it was given, which the get after it confirms.
  const Step steps[] = {
      {R"({"op":"vault_consent_get","account":"acc"})", R"({"enabled":false})"},
      {R"({"op":"vault_consent_set","account":"acc","enabled":true})", R"({"enabled":true})"},
      {R"({"op":"vault_consent_get","account":"acc"})", R"({"enabled":true})"},
      {R"({"op":"vault_consent_get","account":"other"})", R"({"enabled":false})"},
      {R"({"op":"vault_consent_set","account":"acc","enabled":false})", R"({"enabled":false})"},
  };
  for (const Step& s : steps) EXPECT_EQ(run(s.request), answer(s.answer)) << s.request;
}

}  // namespace
}  // namespace quendrile::store_bridge::testing
