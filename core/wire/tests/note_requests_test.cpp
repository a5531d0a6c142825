// Members of the note requests (defaults, null, ranges, nested records) and their answers.
#include "core/wire/note_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

using testing::failure_of;
using testing::kParsed;
using testing::parse_as;
using testing::refused;

// The note is kept as a JSON tree and its members are not looked at, so an object with just an id,
// a null and the number 5 all read.
TEST(NoteRequests, NoteSaveDefaultsAndAnyNoteValue) {
  const NoteSave plain = parse_as<NoteSave>(R"({"op":"note_save","note":{"id":"n1"}})");
  EXPECT_FALSE(plain.local_only);
  EXPECT_FALSE(plain.owned);
  EXPECT_EQ(plain.account, std::nullopt);
  EXPECT_EQ(plain.note.kind, json::Kind::Object);
  // ASSERT_NE with nullptr checks that the member is there, not what it holds.
  ASSERT_NE(plain.note.find("id"), nullptr);

  const NoteSave full = parse_as<NoteSave>(
      R"({"op":"note_save","note":null,"local_only":true,"account":"a","owned":true})");
  EXPECT_EQ(full.note.kind, json::Kind::Null);  // read as a note by the bridge, not here
  EXPECT_TRUE(full.local_only);
  EXPECT_TRUE(full.owned);
  EXPECT_EQ(full.account, "a");
  // A null account reads like a missing one. The two flags differ: null for local_only or owned is
  // refused in the table below.
  EXPECT_EQ(parse_as<NoteSave>(R"({"op":"note_save","note":5,"account":null})").account,
            std::nullopt);
}

// A list request needs only its limit, so the first request shows the default of each other member
// and the second sets them all.
TEST(NoteRequests, NoteListAndSearchMembers) {
  const NoteList list = parse_as<NoteList>(R"({"op":"note_list","limit":100})");
  EXPECT_EQ(list.limit, 100);
  EXPECT_EQ(list.now, 0);
  EXPECT_EQ(list.fade_days, 0u);
  // The single check fails if any of the three optional members was given a value by default.
  EXPECT_FALSE(list.before || list.origins || list.account);

  // The values sit at or beyond what a store would normally hold: a negative limit, the largest
  // u32 for fade_days and a cursor time below zero. The unknown member x inside the cursor is
  // ignored, as it is at the top level of other requests.
  const NoteList paged = parse_as<NoteList>(
      R"({"op":"note_list","limit":-1,"now":1700000000000,"fade_days":4294967295,)"
      R"("before":{"id":"n-9","created_at":-5,"x":1},"origins":[],"account":"acct"})");
  EXPECT_EQ(paged.limit, -1);
  EXPECT_EQ(paged.now, 1700000000000);
  EXPECT_EQ(paged.fade_days, 4294967295u);
  // The struct takes created_at first and the id second, while the JSON gives them the other way
  // round.
  EXPECT_EQ(paged.before, (NoteCursorArg{-5, "n-9"}));
  // An empty origins list is present but empty, which is not the same as no list at all; code that
  // treats the two alike would lose that difference.
  ASSERT_TRUE(paged.origins.has_value());
  EXPECT_TRUE(paged.origins->empty());
  EXPECT_EQ(paged.account, "acct");

  // In the raw string the two backslashes are one JSON escape, so the query holds a single
  // backslash. The spaces, the percent sign and the underscore arrive untouched, with no trimming
  // or escaping for a search pattern.
  const NoteSearch search = parse_as<NoteSearch>(
      R"({"op":"note_search","q":" 50%_\\ ","limit":3,"origins":["meeting","nope"]})");
  EXPECT_EQ(search.q, " 50%_\\ ");
  EXPECT_EQ(search.limit, 3);
  // The parse does not know the valid origin names, so "nope" stays in the list.
  EXPECT_EQ(search.origins, (std::vector<std::string>{"meeting", "nope"}));
}

// Each request has one flaw, so the expected text shows which member the parse stops at.
TEST(NoteRequests, Refusals) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // The cursor must be an object: [5,"a"] is refused even though it has the right values in field
  // order, while transcript segments in the next test may be arrays. A repeated id is an error and
  // not a case of the last one winning. The string "true" is not turned into a boolean.
  const std::vector<Case> cases = {
      {R"({"op":"note_save"})", refused("missing field `note`")},
      {R"({"op":"note_save","note":{},"local_only":null})",
       refused("invalid type: null, expected a boolean")},
      {R"({"op":"note_save","note":{},"owned":null})",
       refused("invalid type: null, expected a boolean")},
      {R"({"op":"note_save","note":{},"account":5})",
       refused("invalid type: integer `5`, expected a string")},
      {R"({"op":"note_list"})", refused("missing field `limit`")},
      {R"({"op":"note_list","limit":null})", refused("invalid type: null, expected i64")},
      {R"({"op":"note_list","limit":1,"now":null})", refused("invalid type: null, expected i64")},
      {R"({"op":"note_list","limit":1,"fade_days":null})",
       refused("invalid type: null, expected u32")},
      {R"({"op":"note_list","limit":1,"fade_days":-1})",
       refused("invalid value: integer `-1`, expected u32")},
      {R"({"op":"note_list","limit":1,"before":{"created_at":5}})", refused("missing field `id`")},
      {R"({"op":"note_list","limit":1,"before":{"id":"a"}})",
       refused("missing field `created_at`")},
      {R"({"op":"note_list","limit":1,"before":[5,"a"]})",
       refused("invalid type: sequence, expected struct NoteCursorArg")},
      {R"({"op":"note_list","limit":1,"before":{"created_at":1,"id":"a","id":"b"}})",
       refused("duplicate field `id`")},
      {R"({"op":"note_list","limit":1,"origins":"meeting"})",
       refused("invalid type: string \"meeting\", expected a sequence")},
      {R"({"op":"note_list","limit":1,"origins":[null]})",
       refused("invalid type: null, expected a string")},
      {R"({"op":"note_search","limit":1})", refused("missing field `q`")},
      {R"({"op":"note_search","q":"x"})", refused("missing field `limit`")},
      {R"({"op":"note_delete","id":"a"})", refused("missing field `now`")},
      {R"({"op":"note_mark_local_only"})", refused("missing field `id`")},
      {R"({"op":"note_conflict_copy","id":7})",
       refused("invalid type: integer `7`, expected a string")},
      {R"({"op":"note_resolve_conflict","id":"a","now":1})", refused("missing field `keep_mine`")},
      {R"({"op":"note_resolve_conflict","id":"a","keep_mine":"true","now":1})",
       refused("invalid type: string \"true\", expected a boolean")},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

constexpr const char* kSeed =
    R"({"id":"rec-1","schema":1,"origin":"meeting","created_at":1,"updated_at":1})";

// The argument is a list of members without a leading or trailing comma, since the comma before it
// is supplied here. Sequence and transcript are left to the caller so that each case can spoil or
// omit them.
std::string checkpoint(const std::string& members) {
  // The first piece is made a std::string because kSeed is a plain char pointer, and two pointers
  // cannot be joined with +.
  return std::string(R"({"op":"recording_checkpoint","seed":)") + kSeed +
         R"(,"account":"a","session":"s","text":"t","now":9,)" + members + "}";
}

TEST(NoteRequests, RecordingCheckpoint) {
  // The transcript mixes two forms of segment: an object with named members, and an array whose
  // places stand for the members, the third being the speaker.
  const RecordingCheckpoint c = parse_as<RecordingCheckpoint>(checkpoint(
      R"("sequence":18446744073709551615,"transcript":[{"t0_ms":0,"t1_ms":5,"text":"hi",)"
      R"("lang":"en","conf":0.5},[5,9,"S2","there",null,"ko"]])"));
  EXPECT_EQ(c.seed.kind, json::Kind::Object);
  EXPECT_EQ(c.account, "a");
  EXPECT_EQ(c.session, "s");
  // This is the largest 64-bit unsigned value. It fits neither a signed integer nor, exactly, a
  // double, so a reader that passed through either would change it.
  EXPECT_EQ(c.sequence, 18446744073709551615u);
  EXPECT_EQ(c.text, "t");
  EXPECT_EQ(c.now, 9);
  ASSERT_EQ(c.transcript.size(), 2u);
  // An exact comparison works here because 0.5 has an exact binary form.
  EXPECT_EQ(c.transcript[0].conf, 0.5f);
  EXPECT_EQ(c.transcript[1].speaker, "S2");
  // The seed is any JSON value at this stage.
  EXPECT_EQ(failure_of(R"({"op":"recording_checkpoint","seed":null,"account":"a","session":"s",)"
                       R"("sequence":1,"text":"","transcript":[],"now":0})"),
            kParsed);

  struct Case {
    std::string members;
    std::string failure;
  };
  // Both members left to the caller are required, and null does not stand for an empty transcript.
  // The last case shows that an object segment needs its lang, while conf and speaker are not what
  // the parse complains about.
  const std::vector<Case> cases = {
      {R"("sequence":-1,"transcript":[])", refused("invalid value: integer `-1`, expected u64")},
      {R"("sequence":1.0,"transcript":[])",
       refused("invalid type: floating point `1.0`, expected u64")},
      {R"("transcript":[])", refused("missing field `sequence`")},
      {R"("sequence":1)", refused("missing field `transcript`")},
      {R"("sequence":1,"transcript":null)", refused("invalid type: null, expected a sequence")},
      {R"("sequence":1,"transcript":[{"t0_ms":0,"t1_ms":1,"text":""}])",
       refused("missing field `lang`")},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(checkpoint(c.members)), c.failure) << c.members;
  // This request is written out because the helper always adds an account. A checkpoint must have
  // one, unlike note_save, where it is optional.
  EXPECT_EQ(failure_of(R"({"op":"recording_checkpoint","seed":{},"session":"s","sequence":1,)"
                       R"("text":"","transcript":[],"now":0})"),
            refused("missing field `account`"));
}

TEST(NoteAnswers, WrittenWithSortedKeys) {
  // The schema, the meta and the title are not set, so the expected texts also show what a note
  // gives for them: 1, an empty object, and no title member.
  note::Note note;
  note.id = "n1";
  note.origin = note::Origin::Meeting;
  note.created_at = 10;
  note.updated_at = 20;
  note.deleted_at = 30;
  note.text = "hi";
  struct Case {
    json::Tree answer;
    std::string text;
  };
  // The tree is a named local because its address is passed to conflict_copy, and the member z
  // shows that unfamiliar members are written out as they stand.
  const json::Tree copy = json::parse_tree(R"({"id":"n1","z":[1]})");
  // Keys are sorted but list elements keep their order, so ids stays b, a and n2 stays ahead of
  // n1. With no note, the revision 5 given to note_found is dropped; with a note, it goes inside
  // as server_rev, or null when there is none. A conflict copy instead keeps its revision beside
  // the note, as rev.
  const std::vector<Case> cases = {
      {answer::note_saved("n1"), R"({"id":"n1"})"},
      {answer::note_found(nullptr, 5), R"({"note":null})"},
      {answer::note_found(&note, std::nullopt),
       R"({"note":{"created_at":10,"deleted_at":30,"id":"n1","meta":{},"origin":"meeting",)"
       R"("schema":1,"server_rev":null,"text":"hi","updated_at":20}})"},
      {answer::note_found(&note, 7),
       R"({"note":{"created_at":10,"deleted_at":30,"id":"n1","meta":{},"origin":"meeting",)"
       R"("schema":1,"server_rev":7,"text":"hi","updated_at":20}})"},
      {answer::notes({}), R"({"notes":[]})"},
      {answer::notes({NoteSummary{"n2", "quicknote", std::nullopt, "pre", 1, 2, "local_only",
                                  std::nullopt, false},
                      NoteSummary{"n1", "call", "T", "", 0, 0, "synced", "acct", true}}),
       R"({"notes":[{"created_at":1,"dimmed":false,"id":"n2","origin":"quicknote",)"
       R"("preview":"pre","sync_owner":null,"sync_state":"local_only","title":null,)"
       R"("updated_at":2},{"created_at":0,"dimmed":true,"id":"n1","origin":"call",)"
       R"("preview":"","sync_owner":"acct","sync_state":"synced","title":"T","updated_at":0}]})"},
      {answer::note_deleted(false), R"({"deleted":false})"},
      {answer::marked(true), R"({"marked":true})"},
      {answer::ids({"b", "a"}), R"({"ids":["b","a"]})"},
      {answer::conflict_copy(nullptr, std::nullopt), R"({"note":null,"rev":null})"},
      {answer::conflict_copy(&copy, 12), R"({"note":{"id":"n1","z":[1]},"rev":12})"},
      {answer::conflict_resolved(true), R"({"resolved":true})"},
      {answer::checkpoint_applied(), R"({"applied":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write_compact(c.answer), c.text);
}

}  // namespace
}  // namespace quendrile::wire
