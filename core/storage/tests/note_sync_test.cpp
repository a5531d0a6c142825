// Note synchronisation state: pending lists, synced and conflict marks, conflict resolution,
// audio waiting for upload, vault consent and the pull cursors.
#include <gtest/gtest.h>

#include <functional>

#include "core/storage/tests/note_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::chunk;
using testing::column_text;
using testing::count;
using testing::error_of;
using testing::force_state;
using testing::text_note;
using Ids = std::vector<std::string>;

// Checks how notes move between the states pending, synced, conflict and local_only, and which
// notes and audio chunks the store then lists for upload. Each test opens its own in-memory store,
// saves notes through it, puts them into a state with force_state or a mark call, and reads the
// result back. The conflict tests park a server version as JSON with mark_note_conflict and then
// settle it with resolve_note_conflict, which either keeps the local note or writes the parked one
// over it. The last two tests leave notes aside and cover vault consent and the pull cursors.
note::Note note_at(std::string id, std::int64_t updated_at) {
  note::Note n = text_note(std::move(id), "text", 1);
  n.updated_at = updated_at;
  return n;
}

TEST(NoteSync, PendingLists) {
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  store.set_vault_consent("off", false);
  store.save_note(note_at("unowned", 30));
  store.save_owned_note(note_at("owned-2", 20), "acct", false);
  store.save_owned_note(note_at("owned-1", 10), "acct", false);
  store.save_owned_note(note_at("deleted", 5), "acct", false);
  // The deletion time 15 replaces the saved time 5, so the note sorts between 10 and 20. A deleted
  // note stays in the pending lists, which keeps its deletion waiting for the push.
  store.delete_note("deleted", 15);
  // The true flag keeps this note out of the lists below, although its time 1 is the earliest of
  // all.
  store.save_owned_note(note_at("local", 1), "acct", true);
  store.save_owned_note(note_at("synced", 2), "acct", false);
  force_state(store, "synced", "synced");
  // Consent is on only around this save. Afterwards "off" owns a pending note but has no consent,
  // which is the situation its row in the cases needs.
  store.set_vault_consent("off", true);
  store.save_owned_note(note_at("off-owned", 3), "off", false);
  store.set_vault_consent("off", false);

  // Notes come out by rising updated_at: 3, 10, 15, 20, 30. This list looks at neither owner nor
  // consent, so both "off-owned" and "unowned" are in it. A limit of -1 means no limit, while 0
  // returns nothing.
  EXPECT_EQ(store.pending_note_ids(-1),
            (Ids{"off-owned", "owned-1", "deleted", "owned-2", "unowned"}));
  EXPECT_EQ(store.pending_note_ids(2), (Ids{"off-owned", "owned-1"}));
  EXPECT_TRUE(store.pending_note_ids(0).empty());

  struct Case {
    const char* account;
    std::int64_t limit;
    Ids ids;
  };
  const Case cases[] = {
      {"acct", -1, {"owned-1", "deleted", "owned-2"}},
      {"acct", 1, {"owned-1"}},
      {"off", -1, {}},     // consent off: nothing, though it owns a pending note
      {"nobody", -1, {}},  // no vault row
      {"ACCT", -1, {}},    // exact comparison
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    // The account list adds two filters to the pending state: the owner must equal the account
    // exactly, and that account's consent must be on. For "acct" this leaves the times 10, 15 and
    // 20, and a limit of 1 keeps the oldest.
    EXPECT_EQ(store.pending_account_notes(c.account, c.limit), c.ids);
  }
}

TEST(NoteSync, MarkSyncedOnlyThePushedPendingVersion) {
  struct Case {
    const char* label;
    std::string state;
    std::int64_t updated_at;
    std::int64_t rev;
    bool changed;
  };
  // The stored note has updated_at 40. A mark takes effect only if the state is pending, the given
  // time equals the stored one and the revision is above 0. Each refused row breaks exactly one of
  // these; time 39 stands for a push that carried an older version than the one now stored, which
  // must stay pending.
  const Case cases[] = {
      {"pushed version", "pending", 40, 3, true},
      {"edited since the push", "pending", 39, 3, false},
      {"revision 0", "pending", 40, 0, false},
      {"negative revision", "pending", 40, -2, false},
      {"in conflict", "conflict", 40, 3, false},
      {"local only", "local_only", 40, 3, false},
      {"already synced", "synced", 40, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    store.save_note(note_at("n1", 40));
    force_state(store, "n1", c.state);
    EXPECT_EQ(store.mark_note_synced("n1", c.updated_at, c.rev), c.changed);
    // A refused mark must leave the forced state alone and store no revision, so the expected
    // revision is then empty.
    const NoteSyncState expected =
        c.changed ? NoteSyncState{"synced", c.rev} : NoteSyncState{c.state, std::nullopt};
    EXPECT_EQ(store.note_sync_state("n1"), expected);
  }
  Store store = Store::open_in_memory();
  EXPECT_FALSE(store.mark_note_synced("missing", 1, 1));
}

TEST(NoteSync, ConflictMarksAndCopies) {
  Store store = Store::open_in_memory();
  store.save_local_note(note_at("local", 10));
  store.save_note(note_at("pending", 30));
  store.save_note(note_at("other", 20));

  // A conflict can be marked on a local-only note as well as on a pending one; only a missing id
  // gives false.
  EXPECT_TRUE(store.mark_note_conflict("local", R"({"v":1})", 5));
  EXPECT_TRUE(store.mark_note_conflict("pending", R"({"v":2})", 6));
  EXPECT_FALSE(store.mark_note_conflict("missing", "{}", 1));
  // The note at time 30 comes before the one at 10, the reverse of the order in the pending lists.
  EXPECT_EQ(store.conflicted_note_ids(), (Ids{"pending", "local"}));
  EXPECT_EQ(store.conflict_copy("local"), (ConflictCopy{R"({"v":1})", 5}));
  EXPECT_EQ(store.conflict_copy("other"), std::nullopt);
  EXPECT_EQ(store.conflict_copy("missing"), std::nullopt);
  EXPECT_EQ(store.get_note("local")->note.updated_at, 10);  // content and time stay

  // Local only hides the copy but keeps it in its columns.
  EXPECT_TRUE(store.mark_note_local_only("local"));
  EXPECT_EQ(store.conflict_copy("local"), std::nullopt);
  // The column is read directly because conflict_copy returns nothing once the note has left the
  // conflict state.
  EXPECT_EQ(column_text(store, "local", "conflict_remote"), R"({"v":1})");
  // Resolution depends on the state and not on a leftover copy, so both choices are refused here
  // even though conflict_remote still holds JSON.
  EXPECT_FALSE(store.resolve_note_conflict("local", true, 99));
  EXPECT_FALSE(store.resolve_note_conflict("local", false, 99));
  EXPECT_EQ(store.note_sync_state("local").sync_state, "local_only");
  EXPECT_FALSE(store.mark_note_local_only("missing"));
}

// The server's version of note "n1" as the caller stores it.
std::string server_copy(const std::string& text) {
  // The values are chosen to differ from the local note in ResolveConflict. Creation time 5
  // against 1 shows which one survives, and update time 70 lies between the local 50 and the usual
  // now of 80, so the result tells which source was used.
  note::Note theirs = text_note("n1", text, 5);
  theirs.updated_at = 70;
  theirs.title = "Server title";
  theirs.tags = {"server"};
  theirs.audio = {chunk("server/audio.m4a")};  // dropped: the device keeps its own audio
  return note::to_json(theirs);
}

TEST(NoteSync, ResolveConflict) {
  struct Case {
    const char* label;
    bool keep_mine;
    std::int64_t now;
    bool resolved;
    std::string text;
    std::optional<std::string> title;
    std::int64_t updated_at;
    NoteSyncState state;
  };
  // Keeping mine stamps the note with now, even when 10 is earlier than the stored 50, and makes
  // it pending again. Taking theirs ignores now, uses the server's 70 and ends as synced. Both
  // paths adopt the conflict revision 9 as the note's server revision.
  const Case cases[] = {
      {"keep mine", true, 80, true, "mine", std::nullopt, 80, {"pending", 9}},
      {"keep mine with an earlier now", true, 10, true, "mine", std::nullopt, 10, {"pending", 9}},
      {"take theirs", false, 80, true, "theirs", "Server title", 70, {"synced", 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    note::Note mine = text_note("n1", "mine", 1);
    mine.updated_at = 50;
    mine.audio = {chunk("local/a.m4a"), chunk("local/b.m4a")};
    store.save_note_with_local_only(mine, false, "acct");
    // An old revision 4 and uploaded chunks are planted so that the move to 9 and the reset of the
    // upload marks can be seen. The updates need no WHERE because the store holds a single note.
    store.connection().execute("UPDATE notes SET server_rev = 4");
    store.connection().execute("UPDATE note_audio SET uploaded = 1");
    ASSERT_TRUE(store.mark_note_conflict("n1", server_copy("theirs"), 9));

    EXPECT_EQ(store.resolve_note_conflict("n1", c.keep_mine, c.now), c.resolved);
    const StoredNote read = *store.get_note("n1");
    EXPECT_EQ(read.note.text, c.text);
    EXPECT_EQ(read.note.title, c.title);
    EXPECT_EQ(read.note.updated_at, c.updated_at);
    // Even when the server's version is taken, the local creation time 1 stays and the server's 5
    // is dropped.
    EXPECT_EQ(read.note.created_at, 1);
    EXPECT_EQ(read.note.audio, mine.audio);
    EXPECT_EQ(store.note_sync_state("n1"), c.state);
    EXPECT_EQ(store.note_sync_owner("n1"), "acct");
    EXPECT_EQ(store.conflict_copy("n1"), std::nullopt);
    // conflict_copy is also empty when only the state has changed, so the columns themselves are
    // checked to be cleared.
    EXPECT_EQ(
        count(store.connection(), "notes", "conflict_remote IS NULL AND conflict_rev IS NULL"), 1);
    // Taking theirs rewrites the chunk rows, so they wait for upload again.
    EXPECT_EQ(store.pending_audio(-1).size(), c.keep_mine ? 0u : 2u);
    // Resolved: a second resolution finds nothing to do.
    EXPECT_FALSE(store.resolve_note_conflict("n1", true, 90));
    EXPECT_FALSE(store.resolve_note_conflict("n1", false, 90));
  }
}

TEST(NoteSync, ResolveWithoutAConflict) {
  Store store = Store::open_in_memory();
  store.save_note(note_at("n1", 10));
  // Without a conflict neither choice may touch the note. If keeping mine ran anyway, updated_at
  // would become 99 instead of staying 10.
  for (bool keep_mine : {true, false}) {
    EXPECT_FALSE(store.resolve_note_conflict("n1", keep_mine, 99));
    EXPECT_FALSE(store.resolve_note_conflict("missing", keep_mine, 99));
  }
  EXPECT_EQ(store.get_note("n1")->note.updated_at, 10);
  EXPECT_EQ(store.note_sync_state("n1").sync_state, "pending");
}

TEST(NoteSync, TakeTheirsFailuresLeaveTheConflict) {
  note::Note invalid = text_note("n1", " ", 1);  // an empty note: refused by the note checks
  note::Note other_account = testing::meeting_note("n1", "x");
  // The local note is saved under owner "acct-a", so a server copy that names "acct-b" here is
  // refused by the owner guard.
  other_account.meta.extra["recording_account"] = "acct-b";
  struct Case {
    const char* label;
    std::string remote;
    std::string message;
  };
  // The messages are compared in full, so each case must fail at its own stage: reading the JSON,
  // checking the note, then comparing owners. In the first, the JSON is 11 characters long and the
  // missing field is noticed at its closing brace, hence column 11.
  const Case cases[] = {
      {"not a note", R"({"id":"n1"})",
       "보관된 서버 사본을 읽을 수 없다: missing field `schema` at line 1 column 11"},
      {"refused by the note checks", note::to_json(invalid),
       "빈 노트 — 오디오·전사·본문이 모두 없다"},
      {"refused by the owner guard", note::to_json(other_account),
       "note n1: recording_account differs from the note's sync owner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    store.save_note_with_local_only(text_note("n1", "mine", 1), false, "acct-a");
    ASSERT_TRUE(store.mark_note_conflict("n1", c.remote, 9));
    EXPECT_EQ(error_of([&] { store.resolve_note_conflict("n1", false, 80); }).message(), c.message);
    EXPECT_EQ(store.get_note("n1")->note.text, "mine");
    // The parked JSON and its revision must survive a failed attempt unchanged, otherwise the
    // conflict could no longer be settled either way.
    EXPECT_EQ(store.conflict_copy("n1"), (ConflictCopy{c.remote, 9}));
  }
}

TEST(NoteSync, TakeTheirsIsOneTransaction) {
  Store store = Store::open_in_memory();
  note::Note mine = text_note("n1", "mine", 1);
  // The chunk and the link make the later comparison with mine cover more than the text.
  mine.audio = {chunk("local/a.m4a")};
  mine.links = {note::Link{note::Link::Project{"p"}}};
  store.save_note(mine);
  store.connection().execute("UPDATE note_audio SET uploaded = 1");
  const std::string remote = server_copy("theirs");
  ASSERT_TRUE(store.mark_note_conflict("n1", remote, 9));
  // The step after the note write fails.
  store.connection().execute_batch(
      "CREATE TEMP TRIGGER refuse_synced BEFORE UPDATE OF sync_state ON notes "
      "WHEN NEW.sync_state = 'synced' BEGIN SELECT RAISE(ABORT, 'injected failure'); END");

  // The trigger fires when the state is set to synced, after the server's note has been written.
  // The error must therefore undo that earlier write too, not just the failing statement.
  const StoreError error = error_of([&] { store.resolve_note_conflict("n1", false, 80); });
  EXPECT_EQ(error.message(), "injected failure");
  EXPECT_EQ(store.get_note("n1")->note, mine);
  EXPECT_EQ(store.conflict_copy("n1"), (ConflictCopy{remote, 9}));
  // Taking theirs rewrites the chunk rows and loses their upload mark, so a mark that is still 1
  // shows that the rewrite was rolled back.
  EXPECT_EQ(count(store.connection(), "note_audio", "uploaded = 1"), 1);
  // Autocommit being on means that no transaction was left open; later writes would otherwise land
  // inside it.
  EXPECT_TRUE(store.connection().is_autocommit());

  // With the trigger gone the same call succeeds, so the failure left the conflict fully
  // resolvable.
  store.connection().execute_batch("DROP TRIGGER refuse_synced");
  EXPECT_TRUE(store.resolve_note_conflict("n1", false, 80));
  EXPECT_EQ(store.get_note("n1")->note.text, "theirs");
}

TEST(NoteSync, TakeTheirsKeepsTheNoteId) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("n1", "mine", 1));
  // The id inside the server's JSON differs from the note in conflict. The content must land on
  // "n1", and no second note may appear under the other id.
  note::Note theirs = text_note("n-elsewhere", "theirs", 1);
  ASSERT_TRUE(store.mark_note_conflict("n1", note::to_json(theirs), 3));
  EXPECT_TRUE(store.resolve_note_conflict("n1", false, 80));
  EXPECT_EQ(store.get_note("n1")->note.text, "theirs");
  EXPECT_FALSE(store.get_note("n-elsewhere"));
}

TEST(NoteSync, PendingAudio) {
  Store store = Store::open_in_memory();
  struct Setup {
    const char* id;
    const char* state;
    bool deleted;
  };
  // The ids are saved out of alphabetical order, so the expected list shows that chunks are sorted
  // by note id and then by chunk index, not by the order of saving.
  const Setup setups[] = {
      {"b-pending", "pending", false},   {"a-synced", "synced", false},
      {"c-conflict", "conflict", false}, {"d-local", "local_only", false},
      {"e-deleted", "pending", true},
  };
  for (const Setup& s : setups) {
    note::Note n = text_note(s.id);
    n.audio = {chunk("k0"), chunk("k1")};
    store.save_note(n);
    if (s.deleted) store.delete_note(s.id, 5);
    // The state is forced last, so it overrides whatever the save and the deletion left.
    // "e-deleted" is therefore pending, and only its deletion keeps its chunks out.
    force_state(store, s.id, s.state);
  }
  const std::string hash(64, 'a');
  // Chunks wait for upload under pending and synced notes alike, since a note's content can be
  // synced before its audio. Notes in conflict, local only or deleted contribute none.
  EXPECT_EQ(store.pending_audio(-1), (std::vector<PendingChunk>{{"a-synced", 0, "k0", hash},
                                                                {"a-synced", 1, "k1", hash},
                                                                {"b-pending", 0, "k0", hash},
                                                                {"b-pending", 1, "k1", hash}}));
  // The limit counts chunks and not notes: 1 returns only the first of the two chunks of
  // "a-synced".
  EXPECT_EQ(store.pending_audio(1).size(), 1u);

  EXPECT_TRUE(store.mark_audio_uploaded("a-synced", 0));
  EXPECT_TRUE(store.mark_audio_uploaded("a-synced", 0));  // still one row changed
  EXPECT_FALSE(store.mark_audio_uploaded("a-synced", 7));
  EXPECT_FALSE(store.mark_audio_uploaded("missing", 0));
  EXPECT_EQ(store.pending_audio(-1).front(), (PendingChunk{"a-synced", 1, "k1", hash}));
}

TEST(VaultAccounts, ConsentRows) {
  Store store = Store::open_in_memory();
  // An account without a row reads as no consent, the same as one whose consent was switched off.
  EXPECT_FALSE(store.vault_consent("acct"));
  store.set_vault_consent("acct", true);
  EXPECT_TRUE(store.vault_consent("acct"));
  store.set_vault_consent("acct", false);
  EXPECT_FALSE(store.vault_consent("acct"));

  const std::string long_account(300, 'x');
  store.set_vault_consent(long_account, true);
  EXPECT_TRUE(store.vault_consent(long_account));
  // The third value mixes a tab with the wide space U+3000, so the blank check has to know Unicode
  // spaces and not just ASCII ones.
  for (const char* blank : {"", "  ", "\t\u3000"}) {
    EXPECT_EQ(error_of([&] { store.set_vault_consent(blank, true); }).kind(),
              StoreError::Kind::Rejected);
  }
  // Two rows remain, "acct" and the long name. Setting consent again updates the existing row, and
  // refused blank names leave none behind.
  EXPECT_EQ(count(store.connection(), "vault_accounts"), 2);
}

TEST(VaultAccounts, CursorsOnlyMoveForward) {
  Store store = Store::open_in_memory();
  auto last_run = [&] {
    // The optional type is needed because last_run_at is NULL until the first cursor write, while
    // the row with id 0 is already there in a new store.
    return store.connection().query_value<std::optional<std::int64_t>>(
        "SELECT last_run_at FROM sync_cursor WHERE id = 0");
  };
  EXPECT_EQ(store.sync_cursor(), 0);
  EXPECT_EQ(last_run(), std::nullopt);

  struct Step {
    std::int64_t given;
    std::int64_t now;
    std::int64_t cursor;
  };
  // The cursor keeps the larger of the stored and given values, but the run time is written at
  // each step. Giving 4 at time 101 leaves the cursor at 10 and still moves last_run_at to 101.
  const Step steps[] = {{10, 100, 10}, {4, 101, 10}, {10, 102, 10}, {25, 103, 25}, {-5, 104, 25}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    store.set_sync_cursor(s.given, s.now);
    EXPECT_EQ(store.sync_cursor(), s.cursor);
    EXPECT_EQ(last_run(), s.now);
  }

  // Per account: only while consent is on; kept through consent off and on again.
  EXPECT_EQ(store.account_sync_cursor("acct"), 0);
  store.set_account_sync_cursor("acct", 50);  // no row: nothing, no failure
  EXPECT_EQ(store.account_sync_cursor("acct"), 0);
  store.set_vault_consent("acct", true);
  store.set_account_sync_cursor("acct", 50);
  store.set_account_sync_cursor("acct", 20);
  EXPECT_EQ(store.account_sync_cursor("acct"), 50);
  store.set_vault_consent("acct", false);
  // With consent off the write is ignored even though 90 is ahead of 50, and the old position
  // stays readable.
  store.set_account_sync_cursor("acct", 90);
  EXPECT_EQ(store.account_sync_cursor("acct"), 50);
  store.set_vault_consent("acct", true);
  EXPECT_EQ(store.account_sync_cursor("acct"), 50);
  EXPECT_EQ(store.sync_cursor(), 25);  // the device cursor is separate

  // The device cursor relies on its single row: reading it without one is an error, whereas an
  // account cursor without a row reads as 0.
  store.connection().execute("DELETE FROM sync_cursor");
  EXPECT_EQ(error_of([&] { store.sync_cursor(); }).message(), "Query returned no rows");
}

}  // namespace
}  // namespace quendrile::storage
