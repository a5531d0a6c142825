// Applying a note pulled from the vault: every merge decision with and without an account,
// what each writes, and that a failing step leaves the note as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/note_support.h"
#include "core/store_bridge/tests/ops_support.h"

namespace quendrile::store_bridge {
namespace {

using family_testing::run;
using storage::Store;
using storage::testing::chunk;
using storage::testing::force_state;
using storage::testing::note_count;
using storage::testing::text_note;

// The id is fixed to "n1", so a local and a pulled copy built here meet on the same note. With the
// default updated_at of 50, two such copies differ only in their text.
note::Note pulled(std::string text = "from the vault", std::int64_t updated_at = 50) {
  note::Note n = text_note("n1", std::move(text), 10);
  n.updated_at = updated_at;
  return n;
}

// Without an account the member is left out of the request, not sent as null; this is how the
// tests choose between the two kinds of merge. The note goes in as the JSON it already is, while
// the account is quoted through json_string.
std::string merge_request(const note::Note& remote, std::int64_t rev,
                          std::optional<std::string> account = std::nullopt) {
  std::string request =
      R"({"op":"note_merge","remote":)" + note::to_json(remote) + ",\"rev\":" + std::to_string(rev);
  if (account) request += R"(,"account":)" + family_testing::json_string(*account);
  return request + "}";
}

std::string merged(const char* decision, bool applied) {
  return std::string(R"({"applied":)") + (applied ? "true" : "false") + R"(,"decision":")" +
         decision + R"("})";
}

// The local copy before the pull.
struct Local {
  const char* text;
  const char* state;                       // sync state forced after the save
  std::optional<std::int64_t> server_rev;  // set through a synced mark
};

// Each case gets a fresh store, so no sync state carries over. The pulled copy is at revision 3
// except in the one case that sends 0; the local state and its stored revision then decide the
// outcome.
TEST(NoteMerge, DecisionsWithoutAccount) {
  struct Case {
    const char* name;
    std::optional<Local> local;
    note::Note remote;
    std::int64_t rev;
    std::string answer;
    std::string text_after;  // empty: no note
    storage::NoteSyncState state_after;
  };
  // A synced copy at revision 2 is behind 3 and is overwritten; at 3 or 5 it is not, so its text
  // stays "old". A pending copy at 2 has edits the pull would destroy and becomes a conflict, with
  // its own revision still 2. A pending copy with no revision is judged by content: equal text is
  // overwritten and marked synced, different text conflicts.
  const Case cases[] = {
      {"new note",
       std::nullopt,
       pulled(),
       3,
       merged("insert", true),
       "from the vault",
       {"synced", 3}},
      {"new note without a revision: stored, not marked",
       std::nullopt,
       pulled(),
       0,
       merged("insert", false),
       "from the vault",
       {"pending", std::nullopt}},
      {"older local copy",
       Local{"old", "synced", 2},
       pulled(),
       3,
       merged("overwrite", true),
       "from the vault",
       {"synced", 3}},
      {"same revision again",
       Local{"old", "synced", 3},
       pulled(),
       3,
       merged("up_to_date", false),
       "old",
       {"synced", 3}},
      {"older revision",
       Local{"old", "synced", 5},
       pulled(),
       3,
       merged("up_to_date", false),
       "old",
       {"synced", 5}},
      {"edited since the last sync",
       Local{"edited", "pending", 2},
       pulled(),
       3,
       merged("conflict", false),
       "edited",
       {"conflict", 2}},
      {"local only",
       Local{"mine", "local_only", std::nullopt},
       pulled(),
       3,
       merged("keep_local_only", false),
       "mine",
       {"local_only", std::nullopt}},
      {"never synced, same content",
       Local{"from the vault", "pending", std::nullopt},
       pulled(),
       3,
       merged("overwrite", true),
       "from the vault",
       {"synced", 3}},
      {"never synced, other content",
       Local{"mine", "pending", std::nullopt},
       pulled(),
       3,
       merged("conflict", false),
       "mine",
       {"conflict", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    if (c.local) {
      note::Note local = pulled(c.local->text);
      store.save_note(local);
      // The mark stores the server revision, but it also sets the state to synced. It takes effect
      // only for the updated_at the note was saved with, so that value is passed back.
      if (c.local->server_rev) {
        ASSERT_TRUE(store.mark_note_synced("n1", local.updated_at, *c.local->server_rev));
      }
      // Forcing comes last because the mark would replace the state. "pending" at revision 2
      // arises this way: saved, marked at 2, then set back to pending.
      force_state(store, "n1", c.local->state);
    }
    const family_testing::Outcome out = run(store, merge_request(c.remote, c.rev));
    ASSERT_TRUE(out.ok()) << out.refusal << out.store;
    EXPECT_EQ(out.answer, c.answer);
    const std::optional<storage::StoredNote> after = store.get_note("n1");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->note.text, c.text_after);
    EXPECT_EQ(store.note_sync_state("n1"), c.state_after);
    // A conflict keeps the pulled copy at its revision beside the local note.
    const std::optional<storage::ConflictCopy> copy = store.conflict_copy("n1");
    EXPECT_EQ(copy.has_value(), c.state_after.sync_state == "conflict");
    if (copy) {
      EXPECT_EQ(*copy, (storage::ConflictCopy{note::to_json(c.remote), c.rev}));
    }
    // Autocommit is on only while no transaction is open, so this catches a merge that returns
    // without ending its own.
    EXPECT_TRUE(store.connection().is_autocommit());
  }
}

TEST(NoteMerge, WithAnAccountOnlyItsOwnNotesTakePart) {
  struct Case {
    const char* name;
    bool consent;
    // An empty string stands for a note without an owner, and other text names the owning account.
    std::optional<std::string> local_owner;  // none: no local note
    std::string answer;
  };
  const Case cases[] = {
      {"vault consent off", false, "acct", merged("keep_local_only", false)},
      {"vault consent off, no local note", false, std::nullopt, merged("keep_local_only", false)},
      {"owned by another account", true, "other", merged("keep_local_only", false)},
      {"unowned local note", true, "", merged("keep_local_only", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    // Both accounts need consent while the notes are saved: an owned save without it ends as
    // local_only, and the state expected below is pending.
    store.set_vault_consent("other", true);
    store.set_vault_consent("acct", true);
    if (c.local_owner && c.local_owner->empty()) {
      store.save_note(pulled("local"));
    } else if (c.local_owner) {
      store.save_owned_note(pulled("local"), *c.local_owner, false);
    }
    // Withdrawn only after the save, so the note is already stored as pending when the merge finds
    // the consent gone.
    if (!c.consent) store.set_vault_consent("acct", false);
    // The pulled copy is newer (90 against 50) and has a revision while the local note has none,
    // so only ownership and consent hold it back.
    EXPECT_EQ(run(store, merge_request(pulled("remote", 90), 7, "acct")).answer, c.answer);
    const std::optional<storage::StoredNote> after = store.get_note("n1");
    EXPECT_EQ(after.has_value(), c.local_owner.has_value());
    if (after) {
      EXPECT_EQ(after->note.text, "local");
      EXPECT_EQ(store.note_sync_state("n1"), (storage::NoteSyncState{"pending", std::nullopt}));
    }
  }
}

TEST(NoteMerge, WithAnAccountTheLocalAudioStays) {
  struct Case {
    const char* name;
    std::int64_t local_rev;
    const char* local_state;
    std::string answer;
    const char* state_after;
  };
  const Case cases[] = {
      {"up to date", 7, "synced", merged("up_to_date", false), "synced"},
      {"edited since the last sync", 2, "pending", merged("conflict", false), "conflict"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    store.set_vault_consent("acct", true);
    note::Note local = pulled("local");
    local.audio = {chunk("recordings/n1/recording.m4a")};
    store.save_owned_note(local, "acct", false);
    // The mark stores the revision and the next line sets the state. Revision 7 and synced meets
    // the pulled 7 as up to date; 2 and pending is an edited copy behind it.
    ASSERT_TRUE(store.mark_note_synced("n1", local.updated_at, c.local_rev));
    force_state(store, "n1", c.local_state);

    note::Note remote = pulled("remote", 90);
    remote.audio = {chunk("../../elsewhere.m4a")};
    EXPECT_EQ(run(store, merge_request(remote, 7, "acct")).answer, c.answer);
    EXPECT_EQ(store.note_sync_state("n1").sync_state, c.state_after);
    EXPECT_EQ(store.get_note("n1")->note.audio, local.audio);
    if (const auto copy = store.conflict_copy("n1")) {
      // The kept server copy carries the local audio, never the pulled keys.
      EXPECT_EQ(note::Note::from_json(copy->remote).audio, local.audio);
      EXPECT_EQ(copy->rev, 7);
    }
  }
}

TEST(NoteMerge, WithAnAccountThePulledCopyIsBoundAndMarked) {
  struct Case {
    const char* name;
    bool local;  // a local copy owned by the account, synced at revision 2, with audio
    // An inserted note has no local audio to keep, so its list ends empty and does not take the
    // pulled chunk.
    std::vector<note::AudioChunk> audio_after;
  };
  const std::vector<note::AudioChunk> local_audio = {chunk("recordings/n1/recording.m4a")};
  const Case cases[] = {
      {"new note: stored without the pulled audio", false, {}},
      {"older local copy: the local audio stays", true, local_audio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    store.set_vault_consent("acct", true);
    if (c.local) {
      note::Note local = pulled("local");
      local.audio = local_audio;
      store.save_owned_note(local, "acct", false);
      ASSERT_TRUE(store.mark_note_synced("n1", local.updated_at, 2));
    }
    note::Note remote = pulled("remote", 90);
    remote.audio = {chunk("../../elsewhere.m4a")};
    EXPECT_EQ(run(store, merge_request(remote, 3, "acct")).answer,
              merged(c.local ? "overwrite" : "insert", true));
    const std::optional<storage::StoredNote> after = store.get_note("n1");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->note.text, "remote");
    EXPECT_EQ(after->note.audio, c.audio_after);
    // The inserted note had no owner before, so the merge itself has to bind it to the account;
    // the overwritten one already belonged to it.
    EXPECT_EQ(store.note_sync_owner("n1"), "acct");
    EXPECT_EQ(store.note_sync_state("n1"), (storage::NoteSyncState{"synced", 3}));
  }
}

// A binding the store refuses (the note was recorded for another account) undoes the save.
TEST(NoteMerge, ARefusedBindingLeavesNothingChanged) {
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  note::Note remote = pulled("remote", 90);
  // The request merges for "acct" while the note's own metadata names "other". This mismatch makes
  // the binding fail once the note has been saved.
  remote.meta.extra["recording_account"] = "other";
  const family_testing::Outcome out = run(store, merge_request(remote, 3, "acct"));
  EXPECT_EQ(out.store, "Query is not read-only");
  EXPECT_FALSE(store.get_note("n1"));
  EXPECT_TRUE(store.connection().is_autocommit());
}

TEST(NoteMerge, RefusedRemoteNotes) {
  Store store = Store::open_in_memory();
  // The id and schema are present, so the parser reports `origin` as the first absent field. The
  // request is turned down as a refusal, before a note is written.
  const family_testing::Outcome out =
      run(store, R"({"op":"note_merge","remote":{"id":"n1","schema":1},"rev":3})");
  EXPECT_EQ(out.refusal, "remote note is not a valid note object: missing field `origin`");
  EXPECT_EQ(note_count(store), 0);
}

// A failure between the save of the pulled copy and its synced mark undoes the save.
TEST(NoteMerge, AFaultBeforeTheMarkLeavesNothingChanged) {
  struct Case {
    const char* name;
    bool local;
  };
  const Case cases[] = {{"insert", false}, {"overwrite", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store = Store::open_in_memory();
    if (c.local) {
      store.save_note(pulled("old"));
      ASSERT_TRUE(store.mark_note_synced("n1", 50, 2));
    }
    // Installed after the setup, because the mark above would fire it as well. RAISE(ABORT) undoes
    // only the statement it interrupts and leaves an open transaction active, so the earlier save
    // goes away only if the merge rolls back itself.
    store.connection().execute_batch(
        "CREATE TRIGGER fault BEFORE UPDATE OF sync_state ON notes "
        "WHEN NEW.sync_state = 'synced' BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
    const family_testing::Outcome out = run(store, merge_request(pulled("new", 80), 3));
    EXPECT_EQ(out.store, "injected fault");
    EXPECT_TRUE(store.connection().is_autocommit());
    const std::optional<storage::StoredNote> after = store.get_note("n1");
    EXPECT_EQ(after.has_value(), c.local);
    if (after) {
      EXPECT_EQ(after->note.text, "old");
      EXPECT_EQ(after->note.updated_at, 50);
      EXPECT_EQ(store.note_sync_state("n1"), (storage::NoteSyncState{"synced", 2}));
    }
    // A save that survived without its mark would be pending and turn up here; -1 asks for the
    // list without a limit.
    EXPECT_EQ(store.pending_note_ids(-1), std::vector<std::string>{});
  }
}

// SQLite calls this while it compiles a statement and asks about the columns it reads. Denying
// notes.server_rev makes such a statement fail to prepare, with the column named in the error.
// Table and column can be null for other actions, so they are checked before a std::string is
// built from them.
int deny_server_rev(void*, int action, const char* table, const char* column, const char*,
                    const char*) {
  const bool denied = action == SQLITE_READ && table != nullptr && column != nullptr &&
                      std::string(table) == "notes" && std::string(column) == "server_rev";
  return denied ? SQLITE_DENY : SQLITE_OK;
}

// When the local copy's sync state cannot be read the request fails; it does not guess.
TEST(NoteMerge, AFailedSyncStateLookupFailsTheRequest) {
  Store store = Store::open_in_memory();
  store.save_note(pulled("local"));
  ASSERT_TRUE(store.mark_note_synced("n1", 50, 2));
  sqlite3_set_authorizer(store.connection().handle(), deny_server_rev, nullptr);
  const family_testing::Outcome out = run(store, merge_request(pulled("remote", 80), 3));
  // Removed before the checks, because note_sync_state below reads server_rev itself.
  sqlite3_set_authorizer(store.connection().handle(), nullptr, nullptr);
  EXPECT_FALSE(out.ok());
  EXPECT_NE(out.store.find("server_rev"), std::string::npos) << out.store;
  EXPECT_EQ(store.get_note("n1")->note.text, "local");
  EXPECT_EQ(store.note_sync_state("n1"), (storage::NoteSyncState{"synced", 2}));
}

}  // namespace
}  // namespace quendrile::store_bridge
