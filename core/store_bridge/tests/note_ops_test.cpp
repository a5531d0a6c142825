// The note operations as the dispatcher runs them: saving, reading, lists and searches, soft
// deletion, the sync bookkeeping (pending lists, marks, cursors, conflicts, audio) and the live
// recording checkpoints.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/note_support.h"
#include "core/store_bridge/src/note_summary.h"
#include "core/store_bridge/tests/ops_support.h"

namespace quendrile::store_bridge {
namespace {

using family_testing::answer_of;
using family_testing::json_string;
using family_testing::run;
using storage::Store;
using storage::testing::chunk;
using storage::testing::force_state;
using storage::testing::meeting_note;
using storage::testing::text_note;
using Ids = std::vector<std::string>;
using storage::testing::note_count;

// Gives the whole note as JSON, ready to be spliced into a request; it is not the note's text
// member.
std::string note_text(const note::Note& note) { return note::to_json(note); }

// Keeps the order of the answer, so comparing the result checks sorting as well as membership.
Ids ids_of(const json::Tree& list) {
  Ids ids;
  for (const json::Tree& item : list) ids.push_back(item.at("id").get<std::string>());
  return ids;
}

Ids text_list(const json::Tree& list) {
  Ids out;
  for (const json::Tree& item : list) out.push_back(item.get<std::string>());
  return out;
}

TEST(NoteSave, ChoosesTheSaveByOwnedLocalOnlyAndAccount) {
  const std::string note = note_text(text_note("n1"));
  struct Case {
    const char* name;
    std::string members;  // after "note"
    bool consent;         // of "acct"
    std::string sync_state;
    std::optional<std::string> owner;
  };
  // Without consent a plain save drops the owner and stays local, while an owned save also stays
  // local but keeps "acct" as owner. A local_only request gives local_only even with consent, and
  // it ignores the account unless "owned" is set as well.
  const Case cases[] = {
      {"no account", "", false, "pending", std::nullopt},
      {"account with consent", R"(,"account":"acct")", true, "pending", "acct"},
      {"account without consent: local only, unowned", R"(,"account":"acct")", false, "local_only",
       std::nullopt},
      {"local only ignores the account", R"(,"local_only":true,"account":"acct")", true,
       "local_only", std::nullopt},
      {"owned", R"(,"owned":true,"account":"acct")", true, "pending", "acct"},
      {"owned and local only", R"(,"owned":true,"local_only":true,"account":"acct")", true,
       "local_only", "acct"},
      {"owned without consent", R"(,"owned":true,"account":"acct")", false, "local_only", "acct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    if (c.consent) store.set_vault_consent("acct", true);
    const family_testing::Outcome out =
        run(store, R"({"op":"note_save","note":)" + note + c.members + "}");
    ASSERT_TRUE(out.ok()) << out.refusal << out.store;
    EXPECT_EQ(out.answer, R"({"id":"n1"})");
    EXPECT_EQ(store.note_sync_state("n1").sync_state, c.sync_state);
    EXPECT_EQ(store.note_sync_owner("n1"), c.owner);
  }
}

TEST(NoteSave, Refusals) {
  // A text note turned into a meeting has no consent record. It parses well and is stopped only by
  // the store, whose Korean message says that a meeting note cannot be made without one.
  note::Note unconsented = text_note("m1");
  unconsented.origin = note::Origin::Meeting;
  struct Case {
    const char* name;
    std::string request;
    std::string refusal;
    std::string store;
  };
  const std::string note = note_text(text_note("n1"));
  // In the raw string \t reaches the JSON parser as an escape, so the first account is a space, a
  // tab and a space: blank, and treated like one that is absent.
  const Case cases[] = {
      {"owned with a blank account",
       R"({"op":"note_save","note":)" + note + R"(,"owned":true,"account":" \t "})",
       "owned note needs an account", ""},
      {"owned without an account", R"({"op":"note_save","note":)" + note + R"(,"owned":true})",
       "owned note needs an account", ""},
      {"no note object", R"({"op":"note_save","note":{"schema":1}})",
       "note is not a valid note object: missing field `id`", ""},
      {"not an object at all", R"({"op":"note_save","note":7})",
       "note is not a valid note object: invalid type: integer `7`, expected struct Note", ""},
      {"refused by the note's rules", R"({"op":"note_save","note":)" + note_text(unconsented) + "}",
       "", "meeting 노트는 동의 기록 없이 만들 수 없다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    const family_testing::Outcome out = run(store, c.request);
    EXPECT_EQ(out.refusal, c.refusal);
    EXPECT_EQ(out.store, c.store);
    EXPECT_EQ(note_count(store), 0);
  }
}

TEST(NoteSave, AnswersTheGivenIdWhenTheStoredStateStays) {
  Store store = Store::open_in_memory();
  // The note is local_only before the request. A new note saved without an account becomes
  // pending, but saving over this one changes its text and leaves the state, so an edit does not
  // put the note into sync.
  store.save_local_note(text_note("n1"));
  EXPECT_EQ(run(store, R"({"op":"note_save","note":)" + note_text(text_note("n1", "edited")) + "}")
                .answer,
            R"({"id":"n1"})");
  EXPECT_EQ(store.note_sync_state("n1").sync_state, "local_only");
  EXPECT_EQ(store.get_note("n1")->note.text, "edited");
}

TEST(NoteGet, AnswersTheNoteWithItsServerRevision) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("fresh", "hi", 10));
  store.save_note(text_note("synced", "hi", 10));
  ASSERT_TRUE(store.mark_note_synced("synced", 10, 4));
  store.save_note(text_note("gone", "hi", 10));
  store.delete_note("gone", 30);

  struct Case {
    const char* id;
    std::string answer;
  };
  // The keys come out sorted, so these three sit between "id" and "server_rev" whenever there is a
  // note.
  const std::string body = R"("meta":{},"origin":"quicknote","schema":1,)";
  // An unset revision is written as null, whereas deleted_at is left out unless the note is
  // deleted. A deleted note is still readable, and its updated_at has moved to the time of
  // deletion, 30.
  const Case cases[] = {
      {"unknown", R"({"note":null})"},
      {"fresh", R"({"note":{"created_at":10,"id":"fresh",)" + body +
                    R"("server_rev":null,"text":"hi","updated_at":10}})"},
      {"synced", R"({"note":{"created_at":10,"id":"synced",)" + body +
                     R"("server_rev":4,"text":"hi","updated_at":10}})"},
      {"gone", R"({"note":{"created_at":10,"deleted_at":30,"id":"gone",)" + body +
                   R"("server_rev":null,"text":"hi","updated_at":30}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(store, R"({"op":"note_get","id":)" + json_string(c.id) + "}").answer, c.answer)
        << c.id;
  }
}

TEST(NoteSummary, DimmedAfterTheFadingPeriod) {
  constexpr std::int64_t kFourteenDays = 14 * 86'400'000LL;
  constexpr std::int64_t kNow = 1'700'000'000'000 + kFourteenDays;
  struct Case {
    // May be in seconds or milliseconds; the size of the number decides which.
    std::int64_t updated_at;
    std::int64_t now;
    std::uint32_t fade_days;
    bool dimmed;
  };
  // 1,700,000,000 is read as seconds and becomes 1,700,000,000,000 ms, so at kNow its age is
  // exactly 14 days, and reaching the period is enough to dim. The distance from INT64_MIN to
  // INT64_MAX does not fit a signed 64-bit number; held at the maximum, about 9.2e18, it still
  // exceeds UINT32_MAX days, about 3.7e17 ms.
  const Case cases[] = {
      {1'700'000'000, kNow, 14, true},                             // seconds, exactly the period
      {1'700'000'000, kNow - 1, 14, false},                        // one millisecond short
      {1'700'000'000, kNow, 0, false},                             // no fading
      {1'700'000'000'000, kNow, 14, true},                         // milliseconds
      {1'700'000'000'001, kNow, 14, false},                        // milliseconds, just short
      {kNow + 5, kNow, 1, false},                                  // in the future
      {99'999'999'999, 99'999'999'999'000 + 86'400'000, 1, true},  // still seconds
      {-99'999'999'999, 0, 1, true},                               // negative seconds
      {INT64_MIN, INT64_MAX, 1, true},                             // the age saturates
      {INT64_MIN, INT64_MAX, UINT32_MAX, true},                    // however long the period
  };
  for (const Case& c : cases) {
    EXPECT_EQ(note_dimmed(c.updated_at, c.now, c.fade_days), c.dimmed)
        << c.updated_at << " " << c.now << " " << c.fade_days;
  }
}

TEST(NoteList, SummariesFiltersAndDimming) {
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  store.save_note(text_note("old", "first words", 100));
  store.save_owned_note(meeting_note("meet"), "acct", false);
  note::Note titled = text_note("new", "second", 200);
  titled.title = "Title";
  // Created at 200 but updated at 1000, so the summary shows the two times apart and only this
  // note is recent in the dimming check.
  titled.updated_at = 1'000;
  store.save_note(titled);

  const json::Tree all = answer_of(store, R"({"op":"note_list","limit":10})");
  EXPECT_EQ(ids_of(all.at("notes")), (Ids{"new", "old", "meet"}));  // ties: id descending
  // Compared byte for byte: sorted keys, no spaces, and a null owner for a note saved without an
  // account. The preview comes from the text, not the title.
  EXPECT_EQ(wire::answer_text(all.at("notes")[0]),
            R"({"created_at":200,"dimmed":false,"id":"new","origin":"quicknote",)"
            R"("preview":"second","sync_owner":null,"sync_state":"pending","title":"Title",)"
            R"("updated_at":1000})");

  struct Case {
    const char* name;
    std::string members;
    Ids ids;
  };
  // An empty origins list matches nothing, whereas leaving it out does not filter. "before" is a
  // position made of time and id: in the descending order both "old" and "meet" follow 100 with
  // "zzz", only "meet" follows 100 with "old", and "new" at 200 lies ahead of either.
  const Case cases[] = {
      {"limit", R"("limit":1)", {"new"}},
      {"no origin at all", R"("limit":10,"origins":[])", {}},
      {"origins", R"("limit":10,"origins":["meeting","call"])", {"meet"}},
      {"account", R"("limit":10,"account":"acct")", {"meet"}},
      {"before", R"("limit":10,"before":{"created_at":100,"id":"zzz"})", {"old", "meet"}},
      {"before, same time", R"("limit":10,"before":{"created_at":100,"id":"old"})", {"meet"}},
      {"negative limit lists all", R"("limit":-1)", {"new", "old", "meet"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids_of(answer_of(store, R"({"op":"note_list",)" + c.members + "}").at("notes")),
              c.ids)
        << c.name;
  }

  // Updated at 1000 s and 100 s: one millisecond short of a day after 1000 s only the older
  // ones have faded.
  const std::int64_t now = (1'000 + 86'400) * 1000LL - 1;
  // now is 87,399,999 ms. The note updated at 1,000,000 ms is 86,399,999 old, one short of a day,
  // while those updated at 100,000 ms are 87,299,999 old and past it.
  const json::Tree faded = answer_of(
      store, R"({"op":"note_list","limit":10,"fade_days":1,"now":)" + std::to_string(now) + "}");
  std::vector<bool> dimmed;
  for (const json::Tree& s : faded.at("notes")) dimmed.push_back(s.at("dimmed").get<bool>());
  EXPECT_EQ(dimmed, (std::vector<bool>{false, true, true}));
  const json::Tree unfaded = answer_of(
      store, R"({"op":"note_list","limit":10,"fade_days":0,"now":)" + std::to_string(now) + "}");
  for (const json::Tree& s : unfaded.at("notes")) EXPECT_FALSE(s.at("dimmed").get<bool>());
}

TEST(NoteList, PagesWithTheCursorNeverRepeatOrSkip) {
  Store store = Store::open_in_memory();
  // Two pairs share a creation time, so the id decides inside them.
  const std::vector<std::pair<std::string, std::int64_t>> notes = {
      {"a", 10}, {"b", 20}, {"c", 20}, {"d", 30}, {"e", 40}, {"f", 40}, {"g", 50}};
  for (const auto& [id, created] : notes) store.save_note(text_note(id, "x", created));
  // Its creation time of 35 puts it between "d" and "e", in the middle of the pages, where a
  // deleted note must neither appear nor take up a place.
  store.save_note(text_note("deleted", "x", 35));
  store.delete_note("deleted", 60);

  Ids seen;
  std::string before;
  std::int64_t last_created = INT64_MAX;
  // Ten rounds are more than seven notes need, so a cursor that fails to advance ends in a failed
  // comparison and not in an endless loop.
  for (int page = 0; page < 10; ++page) {
    const json::Tree answer = answer_of(store, R"({"op":"note_list","limit":3)" + before + "}");
    const json::Tree& list = answer.at("notes");
    // The pages are g f e, then d c b, then a; the fourth is empty and ends the walk.
    if (list.empty()) break;
    for (const json::Tree& s : list) {
      const std::int64_t created = s.at("created_at").get<std::int64_t>();
      EXPECT_LE(created, last_created);
      last_created = created;
      seen.push_back(s.at("id").get<std::string>());
    }
    // The last note of a page becomes the next cursor, after the first page 40 and "e". It needs
    // the id as well: with the time alone, a note sharing that time could be repeated or skipped.
    const json::Tree& last = list.back();
    before = R"(,"before":{"created_at":)" +
             std::to_string(last.at("created_at").get<std::int64_t>()) + R"(,"id":)" +
             json_string(last.at("id").get<std::string>()) + "}";
  }
  // The exact sequence checks both halves: a repeat would add an id and a skip would lose one.
  // Within a pair the higher id comes first.
  EXPECT_EQ(seen, (Ids{"g", "f", "e", "d", "c", "b", "a"}));
}

TEST(NoteSearch, MatchesTextLiterally) {
  Store store = Store::open_in_memory();
  // The texts are chosen against SQL LIKE patterns: there "100%" would also match "100 percent",
  // and the _ in "e_c" would also match the X of "snakeXcase". A query taken as a pattern would
  // therefore find too many notes.
  store.save_note(text_note("percent", "100% sure", 1));
  store.save_note(text_note("plain", "100 percent", 2));
  store.save_note(text_note("under", "snake_case name", 3));
  store.save_note(text_note("any", "snakeXcase name", 4));
  note::Note titled = text_note("titled", "body", 5);
  titled.title = "Weekly PLAN";
  store.save_note(titled);

  struct Case {
    std::string q;
    std::string members;
    Ids ids;
  };
  const Case cases[] = {
      {"%", "", {"percent"}},
      {"100%", "", {"percent"}},
      {"_", "", {"under"}},
      {"e_c", "", {"under"}},
      {"  ", "", {"titled", "any", "under", "plain", "percent"}},  // lists like note_list
      {"plan", "", {"titled"}},                                    // title, any case
      {"SNAKE", "", {"any", "under"}},
      {"snake", R"(,"limit":1)", {"any"}},
      {"snake", R"(,"origins":["meeting"])", {}},
      {"zzz", "", {}},
  };
  for (const Case& c : cases) {
    const std::string members =
        c.members.find("limit") == std::string::npos ? R"(,"limit":10)" + c.members : c.members;
    EXPECT_EQ(
        ids_of(answer_of(store, R"({"op":"note_search","q":)" + json_string(c.q) + members + "}")
                   .at("notes")),
        c.ids)
        << json_string(c.q) << c.members;
  }
}

TEST(NoteDelete, SoftDeletesOnce) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("n1"));
  EXPECT_EQ(run(store, R"({"op":"note_delete","id":"n1","now":500})").answer,
            R"({"deleted":true})");
  // The note is already deleted, so the answer is false, just as for an id that does not exist,
  // and the first deletion time of 500 stays.
  EXPECT_EQ(run(store, R"({"op":"note_delete","id":"n1","now":600})").answer,
            R"({"deleted":false})");
  EXPECT_EQ(run(store, R"({"op":"note_delete","id":"none","now":600})").answer,
            R"({"deleted":false})");
  EXPECT_EQ(store.get_note("n1")->note.deleted_at, 500);
  // The deleted note is still in the pending list, so its deletion can be pushed like an edit.
  EXPECT_EQ(run(store, R"({"op":"note_pending","limit":-1})").answer, R"({"ids":["n1"]})");
}

TEST(RecordingDelete, TakesTheLocalNoteWhole) {
  Store store = Store::open_in_memory();
  store.save_local_note(text_note("rec-1"));
  EXPECT_EQ(run(store, R"({"op":"recording_delete","id":"rec-1","now":500})").answer,
            R"({"deleted":true})");
  // Unlike note_delete, which keeps the row with a deleted_at, this leaves nothing to read back.
  EXPECT_FALSE(store.get_note("rec-1").has_value());
  EXPECT_EQ(run(store, R"({"op":"recording_delete","id":"rec-1","now":600})").answer,
            R"({"deleted":false})");
}

TEST(NotePending, WithAndWithoutAccount) {
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  store.save_note(text_note("unowned", "x", 30));
  store.save_owned_note(text_note("owned", "x", 20), "acct", false);
  // The oldest of the three: if local_only notes were filtered out after the limit was applied, a
  // limit of 1 would come back empty.
  store.save_local_note(text_note("local", "x", 10));

  struct Case {
    std::string members;
    Ids ids;
  };
  // Oldest first, the reverse of note_list: "owned" at 20 precedes "unowned" at 30. Without an
  // account both are listed whoever owns them; with one, only that account's notes are. A limit of
  // 0 gives nothing and -1 sets no limit.
  const Case cases[] = {
      {R"("limit":-1)", {"owned", "unowned"}},
      {R"("limit":1)", {"owned"}},
      {R"("limit":0)", {}},
      {R"("limit":-1,"account":"acct")", {"owned"}},
      {R"("limit":-1,"account":"other")", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_list(answer_of(store, R"({"op":"note_pending",)" + c.members + "}").at("ids")),
              c.ids)
        << c.members;
  }
  store.set_vault_consent("acct", false);
  EXPECT_EQ(run(store, R"({"op":"note_pending","limit":-1,"account":"acct"})").answer,
            R"({"ids":[]})");
}

TEST(NoteMarkSynced, OnlyThePushedVersionOfTheAccountsOwnNote) {
  struct Case {
    const char* name;
    std::string members;  // after the id
    bool consent;
    bool marked;
  };
  // The note's updated_at is 100. A mark for 99 belongs to an older version than the stored one,
  // and accepting it would hide the later edit from sync. Revision 0 is not accepted as one. When
  // an account is named it must own the note and have consent; without an account neither is
  // asked.
  const Case cases[] = {
      {"no account", R"("updated_at":100,"rev":3)", false, true},
      {"edited since the push", R"("updated_at":99,"rev":3)", false, false},
      {"no revision", R"("updated_at":100,"rev":0)", false, false},
      {"owner with consent", R"("updated_at":100,"rev":3,"account":"acct")", true, true},
      {"owner without consent", R"("updated_at":100,"rev":3,"account":"acct")", false, false},
      {"another account", R"("updated_at":100,"rev":3,"account":"other")", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    store.set_vault_consent("acct", true);
    store.set_vault_consent("other", true);
    store.save_owned_note(text_note("n1"), "acct", false);
    // Done after the save, because the note has to be pending first; without consent it would have
    // been saved as local_only.
    if (!c.consent) store.set_vault_consent("acct", false);
    EXPECT_EQ(run(store, R"({"op":"note_mark_synced","id":"n1",)" + c.members + "}").answer,
              c.marked ? R"({"marked":true})" : R"({"marked":false})");
    // A refused mark leaves the note pending, so it stays in line for another push.
    EXPECT_EQ(store.note_sync_state("n1").sync_state, c.marked ? "synced" : "pending");
  }
  Store store = Store::open_in_memory();
  EXPECT_EQ(run(store, R"({"op":"note_mark_synced","id":"x","updated_at":1,"rev":1,"account":"a"})")
                .answer,
            R"({"marked":false})");
}

TEST(NoteMarkLocalOnly, TakesTheNoteOutOfSync) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("n1"));
  EXPECT_EQ(run(store, R"({"op":"note_mark_local_only","id":"n1"})").answer, R"({"marked":true})");
  EXPECT_EQ(store.note_sync_state("n1").sync_state, "local_only");
  EXPECT_EQ(run(store, R"({"op":"note_mark_local_only","id":"none"})").answer,
            R"({"marked":false})");
}

TEST(NoteAudio, PendingChunksAndUploads) {
  Store store = Store::open_in_memory();
  note::Note n = text_note("n1");
  n.audio = {chunk("rec/a.m4a"), chunk("rec/b.m4a")};
  // Gives the second chunk its own hash, so a mix-up of the two would show; chunk() fills in 64
  // times "a".
  n.audio[1].sha256 = std::string(64, 'b');
  store.save_note(n);
  note::Note local = text_note("local");
  local.audio = {chunk("rec/c.m4a")};
  // This note has audio too, but it is local_only, so its chunk must not be offered for upload.
  store.save_local_note(local);

  const std::string a = std::string(64, 'a');
  const std::string b = std::string(64, 'b');
  EXPECT_EQ(run(store, R"({"op":"note_audio_pending","limit":10})").answer,
            R"({"chunks":[{"idx":0,"key":"rec/a.m4a","note_id":"n1","sha256":")" + a +
                R"("},{"idx":1,"key":"rec/b.m4a","note_id":"n1","sha256":")" + b + R"("}]})");
  EXPECT_EQ(run(store, R"({"op":"note_audio_uploaded","note_id":"n1","idx":0})").answer,
            R"({"marked":true})");
  EXPECT_EQ(run(store, R"({"op":"note_audio_uploaded","note_id":"n1","idx":7})").answer,
            R"({"marked":false})");
  // The remaining chunk keeps index 1 after chunk 0 is done: the index is its position in the
  // note, not in this list.
  EXPECT_EQ(run(store, R"({"op":"note_audio_pending","limit":10})").answer,
            R"({"chunks":[{"idx":1,"key":"rec/b.m4a","note_id":"n1","sha256":")" + b + R"("}]})");
  EXPECT_EQ(run(store, R"({"op":"note_audio_pending","limit":0})").answer, R"({"chunks":[]})");
}

TEST(NoteCursor, OnlyEverGrows) {
  struct Step {
    std::string request;
    std::string answer;
  };
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  // The steps share one store, so their order matters. The shared cursor goes from 0 to 100,
  // ignores 50 and moves on to 101. "acct" goes to 40 and ignores 30, while "nobody" has no
  // consent and stays at 0. A write that changes nothing still answers ok, so only the read after
  // it tells. The last step shows that the account writes did not touch the shared 101.
  const Step steps[] = {
      {R"({"op":"note_cursor"})", R"({"pulled_until":0})"},
      {R"({"op":"note_set_cursor","pulled_until":100,"now":5})", R"({"ok":true})"},
      {R"({"op":"note_cursor"})", R"({"pulled_until":100})"},
      {R"({"op":"note_set_cursor","pulled_until":50,"now":6})", R"({"ok":true})"},
      {R"({"op":"note_cursor"})", R"({"pulled_until":100})"},
      {R"({"op":"note_set_cursor","pulled_until":101,"now":7})", R"({"ok":true})"},
      {R"({"op":"note_cursor"})", R"({"pulled_until":101})"},
      // The account's cursor is its own, and moves only forward and only with consent.
      {R"({"op":"note_cursor","account":"acct"})", R"({"pulled_until":0})"},
      {R"({"op":"note_set_cursor","pulled_until":40,"now":1,"account":"acct"})", R"({"ok":true})"},
      {R"({"op":"note_set_cursor","pulled_until":30,"now":1,"account":"acct"})", R"({"ok":true})"},
      {R"({"op":"note_cursor","account":"acct"})", R"({"pulled_until":40})"},
      {R"({"op":"note_set_cursor","pulled_until":90,"now":1,"account":"nobody"})",
       R"({"ok":true})"},
      {R"({"op":"note_cursor","account":"nobody"})", R"({"pulled_until":0})"},
      {R"({"op":"note_cursor"})", R"({"pulled_until":101})"},
  };
  for (const Step& s : steps) EXPECT_EQ(run(store, s.request).answer, s.answer) << s.request;
  // 7 comes from the last shared write. The later account writes carried 1 and did not replace it.
  EXPECT_EQ(store.connection().query_value<std::int64_t>("SELECT last_run_at FROM sync_cursor"), 7);
}

TEST(NoteConflicts, CopyListAndResolution) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("mine", "mine", 10));
  ASSERT_TRUE(store.mark_note_synced("mine", 10, 1));
  // Saving again after the mark makes the note pending at revision 1. The pulled revision 2 is
  // newer and its text differs, which together give a conflict.
  store.save_note(text_note("mine", "edited here", 10));
  note::Note theirs = text_note("mine", "edited there", 10);
  theirs.updated_at = 20;
  const json::Tree merged =
      answer_of(store, R"({"op":"note_merge","rev":2,"remote":)" + note_text(theirs) + "}");
  EXPECT_EQ(wire::answer_text(merged), R"({"applied":false,"decision":"conflict"})");

  EXPECT_EQ(run(store, R"({"op":"note_conflicts"})").answer, R"({"ids":["mine"]})");
  EXPECT_EQ(run(store, R"({"op":"note_conflict_copy","id":"mine"})").answer,
            R"({"note":)" + wire::answer_text(note::to_tree(theirs)) + R"(,"rev":2})");
  EXPECT_EQ(run(store, R"({"op":"note_conflict_copy","id":"none"})").answer,
            R"({"note":null,"rev":null})");
  EXPECT_EQ(
      run(store, R"({"op":"note_resolve_conflict","id":"none","keep_mine":true,"now":9})").answer,
      R"({"resolved":false})");

  // A copy that no longer reads as JSON is refused rather than answered.
  store.connection().execute("UPDATE notes SET conflict_remote = '{\"id\":' WHERE id = 'mine'");
  // The stored text breaks off after the colon, six characters in, hence column 6.
  EXPECT_EQ(run(store, R"({"op":"note_conflict_copy","id":"mine"})").refusal,
            "stored conflict copy is not JSON: EOF while parsing a value at line 1 column 6");
  // Puts a readable copy back, because resolving below takes the note from it.
  store.connection().execute("UPDATE notes SET conflict_remote = ?1 WHERE id = 'mine'",
                             note_text(theirs));

  // Giving up the local version replaces it with the copy and marks it synced at the copy's
  // revision, 2. That settles the conflict, so the later request to keep mine has nothing left to
  // act on.
  EXPECT_EQ(
      run(store, R"({"op":"note_resolve_conflict","id":"mine","keep_mine":false,"now":30})").answer,
      R"({"resolved":true})");
  EXPECT_EQ(store.get_note("mine")->note.text, "edited there");
  EXPECT_EQ(store.note_sync_state("mine"), (storage::NoteSyncState{"synced", 2}));
  EXPECT_EQ(run(store, R"({"op":"note_conflicts"})").answer, R"({"ids":[]})");
  EXPECT_EQ(
      run(store, R"({"op":"note_resolve_conflict","id":"mine","keep_mine":true,"now":40})").answer,
      R"({"resolved":false})");
}

TEST(NoteConflicts, KeepingMineMakesItPendingAgain) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("n1", "mine", 10));
  ASSERT_TRUE(store.mark_note_conflict("n1", note_text(text_note("n1", "theirs", 10)), 5));
  EXPECT_EQ(
      run(store, R"({"op":"note_resolve_conflict","id":"n1","keep_mine":true,"now":70})").answer,
      R"({"resolved":true})");
  EXPECT_EQ(store.get_note("n1")->note.text, "mine");
  // The local text wins but takes the time of the decision, so it counts as a fresh edit.
  EXPECT_EQ(store.get_note("n1")->note.updated_at, 70);
  // The note takes over revision 5 from the copy, so the server version it was weighed against now
  // counts as seen.
  EXPECT_EQ(store.note_sync_state("n1"), (storage::NoteSyncState{"pending", 5}));
}

TEST(RecordingCheckpoint, CreatesThenAppends) {
  Store store = Store::open_in_memory();
  note::Note seed = meeting_note("meet-1", "");
  seed.origin = note::Origin::Meeting;
  // Left without its closing brace: each call adds its own sequence and text and closes the
  // object.
  const std::string base = R"({"op":"recording_checkpoint","seed":)" + note_text(seed) +
                           R"(,"account":"acct","session":"s1","transcript":[],"now":500)";
  EXPECT_EQ(run(store, base + R"(,"sequence":1,"text":"Hello"})").answer, R"({"applied":true})");
  EXPECT_EQ(run(store, base + R"(,"sequence":2,"text":"again"})").answer, R"({"applied":true})");
  // Sequence 2 was already taken, so the text "repeat" is dropped, yet the answer is still true: a
  // caller that sends a checkpoint twice sees success both times.
  EXPECT_EQ(run(store, base + R"(,"sequence":2,"text":"repeat"})").answer, R"({"applied":true})");
  const std::optional<storage::StoredNote> stored = store.get_note("meet-1");
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->note.text.find("Hello"), std::string::npos);
  EXPECT_NE(stored->note.text.find("again"), std::string::npos);
  EXPECT_EQ(stored->note.text.find("repeat"), std::string::npos);

  struct Case {
    const char* name;
    std::string request;
    std::string refusal;
    std::string store;
  };
  // A seed that does not parse is a refusal with the parser's own message. An empty account and a
  // sequence of 0 get past parsing and are rejected by the store, which is why the calls above
  // count from 1.
  const Case cases[] = {
      {"seed is no note",
       R"({"op":"recording_checkpoint","seed":{"id":"x"},"account":"acct","session":"s1",)"
       R"("sequence":1,"text":"t","transcript":[],"now":1})",
       "missing field `schema`", ""},
      {"no account",
       R"({"op":"recording_checkpoint","seed":)" + note_text(meeting_note("meet-2", "")) +
           R"(,"account":"","session":"s1","sequence":1,"text":"t","transcript":[],"now":1})",
       "", "invalid recording checkpoint"},
      {"sequence 0",
       R"({"op":"recording_checkpoint","seed":)" + note_text(meeting_note("meet-2", "")) +
           R"(,"account":"acct","session":"s1","sequence":0,"text":"t","transcript":[],"now":1})",
       "", "invalid recording checkpoint"},
  };
  for (const Case& c : cases) {
    const family_testing::Outcome out = run(store, c.request);
    EXPECT_EQ(out.refusal, c.refusal) << c.name;
    EXPECT_EQ(out.store, c.store) << c.name;
  }
}

}  // namespace
}  // namespace quendrile::store_bridge
