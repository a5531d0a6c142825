// The note vault runs of one device against the loopback relay, over its real store: what a
// push leaves pending, what a pull merges and where it stops, availability, the session renewed
// before the probe, coalesced triggers, an account change mid-run, and the time and size limits.
#include <gtest/gtest.h>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/state/detached_task.h"
#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::sync::testing {
namespace {

using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::ReceivedRequest;

ModelRoute json(int status, const Value& body) {
  return modelRoute(status, QByteArray::fromStdString(native::toJsonText(body)));
}

// Both timestamps take the same `at`, and the map has no "rev": a test that serves a page by hand
// adds one, as the pull refuses a note without a usable revision.
Value::Map remoteNote(const std::string& id, const std::string& text, std::int64_t at = kNow) {
  return Value::Map{{"id", id},         {"schema", 1},      {"origin", "quicknote"},
                    {"created_at", at}, {"updated_at", at}, {"text", text}};
}

// Every test here starts signed in with the vault switched on. That switch has already made one
// run, so the relay has seen one pull before the test body begins; tests that count pulls add it
// or take a baseline first.
class VaultSyncTest : public ::testing::Test {
 protected:
  VaultSyncTest() { device.signInWithVault(); }

  // The outer optional is empty when the task left no value, the inner one when syncVault gave no
  // outcome, as for a coalesced or dropped run. Both come out as nothing here.
  std::optional<SyncOutcome> syncOnce() {
    return run(device.sync->syncVault()).value.value_or(std::nullopt);
  }
  // Reloads the list before searching it, as the list does not follow direct writes to the store.
  // A test about whether a run itself refreshed the list must read notes() instead.
  std::string stateOf(const std::string& id) {
    run(device.notes->refreshNotes());
    for (const auto& note : device.notes->notes()) {
      if (note.id == id) return note.syncState;
    }
    return "(absent)";
  }
  std::int64_t cursor() {
    std::optional<std::string> account = std::string(kUser);
    // A pull refuses negative cursors, so -1 cannot pass for a stored one and a failed read shows
    // up in the comparison.
    return run(device.facade->syncCursor(account)).value.value_or(-1);
  }
  // A quick note of this device's account, pending.
  std::string pendingNote(const std::string& text) {
    Value::Map note = remoteNote("local-" + text, text);
    // Saved through the facade and not the note actions, so that no run starts by itself and the
    // note is still pending when the test calls syncOnce.
    run(device.facade->saveNote(note, std::string(kUser)));
    return "local-" + text;
  }

  // Declared before the device, which is built on it: members are destroyed in reverse order, so
  // the device goes first.
  LoopbackRelay relay;
  Device device{relay};
};

TEST_F(VaultSyncTest, APushThatIsNotAcceptedLeavesTheNotePending) {
  struct Row {
    const char* what;
    ModelRoute answer;
    std::int64_t conflicts;
  };
  // Only the 409 counts as a conflict, and even then the note stays pending; it is a pull that
  // moves a note to "conflict". A 200 counts as accepted only with the pushed note's own id and a
  // positive integer revision. pendingNote("row") makes the id "local-row" that the last two of
  // those answers carry.
  const std::vector<Row> rows = {
      {"409", json(409, Value::map({{"code", "stale_base"}})), 1},
      {"another id", json(200, Value::map({{"id", "someone-else"}, {"rev", 4}})), 0},
      {"rev 0", json(200, Value::map({{"id", "local-row"}, {"rev", 0}})), 0},
      {"rev as text", json(200, Value::map({{"id", "local-row"}, {"rev", "4"}})), 0},
      {"500", json(500, Value::map({})), 0},
  };
  // One note serves all rows: each run must push it again because the row before left it pending.
  // A row that wrongly marked it synced would fail its own check.
  const std::string id = pendingNote("row");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    relay.server().route("/v1/vault/push", row.answer);
    const auto outcome = syncOnce();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->conflicts, row.conflicts);
    EXPECT_EQ(outcome->pulled, 0);
    // A refused push, even a 500, is no error of the run: the pull still follows, and the note
    // waits for the next run.
    EXPECT_FALSE(outcome->error.has_value());
    EXPECT_EQ(stateOf(id), "pending");
  }
  // The pushed copy carries no audio and the note's server revision as its base.
  const auto& received = relay.server().received();
  // Searched from the back because a pull follows the push in every run, so the last request
  // received is not the push.
  const auto lastPush = std::find_if(received.rbegin(), received.rend(),
                                     [](const auto& r) { return r.target == "/v1/vault/push"; });
  ASSERT_NE(lastPush, received.rend());
  const ReceivedRequest& sent = *lastPush;
  EXPECT_EQ(sent.header("authorization"), "Bearer token-1");
  const Value body = native::valueFromJsonText(sent.body.toStdString());
  // No push has been accepted yet, so the note has no server revision and its base is null.
  EXPECT_EQ(*body.find("base_rev"), Value());
  EXPECT_EQ(*body.find("note")->find("audio"), Value(Value::List{}));

  relay.restoreRoutes();
  ASSERT_TRUE(syncOnce().has_value());
  EXPECT_EQ(stateOf(id), "synced");
  EXPECT_EQ(relay.notes().at(id).at("rev").asInt(), 1);
}

TEST_F(VaultSyncTest, ANoteEditedWhileItsPushIsAnsweredStaysPending) {
  const std::string id = pendingNote("edited");
  relay.server().respond("/v1/vault/push", [&](const ReceivedRequest&) {
    // The edit reaches the store worker before the synced mark does.
    Value::Map changed = remoteNote(id, "edited again", kNow + 1);
    // The handler cannot wait for the save, so it starts it and then answers. The api and the note
    // are parameters and not captures: a coroutine keeps its parameters in its own frame, while
    // the captures would die with the temporary lambda.
    ui::state::runDetached(
        [](native::NativeQuendrileApi* api, Value::Map note) -> QCoro::Task<> {
          co_await api->saveNote(std::move(note), std::string(kUser));
        }(device.facade.get(), changed),
        "edit");
    // A fully valid acceptance, but of the text as it was sent. Marking the note synced on it
    // would leave the newer text out of later pushes.
    return json(200, Value::map({{"id", id}, {"rev", 1}}));
  });
  ASSERT_TRUE(syncOnce().has_value());
  EXPECT_EQ(stateOf(id), "pending");
}

TEST_F(VaultSyncTest, APullStopsAtAShapeItCannotTrustAndKeepsWhatItMerged) {
  struct Row {
    const char* what;
    Value page;
    std::string error;
    std::vector<std::string> merged;
    // Zero in every row: notes merged before the fault stay in the store, but the cursor does not
    // move, so the next pull asks for the same page again.
    std::int64_t cursor;
  };
  const auto note = [](const std::string& id, Value rev) {
    Value::Map made = remoteNote(id, "pulled " + id);
    made["rev"] = std::move(rev);
    return Value(std::move(made));
  };
  // The ids differ from row to row because the store keeps what earlier rows merged. The cursor is
  // checked after the notes: with p1 at revision 1 and a cursor of 9, p1 is merged and then the
  // page is refused, since accepting 9 would skip revisions 2 to 9. In the p2, p3, p4 page the
  // text "3" stops the merge, so p4 is not taken although it is well formed. A page that promises
  // more but brings no notes would have the run ask for the same place again.
  const std::vector<Row> rows = {
      {"more without notes",
       Value::map({{"notes", Value::list({})}, {"cursor", 0}, {"more", true}}),
       "invalid pull cursor",
       {},
       0},
      {"a cursor above every revision",
       Value::map({{"notes", Value::list({note("p1", 1)})}, {"cursor", 9}, {"more", false}}),
       "invalid pull cursor",
       {"p1"},
       0},
      {"a bad revision mid-page",
       Value::map({{"notes", Value::list({note("p2", 2), note("p3", "3"), note("p4", 4)})},
                   {"cursor", 4},
                   {"more", false}}),
       "invalid note revision",
       {"p2"},
       0},
      {"revision 0",
       Value::map({{"notes", Value::list({note("p5", 0)})}, {"cursor", 0}, {"more", false}}),
       "invalid note revision",
       {},
       0},
      {"cursor as a real",
       Value::map({{"notes", Value::list({})}, {"cursor", 1.0}, {"more", false}}),
       "invalid pull response",
       {},
       0},
      {"notes not a list",
       Value::map({{"notes", Value::map({})}, {"cursor", 0}, {"more", false}}),
       "invalid pull response",
       {},
       0},
      {"more missing",
       Value::map({{"notes", Value::list({})}, {"cursor", 0}}),
       "invalid pull response",
       {},
       0},
      {"more as text",
       Value::map({{"notes", Value::list({})}, {"cursor", 0}, {"more", "no"}}),
       "invalid pull response",
       {},
       0},
      {"a negative cursor",
       Value::map({{"notes", Value::list({})}, {"cursor", -1}, {"more", false}}),
       "invalid pull response",
       {},
       0},
      {"a note that is no object",
       Value::map({{"notes", Value::list({"p8"})}, {"cursor", 0}, {"more", false}}),
       "invalid note revision",
       {},
       0},
      {"a note the store refuses",
       Value::map({{"notes", Value::list({note("p6", 6), Value::map({{"id", "p7"}, {"rev", 7}})})},
                   {"cursor", 7},
                   {"more", false}}),
       "",
       {"p6"},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    relay.server().route("/v1/vault/pull", json(200, row.page));
    const auto outcome = syncOnce();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->error.has_value());
    // An empty text in the row means that some error is required but its wording is the store's
    // and not compared.
    if (!row.error.empty()) {
      EXPECT_EQ(*outcome->error, row.error);
    }
    EXPECT_EQ(outcome->pulled, static_cast<std::int64_t>(row.merged.size()));
    for (const std::string& id : row.merged) EXPECT_EQ(stateOf(id), "synced") << id;
    EXPECT_EQ(cursor(), row.cursor);
  }
  EXPECT_EQ(stateOf("p3"), "(absent)");
  EXPECT_EQ(stateOf("p7"), "(absent)");

  // An answer with a failing status is reported with its number; a request that got no usable
  // answer ends as "pull failed" instead.
  relay.server().route("/v1/vault/pull", modelRoute(503, "{}"));
  EXPECT_EQ(syncOnce()->error, std::optional<std::string>("pull 503"));
}

TEST_F(VaultSyncTest, TwentyFullPagesEndARunAndTheNextRunResumes) {
  // One note a page turns the limit of 20 pages into 20 notes: revisions 1 to 20 come with the
  // first run and 21 is left for the second. Reaching the limit is a normal end without an error.
  relay.pageSize = 1;
  for (int i = 1; i <= 21; ++i) relay.put(remoteNote("n" + std::to_string(i), "note"));
  const auto first = syncOnce();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->pulled, 20);
  EXPECT_FALSE(first->error.has_value());
  EXPECT_EQ(cursor(), 20);
  EXPECT_EQ(relay.count("GET", "/v1/vault/pull"), 20u + 1u);  // the switch's run found none

  const auto second = syncOnce();
  EXPECT_EQ(second->pulled, 1);
  EXPECT_EQ(cursor(), 21);
  EXPECT_EQ(relay.server().received().back().target, "/v1/vault/pull?since=20");
}

TEST_F(VaultSyncTest, ARunThatPulledNothingLeavesTheNotesListAlone) {
  pendingNote("quiet");
  // Taken without a refresh, so the list does not yet know the pending note that was written
  // straight to the store. The run pushes that note but pulls nothing, and the size must not
  // change.
  const auto before = device.notes->notes().size();
  ASSERT_TRUE(syncOnce().has_value());
  EXPECT_EQ(device.notes->notes().size(), before);

  relay.put(remoteNote("from-elsewhere", "hello"));
  ASSERT_EQ(syncOnce()->pulled, 1);
  // The pull makes the list reload from the store, which brings in two notes at once: the pulled
  // one and the local one it had not shown so far.
  EXPECT_EQ(device.notes->notes().size(), before + 2);
}

TEST_F(VaultSyncTest, TwoTriggersDuringARunGiveOneMoreRun) {
  const std::size_t pulls = relay.count("GET", "/v1/vault/pull");
  // Started without waiting, so that the next two calls meet a run in progress. They return no
  // outcome and only ask for another run.
  auto first = ui::state::testing::start(device.sync->syncVault());
  EXPECT_TRUE(device.sync->vaultSyncing());
  EXPECT_FALSE(run(device.sync->syncVault()).value.value_or(std::nullopt).has_value());
  EXPECT_FALSE(run(device.sync->syncVault()).value.value_or(std::nullopt).has_value());
  device.idle();
  // The first run and one follow-up make two pulls; a run for each trigger would have made three.
  EXPECT_EQ(relay.count("GET", "/v1/vault/pull"), pulls + 2);
}

TEST_F(VaultSyncTest, SigningInAsAnotherAccountMidRunDropsTheOutcome) {
  relay.put(remoteNote("theirs", "not for user-2"));
  relay.server().respond("/v1/vault/pull", [&](const ReceivedRequest&) {
    // The account changes while the answer is on its way, so a valid page for the first account
    // arrives when the second is signed in. Merging it would show one user's note to the other.
    device.signIn("user-2", 3600, "token-2");
    return json(200, Value::map({{"notes", Value::list({Value(relay.notes().at("theirs"))})},
                                 {"cursor", 1},
                                 {"more", false}}));
  });
  EXPECT_FALSE(syncOnce().has_value());
  EXPECT_EQ(stateOf("theirs"), "(absent)");
  EXPECT_FALSE(device.sync->vaultSyncing());
  // The vault choice belongs to the account: nothing of the first one's consent or availability
  // carries over, and new notes have no account until the second one's choice is known.
  EXPECT_FALSE(device.sync->vaultConsentLoaded());
  EXPECT_FALSE(device.sync->vaultAvailable());
  EXPECT_EQ(device.sync->newNoteAccount(), "");
}

TEST_F(VaultSyncTest, TheVaultIsAvailableOnlyWithEncryptedTextAndNoAudio) {
  struct Row {
    bool available, encrypted, audio, expected;
  };
  for (const Row row : {Row{true, true, false, true}, Row{true, true, true, false},
                        Row{true, false, false, false}, Row{false, true, false, false}}) {
    relay.available = row.available;
    relay.textEncrypted = row.encrypted;
    relay.audioStorage = row.audio;
    run(device.sync->refreshVaultStatus());
    EXPECT_EQ(device.sync->vaultAvailable(), row.expected);
  }
  // A 200 whose body cannot be read counts as unavailable, and the switch is then refused.
  relay.server().route("/v1/vault/status", modelRoute(200, "not json"));
  run(device.sync->refreshVaultStatus());
  EXPECT_FALSE(device.sync->vaultAvailable());
  // value_or(true) makes a task that threw fail this check too, so false must be what setVaultSync
  // really returned.
  EXPECT_FALSE(run(device.sync->setVaultSync(true)).value.value_or(true));
}

TEST_F(VaultSyncTest, AStaleSessionIsRenewedBeforeTheProbe) {
  relay.server().route("/auth/v1/token?grant_type=refresh_token",
                       modelRoute(200, renewedTokens(kUser, "fresh")));
  // One second below the 300 s limit, so the probe must first renew the session. Exactly two
  // requests follow, and the probe carries the new token instead of "old".
  device.signIn(kUser, 299, "old");
  const std::size_t before = relay.server().received().size();
  run(device.sync->refreshVaultStatus());
  const auto& received = relay.server().received();
  ASSERT_EQ(received.size(), before + 2);
  EXPECT_EQ(received[before].target, "/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(received[before + 1].target, "/v1/vault/status");
  EXPECT_EQ(received[before + 1].header("authorization"), "Bearer fresh");
  EXPECT_TRUE(device.sync->vaultAvailable());

  // With 300 s left nothing is renewed.
  device.signIn(kUser, 300, "kept");
  const std::size_t later = relay.server().received().size();
  run(device.sync->refreshVaultStatus());
  EXPECT_EQ(relay.server().received().size(), later + 1);
  EXPECT_EQ(relay.server().received().back().header("authorization"), "Bearer kept");
}

TEST_F(VaultSyncTest, AStalledRelayEndsAtTheDeadlineAndAnOversizedPageEndsThePull) {
  cloud::CloudLimits quick;
  quick.connect = std::chrono::milliseconds(2000);
  // Shorter than the connect limit, so it is the deadline for the whole exchange that ends the
  // stalled answer.
  quick.deadline = std::chrono::milliseconds(600);
  device.sync->setRelayLimits(quick);
  ModelRoute stalled = modelRoute(200, QByteArray(64, ' '));
  stalled.stallAfter = 10;
  relay.server().route("/v1/vault/pull", stalled);
  EXPECT_EQ(syncOnce()->error, std::optional<std::string>("pull failed"));

  // Back to the default limits, so that the short deadline is not what ends the second pull.
  device.sync->setRelayLimits(cloud::CloudLimits{});
  ModelRoute oversized = modelRoute(200, "{}");
  // The body is only two bytes; declaring one byte above the cap tests the size limit without
  // building an answer that large.
  oversized.declaredLength = kLargeAnswerCap + 1;
  relay.server().route("/v1/vault/pull", oversized);
  const auto outcome = syncOnce();
  EXPECT_EQ(outcome->error, std::optional<std::string>("pull failed"));
  EXPECT_EQ(cursor(), 0);
}

TEST_F(VaultSyncTest, TheSynchronisationMayGoAwayDuringARun) {
  ModelRoute stalled = modelRoute(200, QByteArray(64, ' '));
  stalled.stallAfter = 1;
  relay.server().route("/v1/vault/pull", stalled);
  const std::size_t pulls = relay.count("GET", "/v1/vault/pull");
  auto running = ui::state::testing::start(device.sync->syncVault());
  // Waits until the relay has the request, so that the reset below hits a run in the middle of its
  // exchange and not one still to start.
  ASSERT_TRUE(spinUntil([&] { return relay.count("GET", "/v1/vault/pull") > pulls; }));
  // Its request is aborted and the run unwinds without touching what is gone.
  device.sync.reset();
  ASSERT_TRUE(spinUntil([&] { return running->settled; }, 5000));
  // The run ends with an exception and not with an outcome, as nobody is left to take one.
  EXPECT_TRUE(running->error);
  // The state's companions reach nothing any more.
  run(device.notes->saveTypedNote("after"));
  EXPECT_EQ(device.notes->newNoteAccount(), "");
}

TEST(VaultChoice, AFailedReadOrWriteIsOfferedForARetry) {
  LoopbackRelay relay;
  Device device(relay);
  device.signIn();
  // Names the store calls that are to fail. With the consent unread the vault counts as
  // unavailable even though the relay would offer it.
  device.failing->failing = {"vaultConsent"};
  run(device.sync->refreshVaultStatus());
  EXPECT_TRUE(device.sync->vaultChoiceFailed());
  EXPECT_FALSE(device.sync->vaultConsentLoaded());
  EXPECT_FALSE(device.sync->vaultAvailable());
  EXPECT_FALSE(run(device.sync->setVaultSync(true)).value.value_or(true));

  // Now the read works and the write fails. The retry repeats the read that failed; the switch
  // after it then fails at the write.
  device.failing->failing = {"setVaultConsent"};
  run(device.sync->retryVaultChoice());
  EXPECT_FALSE(device.sync->vaultChoiceFailed());
  ASSERT_TRUE(device.sync->vaultAvailable());
  EXPECT_FALSE(run(device.sync->setVaultSync(true)).value.value_or(true));
  EXPECT_TRUE(device.sync->vaultChoiceFailed());
  // The wanted value is kept apart from the consent, which stays false until the write succeeds.
  // The retry below takes it from here, without the user choosing again.
  EXPECT_EQ(device.sync->vaultPendingChoice(), std::optional<bool>(true));
  EXPECT_FALSE(device.sync->vaultConsent());
  EXPECT_FALSE(device.sync->vaultChoiceBusy());

  device.failing->failing.clear();
  run(device.sync->retryVaultChoice());
  device.idle();
  EXPECT_TRUE(device.sync->vaultConsent());
  EXPECT_FALSE(device.sync->vaultPendingChoice().has_value());
  EXPECT_TRUE(device.sync->canSync());
  EXPECT_EQ(device.sync->newNoteAccount(), kUser);
  // The switch's run went to the relay.
  EXPECT_EQ(relay.count("GET", "/v1/vault/pull"), 1u);

  // A dictionary switch whose write fails leaves the switch as it was.
  device.failing->failing = {"setLexiconConsent"};
  // The failed write must also clear the busy flag, or the switch would stay blocked.
  EXPECT_FALSE(run(device.sync->setLexiconSync(true)).value.value_or(true));
  EXPECT_FALSE(device.sync->lexiconSyncEnabled());
  EXPECT_FALSE(device.sync->lexiconChoiceBusy());
}

TEST(VaultWithoutRelay, AnEmptyRelayAddressSendsNothingAndIsNeverAvailable) {
  LoopbackRelay relay;
  Device device(relay, nullptr, "");
  device.signIn();
  run(device.sync->refreshVaultStatus());
  EXPECT_FALSE(device.sync->vaultAvailable());
  // The consent comes from the local store, so it loads even though there is no relay to ask about
  // availability.
  EXPECT_TRUE(device.sync->vaultConsentLoaded());
  EXPECT_FALSE(run(device.sync->setVaultSync(true)).value.value_or(true));
  EXPECT_FALSE(run(device.sync->syncLexicon()).value.value_or(std::nullopt).has_value());
  // Covers the probe, the vault switch and the dictionary run together: none of them sent a
  // request.
  EXPECT_TRUE(relay.server().received().empty());
}

}  // namespace
}  // namespace quendrile::sync::testing
