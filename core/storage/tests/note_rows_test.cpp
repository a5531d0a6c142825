// Writing and reading whole notes: rows and child rows, store-owned columns, owner guards,
// soft delete and lenient reads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/note_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::chunk;
using testing::column_text;
using testing::count;
using testing::error_of;
using testing::force_state;
using testing::meeting_note;
using testing::note_count;
using testing::segment;
using testing::text_note;

// Fills the text, title, audio, transcript, fields, meta, links and tags, so that one comparison
// covers the row and its child rows. 0.75 and 0.5 are exact in binary, which lets the test compare
// them for equality after storing.
note::Note full_note() {
  note::Note n = meeting_note("n-full", "Full text");
  n.created_at = 1'700'000'000;
  n.updated_at = 1'700'000'100;
  n.title = "Weekly";
  n.audio = {chunk("a/0.m4a"), chunk("a/1.m4a")};
  n.transcript = {segment(0, 1000, "Hello"), segment(1000, 2000, "there")};
  n.transcript[1].speaker = "spk-1";
  n.transcript[1].conf = 0.75f;
  n.fields["summary"] = json::Tree::object({{"markdown", "# Notes"}});
  n.fields["count"] = 3;
  n.fields["ratio"] = 0.5;
  n.meta.app = "Calendar";
  n.meta.extra["k"] = "v";
  n.links = {note::Link{note::Link::DerivedFrom{"n-src", "tpl"}},
             note::Link{note::Link::Project{"apollo"}}};
  n.tags = {"work", "weekly"};
  return n;
}

TEST(NoteRows, RoundTripAndStoredForms) {
  Store store = Store::open_in_memory();
  const note::Note n = full_note();
  store.save_note(n);

  std::optional<StoredNote> read = store.get_note(n.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->note, n);
  EXPECT_FALSE(read->lossy());

  // Keys are stored in sorted order, count before ratio before summary, although summary was set
  // first. The stored text therefore does not depend on the order in which a caller fills the map.
  EXPECT_EQ(column_text(store, n.id, "fields"),
            R"({"count":3,"ratio":0.5,"summary":{"markdown":"# Notes"}})");
  EXPECT_EQ(column_text(store, n.id, "tags"), R"(["work","weekly"])");
  EXPECT_EQ(column_text(store, n.id, "origin"), "meeting");
  auto& db = store.connection();
  // The inner query sorts by idx before group_concat joins the rows. The link kind is stored
  // twice, in its own column and inside the payload.
  EXPECT_EQ(db.query_value<std::string>(
                "SELECT group_concat(kind || '=' || payload, ' ') FROM "
                "(SELECT kind, payload FROM note_links WHERE note_id = 'n-full' ORDER BY idx)"),
            R"(derived_from={"kind":"derived_from","note_id":"n-src","template":"tpl"} )"
            R"(project={"kind":"project","project":"apollo"})");
  // Saving leaves new audio rows without a local path and not yet uploaded; neither value is part
  // of the note passed in.
  EXPECT_EQ(count(db, "note_audio", "local_path IS NULL AND uploaded = 0"), 2);
  EXPECT_EQ(store.note_sync_state(n.id), (NoteSyncState{"pending", std::nullopt}));
  EXPECT_EQ(note_count(store), 1);

  note::Note empty_meta = text_note("n-plain");
  store.save_note(empty_meta);
  // Empty members are written as empty JSON values, not as NULL, and read back equal to the
  // original.
  EXPECT_EQ(column_text(store, "n-plain", "meta"), "{}");
  EXPECT_EQ(column_text(store, "n-plain", "fields"), "{}");
  EXPECT_EQ(column_text(store, "n-plain", "tags"), "[]");
  EXPECT_EQ(store.get_note("n-plain")->note, empty_meta);
  // A missing note is an empty optional, not an error.
  EXPECT_FALSE(store.get_note("missing"));
}

TEST(NoteRows, SyncStateTransitions) {
  enum class Action { SaveLocalOnly, Save, Delete };
  struct Case {
    std::optional<std::string> before;  // none: no row
    Action action;
    std::optional<std::string> after;  // none: still no row
  };
  // A plain save turns synced into pending but leaves conflict and local_only as they are, so an
  // edit neither settles a conflict nor makes a local note eligible for sync. Saving as local wins
  // over any earlier state. Deleting turns synced and conflict into pending and keeps local_only.
  const Case cases[] = {
      {std::nullopt, Action::SaveLocalOnly, "local_only"},
      {std::nullopt, Action::Save, "pending"},
      {std::nullopt, Action::Delete, std::nullopt},
      {"pending", Action::SaveLocalOnly, "local_only"},
      {"pending", Action::Save, "pending"},
      {"pending", Action::Delete, "pending"},
      {"synced", Action::SaveLocalOnly, "local_only"},
      {"synced", Action::Save, "pending"},
      {"synced", Action::Delete, "pending"},
      {"conflict", Action::SaveLocalOnly, "local_only"},
      {"conflict", Action::Save, "conflict"},
      {"conflict", Action::Delete, "pending"},
      {"local_only", Action::SaveLocalOnly, "local_only"},
      {"local_only", Action::Save, "local_only"},
      {"local_only", Action::Delete, "local_only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.before ? *c.before : std::string("no row")) + " action " +
                 std::to_string(static_cast<int>(c.action)));
    Store store = Store::open_in_memory();
    const note::Note n = text_note("n1");
    if (c.before) {
      store.save_note(n);
      // The state and revision are written by SQL to reach combinations directly. No WHERE is
      // needed, as the store holds a single note.
      store.connection().execute("UPDATE notes SET sync_state = ?1, server_rev = 7", *c.before);
    }
    switch (c.action) {
      case Action::SaveLocalOnly:
        store.save_local_note(n);
        break;
      case Action::Save:
        store.save_note(n);
        break;
      case Action::Delete:
        // The result tells whether there was a note to delete; without one the call must not
        // create a row.
        EXPECT_EQ(store.delete_note(n.id, 500), c.before.has_value());
        break;
    }
    if (!c.after) {
      EXPECT_EQ(count(store.connection(), "notes"), 0);
      continue;
    }
    // None of the actions touches the server revision: 7 survives each of them, and a note saved
    // for the first time has none.
    const std::optional<std::int64_t> rev =
        c.before ? std::optional<std::int64_t>(7) : std::nullopt;
    EXPECT_EQ(store.note_sync_state(n.id), (NoteSyncState{*c.after, rev}));
  }
}

TEST(NoteRows, StoreOwnedColumnsSurviveSaves) {
  Store store = Store::open_in_memory();
  note::Note n = text_note("n1", "first", 100);
  store.save_note_with_local_only(n, false, "acct-a");
  // Conflict data is not part of a note, so a save has nothing to set it from and must leave the
  // stored values alone.
  store.connection().execute(
      "UPDATE notes SET conflict_remote = '{}', conflict_rev = 4 WHERE id = 'n1'");

  n.created_at = 50;
  n.updated_at = 20;  // older than the stored one: taken anyway
  n.text = "second";
  // The save brings another owner and an earlier creation time, and neither is taken: the first
  // owner and the time 100 stay. Text and update time do come from the caller, even when the time
  // goes back from 100 to 20.
  store.save_note_with_local_only(n, false, "acct-b");
  store.save_note(n);

  const StoredNote read = *store.get_note("n1");
  EXPECT_EQ(read.note.created_at, 100);
  EXPECT_EQ(read.note.updated_at, 20);
  EXPECT_EQ(read.note.text, "second");
  EXPECT_EQ(store.note_sync_owner("n1"), "acct-a");
  EXPECT_EQ(column_text(store, "n1", "conflict_remote"), "{}");
}

TEST(NoteRows, ChildRowsAreReplacedOnSave) {
  Store store = Store::open_in_memory();
  note::Note n = text_note("n1");
  n.audio = {chunk("c0"), chunk("c1"), chunk("c2")};
  n.transcript = {segment(0, 1, "a"), segment(1, 2, "b")};
  n.links = {note::Link{note::Link::MergedFrom{"x"}}, note::Link{note::Link::SamePerson{"p"}}};
  store.save_note(n);
  // Marks the old rows so that reuse would show: if the save updated the row at idx 0 in place,
  // the new chunk could inherit uploaded = 1 and a path belonging to other audio.
  store.connection().execute("UPDATE note_audio SET uploaded = 1, local_path = '/tmp/x'");

  n.audio = {chunk("c-new")};
  n.transcript.clear();
  n.links = {note::Link{note::Link::Project{"q"}}};
  store.save_note(n);

  auto& db = store.connection();
  // Going from three chunks to one must remove the rows at idx 1 and 2 as well, not just overwrite
  // the first.
  EXPECT_EQ(count(db, "note_audio"), 1);
  EXPECT_EQ(count(db, "note_audio",
                  "idx = 0 AND key = 'c-new' AND uploaded = 0 AND "
                  "local_path IS NULL"),
            1);
  EXPECT_EQ(count(db, "note_transcript"), 0);
  EXPECT_EQ(count(db, "note_links"), 1);
  EXPECT_EQ(store.get_note("n1")->note, n);
}

TEST(NoteRows, SoftDelete) {
  Store store = Store::open_in_memory();
  note::Note n = text_note("n1");
  n.audio = {chunk("c0")};
  store.save_note(n);
  store.save_note(text_note("n2"));
  EXPECT_EQ(note_count(store), 2);

  EXPECT_TRUE(store.delete_note("n1", 900));
  // Deleting again reports false and changes nothing, so the time stays 900 and does not move to
  // 950.
  EXPECT_FALSE(store.delete_note("n1", 950));
  EXPECT_FALSE(store.delete_note("missing", 950));
  EXPECT_EQ(note_count(store), 1);

  const StoredNote deleted = *store.get_note("n1");
  EXPECT_EQ(deleted.note.deleted_at, 900);
  // Deleting sets the update time to the time of deletion too.
  EXPECT_EQ(deleted.note.updated_at, 900);
  EXPECT_EQ(deleted.note.audio.size(), 1u);  // child rows stay

  // The saved copy was made before the deletion and has no deletion time. Writing it back clears
  // the stored one, so saving an outdated copy undoes a delete.
  store.save_note(n);  // no deleted_at: brought back
  EXPECT_EQ(store.get_note("n1")->note.deleted_at, std::nullopt);
  EXPECT_EQ(note_count(store), 2);
}

TEST(NoteRows, ValidationRefusesBeforeAnyWrite) {
  // Text made of spaces counts as no text. This note also lacks audio and a transcript, which
  // leaves nothing to save.
  note::Note empty = text_note("n1", "  ");
  note::Note future = text_note("n1");
  future.schema = 2;
  note::Note call = text_note("n1");
  call.origin = note::Origin::Call;
  note::Note unhashed = text_note("n1");
  unhashed.audio = {chunk("k0")};
  // A blank hash is refused like a missing one, and the message names the chunk by its key.
  unhashed.audio[0].sha256 = " ";
  const struct {
    note::Note note;
    std::string message;
  } cases[] = {
      {empty, "빈 노트 — 오디오·전사·본문이 모두 없다"},
      {future, "노트 스키마 v2 를 이 빌드(v1)는 모른다"},
      {call, "call 노트는 동의 기록 없이 만들 수 없다"},
      {unhashed, "오디오 청크 k0 에 해시가 없다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Store store = Store::open_in_memory();
    const StoreError error = error_of([&] { store.save_note(c.note); });
    EXPECT_EQ(error.kind(), StoreError::Kind::Database);
    EXPECT_EQ(error.primary_code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(error.message(), c.message);
    // The refusal must come before the first insert or be rolled back; either way no row is left.
    EXPECT_EQ(count(store.connection(), "notes"), 0);
  }
}

// Takes the note by value, so the caller's copy stays as it was.
note::Note with_recording_account(note::Note n, std::string account) {
  n.meta.extra["recording_account"] = std::move(account);
  return n;
}

TEST(NoteRows, RecordingAccountOfANewNote) {
  constexpr const char* kUnusable =
      "note rec-1: recording_account is blank or longer than 256 bytes";
  constexpr const char* kOtherOwner =
      "note rec-1: recording_account differs from the account saving it";
  struct Case {
    const char* label;
    std::string account;
    std::optional<std::string> owner;
    const char* refusal;  // nothing: saved
  };
  // The limit counts bytes: 256 pass and 257 do not. Blank covers Unicode white space as well,
  // here the ideographic space U+3000. Accounts are compared exactly, so "acct-a " is not
  // "acct-a". Without an owner a usable recording account is accepted as it is.
  const Case cases[] = {
      {"256 bytes", std::string(256, 'a'), std::nullopt, nullptr},
      {"257 bytes", std::string(257, 'a'), std::nullopt, kUnusable},
      {"blank", " \t\u3000", std::nullopt, kUnusable},
      {"empty", "", std::nullopt, kUnusable},
      {"equals the owner", "acct-a", "acct-a", nullptr},
      {"differs from the owner", "acct-a", "acct-b", kOtherOwner},
      {"differs only by surrounding space", "acct-a ", "acct-a", kOtherOwner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    const note::Note n = with_recording_account(meeting_note("rec-1"), c.account);
    // The view borrows its text from c.owner, which lives in the table and so outlasts the save.
    std::optional<std::string_view> owner;
    if (c.owner) owner = *c.owner;
    if (c.refusal == nullptr) {
      store.save_note_with_local_only(n, true, owner);
      EXPECT_EQ(store.get_note("rec-1")->note, n);
    } else {
      const StoreError error = error_of([&] { store.save_note_with_local_only(n, true, owner); });
      EXPECT_EQ(error.primary_code(), SQLITE_CONSTRAINT);
      EXPECT_EQ(error.message(), c.refusal);
      EXPECT_EQ(count(store.connection(), "notes"), 0);
    }
  }
}

// A recording account, once stored, stays: a save that drops or changes it is refused with a
// text naming the rule, while the rest of the extra map may change freely.
TEST(NoteRows, StoredRecordingAccountCannotChange) {
  Store store = Store::open_in_memory();
  note::Note stored = with_recording_account(meeting_note("rec-1", "first"), "acct-a");
  stored.meta.extra["mode"] = "clean";
  store.save_local_note(stored);

  // Keeps the mode entry and drops just the account, so the refusal can be due to nothing else.
  note::Note without = meeting_note("rec-1", "second");
  without.meta.extra["mode"] = "clean";
  note::Note other = with_recording_account(meeting_note("rec-1", "second"), "acct-b");
  for (const note::Note& attempt : {without, other}) {
    EXPECT_EQ(error_of([&] { store.save_local_note(attempt); }).message(),
              "note rec-1: a save must keep the stored recording_account");
    EXPECT_EQ(store.get_note("rec-1")->note, stored);
  }
  // Drops mode and adds speakers_named. The comparison below shows that the new map replaces the
  // stored one instead of being merged into it.
  note::Note kept = with_recording_account(meeting_note("rec-1", "third"), "acct-a");
  kept.meta.extra["speakers_named"] = "1";
  store.save_local_note(kept);
  EXPECT_EQ(store.get_note("rec-1")->note, kept);
}

TEST(NoteRows, RecordingAccountMustMatchTheStoredOwner) {
  Store store = Store::open_in_memory();
  // The owner is stored without any recording account. One may still be added by a later save,
  // provided that it equals this owner: acct-b is refused, acct-a goes through.
  store.save_note_with_local_only(meeting_note("rec-1"), false, "acct-a");
  const note::Note other = with_recording_account(meeting_note("rec-1", "x"), "acct-b");
  EXPECT_EQ(error_of([&] { store.save_note(other); }).message(),
            "note rec-1: recording_account differs from the note's sync owner");
  store.save_note(with_recording_account(meeting_note("rec-1", "y"), "acct-a"));
  EXPECT_EQ(store.get_note("rec-1")->note.text, "y");
}

TEST(NoteRows, UnreadableStoredMetaRefusesTheSave) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("n1", "first"));
  // A save has to keep a stored recording_account, and broken meta gives no way to tell whether
  // there is one. Saving is thus stricter than get_note, which reads such a note and counts the
  // meta as unreadable.
  store.connection().execute("UPDATE notes SET meta = 'not json' WHERE id = 'n1'");
  EXPECT_EQ(error_of([&] { store.save_note(text_note("n1", "second")); }).message(),
            "note n1: the stored meta cannot be read");
  EXPECT_EQ(column_text(store, "n1", "text"), "first");
}

TEST(NoteRows, ValuesJsonCannotCarryRefuseTheSave) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so JSON text cannot hold this string.
  const std::string ill_formed = "a\xff";
  struct Case {
    const char* label;
    std::function<void(note::Note&)> change;
  };
  // Values are tried in maps, keys, nested arrays, tags and links, since each is turned into JSON
  // on its own path. NaN and infinity have no JSON form.
  const Case cases[] = {
      {"meta extra value", [&](note::Note& n) { n.meta.extra["k"] = ill_formed; }},
      {"meta speaker key", [&](note::Note& n) { n.meta.speakers[ill_formed] = "x"; }},
      {"field text", [&](note::Note& n) { n.fields["f"] = ill_formed; }},
      {"field key", [&](note::Note& n) { n.fields[ill_formed] = 1; }},
      {"field NaN", [](note::Note& n) { n.fields["f"] = std::nan(""); }},
      {"nested infinity",
       [](note::Note& n) {
         n.fields["f"] = json::Tree::array({1, std::numeric_limits<double>::infinity()});
       }},
      {"tag",
       [&](note::Note& n) {
         n.tags = {"ok", ill_formed};
       }},
      {"link", [&](note::Note& n) { n.links = {note::Link{note::Link::Project{ill_formed}}}; }},
      {"audio bytes beyond 63 bits",
       [](note::Note& n) {
         n.audio = {chunk("c0")};
         // SQLite integers are signed, with a maximum of 2^63 - 1. The value here, 2^64 - 1, would
         // be stored as -1 if it were simply converted.
         n.audio[0].bytes = std::numeric_limits<std::uint64_t>::max();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    note::Note stored = text_note("n1", "stored");
    stored.tags = {"kept"};
    stored.audio = {chunk("c-kept")};
    store.save_note(stored);
    // Starting from synced makes a half-done save visible, because a save that went through would
    // leave the note pending.
    store.connection().execute("UPDATE notes SET sync_state = 'synced'");

    // The new note has no tags or audio of its own. If the old child rows were deleted before the
    // refusal and not restored, the comparison with stored would fail.
    note::Note changed = text_note("n1", "changed");
    c.change(changed);
    EXPECT_EQ(error_of([&] { store.save_note(changed); }).kind(), StoreError::Kind::Rejected);
    EXPECT_EQ(store.get_note("n1")->note, stored);
    EXPECT_EQ(store.note_sync_state("n1").sync_state, "synced");
  }
}

TEST(NoteRows, LenientReadsCountWhatWasLost) {
  struct Case {
    const char* label;
    std::string fields;
    std::string meta;
    std::string tags;
    int unreadable;
  };
  // The count is per member, not per bad value: tags of [1,2] hold two wrong elements and count
  // once. In the last case all three texts are valid JSON, but of the wrong shape, which counts
  // the same as broken JSON.
  const Case cases[] = {
      {"all readable", R"({"a":1})", R"({"app":"x"})", R"(["t"])", 0},
      {"fields an array", "[]", "{}", "[]", 1},
      {"meta not JSON", "{}", "{oops", "[]", 1},
      {"meta of the wrong shape", "{}", R"({"consent":"yes"})", "[]", 1},
      {"tags not texts", "{}", "{}", "[1,2]", 1},
      {"all three", "7", "null", "{}", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    store.save_note(text_note("n1"));
    // Written past the store, since a normal save would not produce such values.
    store.connection().execute("UPDATE notes SET fields = ?1, meta = ?2, tags = ?3", c.fields,
                               c.meta, c.tags);
    const StoredNote read = *store.get_note("n1");
    EXPECT_EQ(read.unreadable_members, c.unreadable);
    EXPECT_EQ(read.skipped_links, 0);
    EXPECT_EQ(read.lossy(), c.unreadable != 0);
    // An unreadable member does not stop the read; the rest of the note is still there.
    EXPECT_EQ(read.note.text, "hello");
  }
}

TEST(NoteRows, UnreadableLinkRowsAreSkippedAndCounted) {
  Store store = Store::open_in_memory();
  note::Note n = text_note("n1");
  n.links = {note::Link{note::Link::Project{"p0"}}, note::Link{note::Link::Project{"p1"}},
             note::Link{note::Link::Project{"p2"}}, note::Link{note::Link::Project{"p3"}}};
  store.save_note(n);
  auto& db = store.connection();
  // One payload is valid JSON with an unknown kind, the next is not JSON at all. Both are skipped,
  // and the links at 0 and 3 keep their order without a gap.
  db.execute("UPDATE note_links SET payload = '{\"kind\":\"unknown\"}' WHERE idx = 1");
  db.execute("UPDATE note_links SET payload = 'not json' WHERE idx = 2");

  const StoredNote read = *store.get_note("n1");
  EXPECT_EQ(read.note.links, (std::vector<note::Link>{n.links[0], n.links[3]}));
  EXPECT_EQ(read.skipped_links, 2);
  EXPECT_EQ(read.unreadable_members, 0);
  EXPECT_TRUE(read.lossy());
}

TEST(NoteRows, StoredValuesThatCannotBeRead) {
  Store store = Store::open_in_memory();
  note::Note n = text_note("n1");
  n.audio = {chunk("c0")};
  store.save_note(n);
  auto& db = store.connection();

  // Origin, audio size and schema have no lenient reading: a bad value fails the whole call,
  // unlike broken meta, tags or links.
  db.execute("UPDATE notes SET origin = 'hologram'");
  StoreError error = error_of([&] { store.get_note("n1"); });
  EXPECT_EQ(error.primary_code(), SQLITE_MISMATCH);
  EXPECT_EQ(error.message(), "모르는 origin 'hologram' — 이 빌드보다 새 표면이다");

  // Each bad value is put right before the next one is set, so that every error has a single
  // cause.
  db.execute("UPDATE notes SET origin = 'quicknote'");
  db.execute("UPDATE note_audio SET bytes = -1");
  error = error_of([&] { store.get_note("n1"); });
  EXPECT_EQ(error.primary_code(), SQLITE_MISMATCH);
  EXPECT_EQ(error.message(), "Integer -1 out of range at index: 2, name: bytes");

  db.execute("UPDATE note_audio SET bytes = 1");
  // 4294967296 is 2^32, one more than 32 unsigned bits can hold. Cut to 32 bits it would become 0
  // and pass for a real schema number.
  db.execute("UPDATE notes SET schema = 4294967296");
  EXPECT_EQ(error_of([&] { store.get_note("n1"); }).primary_code(), SQLITE_MISMATCH);
}

TEST(NoteRows, SmallReadsOfMissingNotes) {
  Store store = Store::open_in_memory();
  // No owner is the answer both for a missing note and for one without an owner, so this call
  // cannot tell whether a note exists. note_sync_state can, as it throws for a missing note.
  EXPECT_EQ(store.note_sync_owner("missing"), std::nullopt);
  const StoreError error = error_of([&] { store.note_sync_state("missing"); });
  EXPECT_EQ(error.kind(), StoreError::Kind::NoRows);
  EXPECT_EQ(error.message(), "Query returned no rows");

  store.save_note(text_note("unowned"));
  EXPECT_EQ(store.note_sync_owner("unowned"), std::nullopt);
}

TEST(NoteRows, AccountWrappersFollowTheVaultConsent) {
  struct Case {
    const char* label;
    bool consent;
    std::function<void(Store&, const note::Note&)> save;
    std::string state;
    std::optional<std::string> owner;
  };
  // With consent the three calls agree: pending and owned, unless local was asked for. Without it
  // the note stays local, and they differ in the owner: save_owned_note and save_dictation_note
  // still record the account, save_account_note leaves the note unowned.
  const Case cases[] = {
      {"owned, consent on", true,
       [](Store& s, const note::Note& n) { s.save_owned_note(n, "acct", false); }, "pending",
       "acct"},
      {"owned, consent on, asked local", true,
       [](Store& s, const note::Note& n) { s.save_owned_note(n, "acct", true); }, "local_only",
       "acct"},
      {"owned, consent off", false,
       [](Store& s, const note::Note& n) { s.save_owned_note(n, "acct", false); }, "local_only",
       "acct"},
      {"account, consent on", true,
       [](Store& s, const note::Note& n) { s.save_account_note(n, "acct"); }, "pending", "acct"},
      {"account, consent off", false,
       [](Store& s, const note::Note& n) { s.save_account_note(n, "acct"); }, "local_only",
       std::nullopt},
      {"dictation, consent on", true,
       [](Store& s, const note::Note& n) { s.save_dictation_note(n, "acct"); }, "pending", "acct"},
      {"dictation, consent off", false,
       [](Store& s, const note::Note& n) { s.save_dictation_note(n, "acct"); }, "local_only",
       "acct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    // A store has no consent until it is set for the account, so the other cases need no setup.
    if (c.consent) store.set_vault_consent("acct", true);
    c.save(store, text_note("n1"));
    EXPECT_EQ(store.note_sync_state("n1").sync_state, c.state);
    EXPECT_EQ(store.note_sync_owner("n1"), c.owner);
  }

  Store store = Store::open_in_memory();
  // White space is no account. The call is refused instead of saving the note without an owner.
  EXPECT_EQ(error_of([&] { store.save_owned_note(text_note("n1"), " \n", false); }).kind(),
            StoreError::Kind::Rejected);
  EXPECT_EQ(count(store.connection(), "notes"), 0);
}

}  // namespace
}  // namespace quendrile::storage
