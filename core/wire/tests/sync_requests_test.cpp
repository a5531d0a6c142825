// Members of the synchronisation and account requests and their answers.
#include "core/wire/sync_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/note_requests.h"
#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

using testing::failure_of;
using testing::kParsed;
using testing::parse_as;
using testing::refused;

// parse_as reports a failure and hands back a default-made T when the text gives another
// alternative, so the checks after it still run and name the wrong field too. An optional account
// reads as nullopt both when it is absent and when it is null.
TEST(SyncRequests, Members) {
  EXPECT_EQ(parse_as<VaultConsentGet>(R"({"op":"vault_consent_get","account":"a"})").account, "a");
  const auto consent =
      parse_as<VaultConsentSet>(R"({"op":"vault_consent_set","account":"a","enabled":true})");
  EXPECT_EQ(consent.account, "a");
  EXPECT_TRUE(consent.enabled);

  // The parse sets no range on the limit: a negative one comes through as it is.
  const auto pending = parse_as<NotePending>(R"({"op":"note_pending","limit":-1,"account":null})");
  EXPECT_EQ(pending.limit, -1);
  EXPECT_EQ(pending.account, std::nullopt);

  // The lowest i64 has no positive counterpart, so a reader that took the digits first and negated
  // afterwards would overflow on it.
  const auto synced = parse_as<NoteMarkSynced>(
      R"({"op":"note_mark_synced","id":"n","updated_at":-9223372036854775808,"rev":0,"account":"a"})");
  EXPECT_EQ(synced.id, "n");
  EXPECT_EQ(synced.updated_at, INT64_MIN);
  EXPECT_EQ(synced.rev, 0);
  EXPECT_EQ(synced.account, "a");

  EXPECT_EQ(parse_as<NoteCursor>(R"({"op":"note_cursor"})").account, std::nullopt);
  EXPECT_EQ(parse_as<NoteCursor>(R"({"op":"note_cursor","account":"a"})").account, "a");

  // The pulled note is any JSON value at this stage; the merge reads it.
  for (const char* remote : {"null", "\"text\"", R"({"relay":[1]})"}) {
    // The prefix is made a std::string first because two C strings can't be joined with +. The
    // remote value comes last, so for "null" the text ends in `"remote":null}`.
    const auto merge =
        parse_as<NoteMerge>(std::string(R"({"op":"note_merge","rev":3,"remote":)") + remote + "}");
    EXPECT_EQ(merge.rev, 3);
    EXPECT_EQ(merge.account, std::nullopt);
  }

  const auto cursor =
      parse_as<NoteSetCursor>(R"({"op":"note_set_cursor","pulled_until":9,"now":1})");
  EXPECT_EQ(cursor.pulled_until, 9);
  EXPECT_EQ(cursor.now, 1);

  // Zero is a value like any other here, not the same as a missing limit.
  EXPECT_EQ(parse_as<NoteAudioPending>(R"({"op":"note_audio_pending","limit":0})").limit, 0);
  const auto uploaded =
      parse_as<NoteAudioUploaded>(R"({"op":"note_audio_uploaded","note_id":"n","idx":2})");
  EXPECT_EQ(uploaded.note_id, "n");
  EXPECT_EQ(uploaded.idx, 2);

  EXPECT_EQ(parse_as<DictationOwnerSet>(R"({"op":"dictation_owner_set"})").account, std::nullopt);
  EXPECT_EQ(parse_as<DictationOwnerSet>(R"({"op":"dictation_owner_set","account":null})").account,
            std::nullopt);
  EXPECT_EQ(parse_as<DictationOwnerSet>(R"({"op":"dictation_owner_set","account":"   "})").account,
            "   ");  // refused later by the store, not by the parse

  // The leading space has to survive: the account is not trimmed by the parse.
  const auto purge =
      parse_as<AccountPurge>(R"({"op":"account_purge","account":" a","lexicon":false})");
  EXPECT_EQ(purge.account, " a");
  EXPECT_FALSE(purge.lexicon);

  // An empty candidate is present and so parses; Refusals shows that a missing or null one does
  // not.
  EXPECT_EQ(parse_as<DeviceIdClaim>(R"({"op":"device_id_claim","candidate":""})").candidate, "");
}

// failure_of answers kParsed for a text that is accepted, so a request that should be refused but
// parses shows up as a plain mismatch with the expected failure text.
TEST(SyncRequests, Refusals) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // Three kinds of refusal: a required member left out, null where a value is required, and a
  // value of the wrong type. A number written with a fraction or an exponent is floating point
  // even when it is whole: 50.0 is no i64, and 1e0 is reported as `1.0`, so the message shows the
  // value read and not the text as it was written.
  const std::vector<Case> cases = {
      {R"({"op":"vault_consent_get"})", refused("missing field `account`")},
      {R"({"op":"vault_consent_get","account":null})",
       refused("invalid type: null, expected a string")},
      {R"({"op":"vault_consent_set","account":"a","enabled":null})",
       refused("invalid type: null, expected a boolean")},
      {R"({"op":"vault_consent_set","account":"a"})", refused("missing field `enabled`")},
      {R"({"op":"note_pending"})", refused("missing field `limit`")},
      {R"({"op":"note_pending","limit":50.0})",
       refused("invalid type: floating point `50.0`, expected i64")},
      {R"({"op":"note_mark_synced","id":"n","rev":1})", refused("missing field `updated_at`")},
      {R"({"op":"note_mark_synced","id":"n","updated_at":1,"rev":null})",
       refused("invalid type: null, expected i64")},
      {R"({"op":"note_merge","remote":{}})", refused("missing field `rev`")},
      {R"({"op":"note_merge","rev":1})", refused("missing field `remote`")},
      {R"({"op":"note_merge","remote":{},"rev":1,"account":false})",
       refused("invalid type: boolean `false`, expected a string")},
      {R"({"op":"note_set_cursor","pulled_until":1})", refused("missing field `now`")},
      {R"({"op":"note_audio_uploaded","note_id":"n"})", refused("missing field `idx`")},
      {R"({"op":"note_audio_uploaded","note_id":"n","idx":1e0})",
       refused("invalid type: floating point `1.0`, expected i64")},
      {R"({"op":"account_purge","account":"a"})", refused("missing field `lexicon`")},
      {R"({"op":"account_purge","lexicon":true})", refused("missing field `account`")},
      {R"({"op":"device_id_claim"})", refused("missing field `candidate`")},
      {R"({"op":"device_id_claim","candidate":null})",
       refused("invalid type: null, expected a string")},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

// The comparison is byte for byte, so key order and the lack of spaces both count: "applied" comes
// before "decision", whatever order the builder's arguments have.
TEST(SyncAnswers, WrittenWithSortedKeys) {
  struct Case {
    json::Tree answer;
    std::string text;
  };
  // The decision and `applied` vary independently: Insert is written with both true and false. The
  // positional values can be read off the expected text: {3, 2, 0, true} gives notes 3, history 2,
  // lexicon 0 and owner_cleared, and a chunk is its note id, index, key and digest. An empty list
  // is still written as [], and an absent owner as null rather than left out.
  const std::vector<Case> cases = {
      {answer::consent(false), R"({"enabled":false})"},
      {answer::pulled_until(-1), R"({"pulled_until":-1})"},
      {answer::merged(MergeDecision::Insert, true), R"({"applied":true,"decision":"insert"})"},
      {answer::merged(MergeDecision::Insert, false), R"({"applied":false,"decision":"insert"})"},
      {answer::merged(MergeDecision::Overwrite, true),
       R"({"applied":true,"decision":"overwrite"})"},
      {answer::merged(MergeDecision::UpToDate, false),
       R"({"applied":false,"decision":"up_to_date"})"},
      {answer::merged(MergeDecision::Conflict, false),
       R"({"applied":false,"decision":"conflict"})"},
      {answer::merged(MergeDecision::KeepLocalOnly, false),
       R"({"applied":false,"decision":"keep_local_only"})"},
      {answer::cursor_set(), R"({"ok":true})"},
      {answer::pending_chunks({}), R"({"chunks":[]})"},
      {answer::pending_chunks({{"n1", 0, "k/a.m4a", "ab"}, {"n1", 1, "k/b", "cd"}}),
       R"({"chunks":[{"idx":0,"key":"k/a.m4a","note_id":"n1","sha256":"ab"},)"
       R"({"idx":1,"key":"k/b","note_id":"n1","sha256":"cd"}]})"},
      {answer::dictation_owner(std::nullopt), R"({"account":null})"},
      {answer::dictation_owner("acct"), R"({"account":"acct"})"},
      {answer::purged({3, 2, 0, true}),
       R"({"history":2,"lexicon":0,"notes":3,"owner_cleared":true})"},
      {answer::device_id("dev-1"), R"({"device_id":"dev-1"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write_compact(c.answer), c.text);
}

}  // namespace
}  // namespace quendrile::wire
