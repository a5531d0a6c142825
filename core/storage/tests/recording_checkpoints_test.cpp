// Live recording checkpoints: creating the meeting note, appending once per sequence, and the
// checks that refuse a checkpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/storage/tests/note_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::count;
using testing::error_of;
using testing::segment;

// Checks how a live recording grows into one meeting note, checkpoint by checkpoint. The append
// helper hands a seed note, an account and a Checkpoint to append_recording_checkpoint, which
// creates the note from the seed if needed and otherwise adds text and segments to the stored one.
// The last applied sequence of each session is kept in the note's meta.extra, and that entry
// decides whether a checkpoint is applied or skipped. The tests all use the one id set here, and
// the refusal tests expect the same message whichever check fails.
constexpr const char* kId = "rec-live-1";

// The text is empty because a seed that brings text of its own, even one blank, is refused. Its
// times of 1000 lie below the default now of 2000, so a test can tell which of the two was stored.
note::Note seed() {
  note::Note n = testing::meeting_note(kId, "");
  n.title = "Stand-up";
  n.created_at = 1000;
  n.updated_at = 1000;
  n.tags = {"team"};
  return n;
}

using Segments = std::vector<note::Segment>;

// The defaults let a test name only the fields it varies. Designated initialisers must follow the
// order of declaration, so moving a field here can break the calls below.
struct Checkpoint {
  std::string session = "s1";
  std::string text;
  std::uint64_t sequence = 1;
  Segments transcript = {};
  std::int64_t now = 2000;
};

void append(Store& store, const Checkpoint& c, const note::Note& from = seed(),
            std::string_view account = "acct") {
  store.append_recording_checkpoint(from, account, c.session, c.text, c.sequence, c.transcript,
                                    c.now);
}

std::vector<std::string> transcript_texts(Store& store) {
  std::vector<std::string> texts;
  // The note is copied into a variable first because looping over a member of the temporary result
  // would, before C++23, read it after its destruction.
  const StoredNote read = *store.get_note(kId);
  for (const auto& s : read.note.transcript) texts.push_back(s.text);
  return texts;
}

TEST(RecordingCheckpoints, FirstCheckpointCreatesTheMeetingNote) {
  Store store = Store::open_in_memory();
  append(store,
         {.text = "H", .sequence = 1, .transcript = {segment(0, 10, "a"), segment(10, 20, "b")}});

  const StoredNote read = *store.get_note(kId);
  EXPECT_EQ(read.note.origin, note::Origin::Meeting);
  EXPECT_EQ(read.note.text, "H");
  EXPECT_EQ(read.note.title, "Stand-up");
  EXPECT_EQ(read.note.tags, (std::vector<std::string>{"team"}));
  EXPECT_EQ(read.note.created_at, 1000);
  EXPECT_EQ(read.note.updated_at, 2000);
  EXPECT_EQ(read.note.meta.consent, seed().meta.consent);
  // The seed has no extra entries, so both come from the call: the account argument, and a key
  // made of "recording_checkpoint." and the session name, with the sequence as decimal text.
  EXPECT_EQ(read.note.meta.extra,
            (std::map<std::string, std::string>{{"recording_account", "acct"},
                                                {"recording_checkpoint.s1", "1"}}));
  EXPECT_EQ(transcript_texts(store), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(count(store.connection(), "note_transcript", "idx IN (0, 1)"), 2);
  EXPECT_EQ(store.note_sync_state(kId), (NoteSyncState{"local_only", std::nullopt}));
  // The account is recorded only in meta.extra. The sync owner stays unset, and the note starts as
  // local only.
  EXPECT_EQ(store.note_sync_owner(kId), std::nullopt);
}

TEST(RecordingCheckpoints, EachSequenceAppliesOnce) {
  Store store = Store::open_in_memory();
  struct Step {
    Checkpoint checkpoint;
    std::string text;
    std::vector<std::string> segments;
    std::string stored_sequence;
  };
  // The steps build on each other in one store. Sequence 1 is applied and its repeat skipped; 3 is
  // applied although 2 has not come; the late 2 is then skipped because it is not above 3, so its
  // text is not added. Session "s2" starts at 1 under its own key and leaves the "3" of "s1"
  // alone.
  const Step steps[] = {
      {{.text = "one ", .sequence = 1, .transcript = {segment(0, 1, "a")}}, "one ", {"a"}, "1"},
      {{.text = "one ", .sequence = 1, .transcript = {segment(0, 1, "a")}}, "one ", {"a"}, "1"},
      {{.text = "three", .sequence = 3, .transcript = {segment(1, 2, "b"), segment(2, 3, "c")}},
       "one three",
       {"a", "b", "c"},
       "3"},
      {{.text = "two", .sequence = 2, .transcript = {segment(1, 2, "late")}},
       "one three",
       {"a", "b", "c"},
       "3"},
      // Another session counts on its own in the same note.
      {{.session = "s2", .text = "!", .sequence = 1}, "one three!", {"a", "b", "c"}, "3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text + " at " + std::to_string(s.checkpoint.sequence));
    append(store, s.checkpoint);
    const StoredNote read = *store.get_note(kId);
    EXPECT_EQ(read.note.text, s.text);
    EXPECT_EQ(transcript_texts(store), s.segments);
    EXPECT_EQ(read.note.meta.extra.at("recording_checkpoint.s1"), s.stored_sequence);
  }
  EXPECT_EQ(store.get_note(kId)->note.meta.extra.at("recording_checkpoint.s2"), "1");
  // Three segments carry the indexes 0, 1 and 2, so a later checkpoint continues the numbering
  // where the stored transcript ends.
  EXPECT_EQ(store.connection().query_value<std::int64_t>("SELECT MAX(idx) FROM note_transcript"),
            2);
}

TEST(RecordingCheckpoints, StoredSequenceForms) {
  struct Case {
    std::string stored;
    bool applied;  // is sequence 5 applied?
  };
  // The checkpoint is applied when 5 is above the stored number. "+7" and "007" both read as 7 and
  // block it. Text that does not read as an unsigned 64-bit number, such as "-1", "5 " with its
  // trailing blank or the twenty nines, counts as no earlier checkpoint and lets it through.
  const Case cases[] = {
      {"4", true},  {"5", false}, {"+7", false}, {"007", false},
      {"x", true},  {"", true},   {"-1", true},  {"99999999999999999999", true},
      {"5 ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stored '" + c.stored + "'");
    Store store = Store::open_in_memory();
    note::Note n = seed();
    n.text = "started";
    n.meta.extra["recording_checkpoint.s1"] = c.stored;
    store.save_local_note(n);
    append(store, {.text = "+", .sequence = 5});
    EXPECT_EQ(store.get_note(kId)->note.text, c.applied ? "started+" : "started");
  }
}

TEST(RecordingCheckpoints, EmptyFirstCheckpointCreatesNothing) {
  Store store = Store::open_in_memory();
  // With neither text nor segments there is nothing to keep, so no note is made and the sequence
  // is not recorded.
  append(store, {.text = "", .sequence = 1});
  EXPECT_FALSE(store.get_note(kId));
  // One segment is enough to create the note, even with empty text.
  append(store, {.text = "", .sequence = 2, .transcript = {segment(0, 1, "a")}});
  EXPECT_EQ(transcript_texts(store), (std::vector<std::string>{"a"}));
  EXPECT_EQ(store.get_note(kId)->note.meta.extra.at("recording_checkpoint.s1"), "2");
  // Once the note exists an empty checkpoint is applied: its sequence is recorded.
  append(store, {.text = "", .sequence = 3});
  EXPECT_EQ(store.get_note(kId)->note.meta.extra.at("recording_checkpoint.s1"), "3");
}

TEST(RecordingCheckpoints, UpdatedAtNeverGoesBackAndStateReturnsToLocalOnly) {
  Store store = Store::open_in_memory();
  append(store, {.text = "a", .sequence = 1, .now = 5000});
  // The note is put into another state by SQL so that the next checkpoint has something to turn
  // back to local only.
  store.connection().execute("UPDATE notes SET sync_state = 'synced'");
  // The time 3000 is before the stored 5000, so the text is added but updated_at keeps the larger
  // value.
  append(store, {.text = "b", .sequence = 2, .now = 3000});
  EXPECT_EQ(store.get_note(kId)->note.updated_at, 5000);
  EXPECT_EQ(store.note_sync_state(kId).sync_state, "local_only");

  Store fresh = Store::open_in_memory();
  note::Note late = seed();
  late.updated_at = 9000;
  // The same rule holds on creation: the later of the seed's 9000 and the now of 2000 is stored.
  append(fresh, {.text = "a", .now = 2000}, late);
  EXPECT_EQ(fresh.get_note(kId)->note.updated_at, 9000);
}

TEST(RecordingCheckpoints, ArgumentsRefusedBeforeTheDatabase) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The segment's times are valid, so conf alone decides whether the checkpoint is accepted.
  auto with_conf = [](float conf) {
    note::Segment s = segment(0, 10, "x");
    s.conf = conf;
    return Segments{s};
  };
  // The change function gets the seed, the checkpoint and the account by reference and alters one
  // of them in an otherwise valid call, so a refusal can be put down to that change.
  struct Case {
    const char* label;
    std::function<void(note::Note&, Checkpoint&, std::string&)> change;
    bool accepted;
  };
  // Accepted rows mark the edges of the rules: t1 may equal t0, conf may be exactly 0.0 or 1.0,
  // schema 0 passes while 2 does not, and an account of one blank passes while an empty one does
  // not. In the last row, the byte c3 opens a two-byte UTF-8 character that never ends, so the
  // text is not valid UTF-8.
  const Case cases[] = {
      {"valid", [](note::Note&, Checkpoint&, std::string&) {}, true},
      {"origin call",
       [](note::Note& n, Checkpoint&, std::string&) { n.origin = note::Origin::Call; }, false},
      {"schema 2", [](note::Note& n, Checkpoint&, std::string&) { n.schema = 2; }, false},
      {"schema 0", [](note::Note& n, Checkpoint&, std::string&) { n.schema = 0; }, true},
      {"empty account", [](note::Note&, Checkpoint&, std::string& a) { a.clear(); }, false},
      {"blank account", [](note::Note&, Checkpoint&, std::string& a) { a = " "; }, true},
      {"deleted seed", [](note::Note& n, Checkpoint&, std::string&) { n.deleted_at = 1; }, false},
      {"empty session", [](note::Note&, Checkpoint& c, std::string&) { c.session.clear(); }, false},
      {"sequence 0", [](note::Note&, Checkpoint& c, std::string&) { c.sequence = 0; }, false},
      {"seed with audio",
       [](note::Note& n, Checkpoint&, std::string&) { n.audio = {testing::chunk("k")}; }, false},
      {"seed with a link",
       [](note::Note& n, Checkpoint&, std::string&) {
         n.links = {note::Link{note::Link::Project{"p"}}};
       },
       false},
      {"seed with a segment",
       [](note::Note& n, Checkpoint&, std::string&) { n.transcript = {segment(0, 1, "s")}; },
       false},
      {"seed text of one blank", [](note::Note& n, Checkpoint&, std::string&) { n.text = " "; },
       false},
      {"t1 before t0",
       [](note::Note&, Checkpoint& c, std::string&) { c.transcript = {segment(10, 9, "x")}; },
       false},
      {"t1 equal to t0",
       [](note::Note&, Checkpoint& c, std::string&) { c.transcript = {segment(10, 10, "x")}; },
       true},
      {"conf 1.0",
       [&](note::Note&, Checkpoint& c, std::string&) { c.transcript = with_conf(1.0f); }, true},
      {"conf 0.0",
       [&](note::Note&, Checkpoint& c, std::string&) { c.transcript = with_conf(0.0f); }, true},
      {"conf 1.0001",
       [&](note::Note&, Checkpoint& c, std::string&) { c.transcript = with_conf(1.0001f); }, false},
      {"conf negative",
       [&](note::Note&, Checkpoint& c, std::string&) { c.transcript = with_conf(-0.1f); }, false},
      {"conf NaN", [&](note::Note&, Checkpoint& c, std::string&) { c.transcript = with_conf(nan); },
       false},
      {"conf infinite",
       [&](note::Note&, Checkpoint& c, std::string&) {
         c.transcript = with_conf(std::numeric_limits<float>::infinity());
       },
       false},
      {"no consent", [](note::Note& n, Checkpoint&, std::string&) { n.meta.consent.clear(); },
       false},
      {"other recording account",
       [](note::Note& n, Checkpoint&, std::string&) {
         // The seed may name a recording account only if it agrees with the account argument,
         // which is "acct" here.
         n.meta.extra["recording_account"] = "acct-b";
       },
       false},
      {"meta JSON cannot carry",
       [](note::Note& n, Checkpoint&, std::string&) { n.meta.app = "\xc3"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    note::Note n = seed();
    Checkpoint checkpoint{.text = "x", .sequence = 1};
    std::string account = "acct";
    c.change(n, checkpoint, account);
    if (c.accepted) {
      append(store, checkpoint, n, account);
      EXPECT_EQ(store.get_note(kId)->note.text, "x");
    } else {
      const StoreError error = error_of([&] { append(store, checkpoint, n, account); });
      // The checks share one code and one message, so only the trace label tells which case went
      // wrong.
      EXPECT_EQ(error.primary_code(), SQLITE_CONSTRAINT);
      EXPECT_EQ(error.message(), "invalid recording checkpoint");
      // Refusal must come before anything is written, so the new store still holds no note.
      EXPECT_EQ(count(store.connection(), "notes"), 0);
    }
  }
}

TEST(RecordingCheckpoints, StoredNoteMustFitTheRecording) {
  struct Case {
    const char* label;
    std::function<void(Store&)> store_note;
  };
  // The text "stored" gives the refusal checks a known value to compare with. The change function
  // then alters the note before it is saved.
  auto save_meeting = [](Store& store, std::function<void(note::Note&)> change) {
    note::Note n = seed();
    n.text = "stored";
    change(n);
    store.save_local_note(n);
  };
  const Case cases[] = {
      {"owned by another account",
       [&](Store& s) {
         // This note has an owner but no recording_account entry, so only the owner can cause the
         // refusal; the next case is the reverse.
         note::Note n = seed();
         n.text = "stored";
         s.save_note_with_local_only(n, true, "acct-b");
       }},
      {"another recording account",
       [&](Store& s) {
         save_meeting(s, [](note::Note& n) { n.meta.extra["recording_account"] = "acct-b"; });
       }},
      {"deleted",
       [&](Store& s) {
         save_meeting(s, [](note::Note&) {});
         s.delete_note(kId, 1500);
       }},
      {"not a meeting",
       [&](Store& s) { save_meeting(s, [](note::Note& n) { n.origin = note::Origin::Ambient; }); }},
      {"no consent stored",
       [&](Store& s) {
         save_meeting(s, [](note::Note&) {});
         // The column is replaced after a normal save. '{}' is still readable JSON, so it is the
         // lack of consent that refuses the checkpoint.
         s.connection().execute("UPDATE notes SET meta = '{}'");
       }},
      {"unreadable meta",
       [&](Store& s) {
         save_meeting(s, [](note::Note&) {});
         // A lone brace is not complete JSON. The reading failure must come out as the same
         // refusal message and not as a parser error.
         s.connection().execute("UPDATE notes SET meta = '{'");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    c.store_note(store);
    // Reading the raw column works even when its JSON is broken, and it lets the test compare meta
    // character by character.
    const std::string before = testing::column_text(store, kId, "meta");
    const StoreError error = error_of([&] { append(store, {.text = "more", .sequence = 1}); });
    EXPECT_EQ(error.message(), "invalid recording checkpoint");
    EXPECT_EQ(testing::column_text(store, kId, "text"), "stored");
    EXPECT_EQ(testing::column_text(store, kId, "meta"), before);
  }

  // Owned by the same account, or unowned with a matching recording account: applied.
  Store store = Store::open_in_memory();
  note::Note n = seed();
  n.text = "stored";
  // The false flag stores the note as open to syncing under "acct". The checkpoint is accepted
  // because the owners agree, and it turns the note back to local only.
  store.save_note_with_local_only(n, false, "acct");
  append(store, {.text = "+", .sequence = 1});
  EXPECT_EQ(store.get_note(kId)->note.text, "stored+");
  EXPECT_EQ(store.note_sync_state(kId).sync_state, "local_only");
}

}  // namespace
}  // namespace quendrile::storage
