// The dictionary runs of one device against the loopback relay, over its real store: the
// relay's failures as outcomes, the shape check of the fetched document, no upload when none is
// needed, two refused uploads, the 3-second delay, the vault gate, the consent mark and a
// dictionary claimed by another account.
#include <gtest/gtest.h>

#include "interface/native/request_json.h"
#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::sync::testing {
namespace {

using native::testing::modelRoute;
using native::testing::ModelRoute;

// The body is rendered from a Value tree, so the result is always JSON; a row that needs an empty
// or malformed body calls modelRoute directly instead.
ModelRoute json(int status, const Value& body) {
  return modelRoute(status, QByteArray::fromStdString(native::toJsonText(body)));
}

// One live term, stamped ten seconds before the device clock's start. The device begins with an
// empty dictionary, so finding "Zembo" in it shows that a merge took place, and finding no terms
// shows that none did.
const Value kRemoteDocument =
    Value::map({{"schema", 1},
                {"terms", Value::list({Value::map({{"lang", "en"},
                                                   {"term", "Zembo"},
                                                   {"reading", Value()},
                                                   {"replaces", Value()},
                                                   {"updated_at", kNow - 10},
                                                   {"deleted", false}})})},
                {"snippets", Value::list({})}});

// The relay and the timer queue are declared before the device because it takes both in its
// constructor. They are also destroyed after it, which matters since the device's destructor still
// turns the event loop.
class LexiconSyncTest : public ::testing::Test {
 protected:
  // Signed in with the vault available and the dictionary switched on (its first run done).
  void begin() {
    // The status is read before the switch so that the run started by switching on knows whether
    // the vault is available. A failed ASSERT here returns from begin() only; the calling test
    // carries on.
    device.signIn();
    run(device.sync->refreshVaultStatus());
    ASSERT_TRUE(run(device.sync->setLexiconSync(true)).value.value_or(false));
    // The switch starts a run of its own. Waiting for it here lets tests take request counts as
    // baselines without a late request falling into them.
    device.idle();
  }
  std::optional<LexiconSyncOutcome> syncOnce() {
    // Flattens two levels of optional: a task that failed and a run that ended without an outcome
    // both come back as nullopt.
    return run(device.sync->syncLexicon()).value.value_or(std::nullopt);
  }
  std::size_t gets() const { return relay.count("GET", "/v1/vault/lexicon"); }
  std::size_t puts() const { return relay.count("PUT", "/v1/vault/lexicon"); }

  LoopbackRelay relay;
  dispatch::ManualQueue timers;
  Device device{relay, &timers};
};

TEST_F(LexiconSyncTest, TheRelaysAnswersBecomeOutcomes) {
  begin();
  struct Row {
    const char* what;
    ModelRoute fetch;
    LexiconSyncOutcome expected;
  };
  // With no body there is no "code" to report, so the outcome's detail falls back to the status
  // number, "401".
  ModelRoute bare = modelRoute(401, "");
  // The detail comes from the body's code ("maintenance") or the status ("401"), while a 200 with
  // the wrong shape gives "bad_response". The rev has to be a JSON integer: both the text "3" and
  // the real 3.0 are refused. Schema 99 passes the shape check and fails only in the merge, hence
  // the different detail.
  const std::vector<Row> rows = {
      {"503 not_configured",
       json(503, Value::map({{"code", "not_configured"}})),
       {LexiconSyncKind::notProvisioned, std::nullopt}},
      {"503 text_key_unavailable",
       json(503, Value::map({{"code", "text_key_unavailable"}})),
       {LexiconSyncKind::notProvisioned, std::nullopt}},
      {"503 with another code",
       json(503, Value::map({{"code", "maintenance"}})),
       {LexiconSyncKind::failed, "maintenance"}},
      {"401 without a body", bare, {LexiconSyncKind::failed, "401"}},
      {"a text rev",
       json(200, Value::map({{"rev", "3"}, {"lexicon", kRemoteDocument}})),
       {LexiconSyncKind::failed, "bad_response"}},
      {"no document",
       json(200, Value::map({{"rev", 3}})),
       {LexiconSyncKind::failed, "bad_response"}},
      {"a document that is no object",
       json(200, Value::map({{"rev", 3}, {"lexicon", Value::list({})}})),
       {LexiconSyncKind::failed, "bad_response"}},
      {"a real rev",
       json(200, Value::map({{"rev", 3.0}, {"lexicon", kRemoteDocument}})),
       {LexiconSyncKind::failed, "bad_response"}},
      {"an answer that is not JSON",
       modelRoute(200, "<html>"),
       {LexiconSyncKind::failed, "bad_response"}},
      {"a document of a newer schema",
       json(200, Value::map({{"rev", 3},
                             {"lexicon", Value::map({{"schema", 99},
                                                     {"terms", Value::list({})},
                                                     {"snippets", Value::list({})}})}})),
       {LexiconSyncKind::failed, "merge_failed"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    relay.server().route("/v1/vault/lexicon", row.fetch);
    EXPECT_EQ(syncOnce(), std::optional(row.expected));
    // Several rows carry the good document beside a bad rev, so this also checks that nothing is
    // merged before the whole answer has been accepted.
    EXPECT_TRUE(device.state->vocabularyPart().terms().empty());
  }
  // Counted since the fixture was built, so it covers the first run in begin() too: an empty
  // dictionary is not uploaded.
  EXPECT_EQ(puts(), 0u);
  EXPECT_EQ(LexiconSyncOutcome({LexiconSyncKind::failed, "401"}).text(),
            "LexiconSyncKind.failed 401");
}

TEST_F(LexiconSyncTest, AMergeThatNeedsNoUploadSendsNone) {
  begin();
  // Baselines are taken after begin(), so the comparison below sees the scripted run alone.
  const std::size_t uploads = puts();
  relay.server().route("/v1/vault/lexicon",
                       json(200, Value::map({{"rev", 1}, {"lexicon", kRemoteDocument}})));
  // The device has nothing of its own to add, so the merged dictionary equals the fetched one and
  // the run ends as synced straight after the GET.
  EXPECT_EQ(syncOnce(), std::optional(LexiconSyncOutcome{LexiconSyncKind::synced, std::nullopt}));
  EXPECT_EQ(puts(), uploads);
  ASSERT_EQ(device.state->vocabularyPart().terms().size(), 1u);
  EXPECT_EQ(device.state->vocabularyPart().terms()[0].term, "Zembo");
}

TEST_F(LexiconSyncTest, TwoRefusedUploadsEndInConflictAfterTwoFetches) {
  begin();
  // A term the remote document lacks gives the merge something to upload. The manual queue is not
  // advanced in this test, so no delayed run can disturb the counts.
  run(device.state->vocabularyPart().addTerm("Quendrile"));
  const std::size_t fetches = gets();
  const std::size_t uploads = puts();
  // One handler serves both methods of the path. Every PUT is refused, and every GET offers the
  // same revision 5, so fetching again cannot help.
  relay.server().respond("/v1/vault/lexicon", [](const native::testing::ReceivedRequest& r) {
    if (r.method == "PUT") return json(409, Value::map({{"code", "stale_base"}}));
    return json(200, Value::map({{"rev", 5}, {"lexicon", kRemoteDocument}}));
  });
  EXPECT_EQ(syncOnce(), std::optional(LexiconSyncOutcome{LexiconSyncKind::conflict, std::nullopt}));
  // The run goes GET, PUT (409), GET, PUT (409) and then gives up: a refused upload is retried
  // once, after a fresh fetch and merge.
  EXPECT_EQ(gets(), fetches + 2);
  EXPECT_EQ(puts(), uploads + 2);
}

TEST_F(LexiconSyncTest, ChangesWithinThreeSecondsGiveOneRunThreeSecondsAfterTheLast) {
  begin();
  const std::size_t fetches = gets();
  // Changes fall at 0, 2 and 4 seconds and the loop leaves the queue at 6. A delay that was not
  // restarted by each change would have fired at 3 seconds; the restarted one is due at 7.
  for (int change = 0; change < 3; ++change) {
    device.sync->scheduleLexiconSync();
    timers.advanceBy(std::chrono::seconds(2));
  }
  EXPECT_EQ(gets(), fetches);
  EXPECT_TRUE(device.sync->lexiconTimerPending());
  // 6.999 seconds: one millisecond short of the due time.
  timers.advanceBy(std::chrono::milliseconds(999));
  EXPECT_EQ(gets(), fetches);
  timers.advanceBy(std::chrono::milliseconds(1));
  // The timer only starts the run, so its request has to be waited for before it is counted.
  device.idle();
  EXPECT_EQ(gets(), fetches + 1);
  EXPECT_FALSE(device.sync->lexiconTimerPending());

  // Switched off, changes start nothing.
  ASSERT_TRUE(run(device.sync->setLexiconSync(false)).value.value_or(false));
  device.sync->scheduleLexiconSync();
  EXPECT_FALSE(device.sync->lexiconTimerPending());
}

TEST_F(LexiconSyncTest, WithTheVaultUnavailableNoDictionaryRequestIsSent) {
  // Set before begin(), whose status request would otherwise find the vault available.
  relay.available = false;
  begin();
  EXPECT_FALSE(syncOnce().has_value());
  EXPECT_EQ(gets() + puts(), 0u);
  // One status request is begin()'s own refresh. The second has to come from what follows it, so
  // an unavailable vault is asked about again.
  EXPECT_GE(relay.count("GET", "/v1/vault/status"), 2u);
}

TEST_F(LexiconSyncTest, TheFirstSwitchOnRecordsTheConsentOnce) {
  begin();
  // The mark is a map from user id to the time of consent, which keeps accounts on one device
  // apart.
  const auto recorded = [this] {
    return device.state->marks().at("lexicon_consent").asMap().at(kUser).asInt();
  };
  EXPECT_EQ(recorded(), kNow);
  EXPECT_TRUE(device.sync->lexiconConsentSeen());
  // Moves the clock so that a second recording would show as kNow + 60 instead of kNow.
  device.clock.advance(std::chrono::seconds(60));
  ASSERT_TRUE(run(device.sync->setLexiconSync(false)).value.value_or(false));
  ASSERT_TRUE(run(device.sync->setLexiconSync(true)).value.value_or(false));
  device.idle();
  EXPECT_EQ(recorded(), kNow);
  // The file holds it too.
  EXPECT_EQ(device.marks.read().at("lexicon_consent").asMap().at(kUser).asInt(), kNow);
}

TEST_F(LexiconSyncTest, ADictionaryClaimedByAnotherAccountIsLeftAlone) {
  // The other account goes first and finishes a run, which claims the device's dictionary for it.
  device.signIn("user-2", 3600, "token-2");
  run(device.sync->refreshVaultStatus());
  ASSERT_TRUE(run(device.sync->setLexiconSync(true)).value.value_or(false));
  device.idle();
  const std::size_t sent = gets() + puts();
  // Makes sure the first account's run did reach the relay, so the unchanged count at the end
  // means something.
  ASSERT_GE(sent, 1u);

  // The same device now signs in as kUser. Switching on still succeeds; it is the run that finds
  // the foreign claim and stops before any request.
  begin();
  EXPECT_EQ(syncOnce(),
            std::optional(LexiconSyncOutcome{LexiconSyncKind::otherAccount, std::nullopt}));
  EXPECT_EQ(gets() + puts(), sent);
}

TEST_F(LexiconSyncTest, AnAccountChangeDuringTheFetchDropsTheRun) {
  begin();
  // The relay answers on the test's own thread, so this sign-in happens while the fetch is
  // outstanding: the run began for user-1 and its answer arrives under user-2.
  relay.server().respond("/v1/vault/lexicon", [this](const native::testing::ReceivedRequest&) {
    device.signIn("user-2", 3600, "token-2");
    return json(200, Value::map({{"rev", 1}, {"lexicon", kRemoteDocument}}));
  });
  // The run ends with no outcome rather than a failure, and the fetched term must not reach the
  // dictionary.
  EXPECT_FALSE(syncOnce().has_value());
  EXPECT_TRUE(device.state->vocabularyPart().terms().empty());
  EXPECT_FALSE(device.sync->lexiconSyncing());
  // The switch belongs to the account, and user-2 never turned it on.
  EXPECT_FALSE(device.sync->lexiconSyncEnabled());
}

}  // namespace
}  // namespace quendrile::sync::testing
