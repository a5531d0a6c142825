// Disposal of the application state, its event subscriptions, and where the relay credential
// may and may not go.
#include <gtest/gtest.h>

#include "interface/state/tests/log_capture.h"
#include "interface/state/tests/state_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Reply;
using channel::Value;

class DisposeTest : public StateFixture {
 protected:
  // Seeds the rows before a test makes the state, since the state reads them while loading.
  DisposeTest() { store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}}; }

  // Every companion writes its name and whether the state was disposed by then; the knowledge
  // controller is written once, by the first step that finds it disposed.
  AppStateCompanions recordingCompanions() {
    AppStateCompanions companions;
    // Builds the callback for one companion. It reads the state when it runs, not when it is
    // built, so the companions can be recorded before the state exists.
    auto step = [this](const char* name) {
      return [this, name] {
        // Asks for the existing controller, because knowledge() would make one and so change what
        // is being observed.
        const KnowledgeController* knowledge = state->existingKnowledge();
        if (knowledge && knowledge->disposed() && !knowledgeSeen) {
          knowledgeSeen = true;
          // Written ahead of the step's own name, so "knowledge-" in front of "synchronisation-"
          // means the controller was already disposed when that step ran, while the state was not
          // yet.
          steps.push_back(std::string("knowledge") + (state->disposed() ? "+" : "-"));
        }
        steps.push_back(std::string(name) + (state->disposed() ? "+" : "-"));
      };
    };
    companions.invalidateSynchronisation = step("synchronisation");
    companions.cancelModelDownload = step("download");
    companions.disposeLocalEngine = step("local_engine");
    companions.disposeRecordingController = step("recordings");
    companions.quicknote = [this](native::QuicknoteEvent) { ++quicknotes; };
    return companions;
  }

  std::vector<std::string> steps;
  bool knowledgeSeen = false;
  int quicknotes = 0;
};

TEST_F(DisposeTest, ReleasesWhatTheStateOwnsInOrder) {
  make(recordingCompanions());
  loaded();
  // Makes the controller, as otherwise there would be none to dispose and no knowledge entry in
  // the steps.
  state->knowledge();
  state->dispose();
  // "+" once disposed: the download is cancelled before, the engine after the flag is set.
  EXPECT_EQ(steps, (std::vector<std::string>{"knowledge-", "synchronisation-", "download-",
                                             "local_engine+", "recordings+"}));
  EXPECT_TRUE(state->disposed());

  // The channel's streams are closed: the native side's events are refused.
  auto reply = std::make_shared<std::optional<Reply>>();
  native.sendEvent("state", Value::map({{"state", "listening"}}), reply);
  ASSERT_TRUE(spinUntil([&] { return reply->has_value(); }));
  EXPECT_TRUE((*reply)->isError());

  state->dispose();
  EXPECT_EQ(steps.size(), 5u) << "a second disposal does nothing";
}

TEST_F(DisposeTest, TheKnowledgeControllerIsMadeOnTheFirstReadAndKept) {
  make();
  EXPECT_EQ(state->existingKnowledge(), nullptr) << "nothing is made before the first read";
  KnowledgeController& first = state->knowledge();
  EXPECT_EQ(&state->knowledge(), &first);
  EXPECT_EQ(state->existingKnowledge(), &first);
  EXPECT_FALSE(first.disposed());
  const auto refreshed = await(first.refresh());
  EXPECT_TRUE(refreshed.ok());
  EXPECT_EQ(first.revision(), 1u) << "it asks the state's store";
  state->dispose();
  EXPECT_TRUE(first.disposed());
  // Disposal does not lead to a fresh controller: a later read returns the same, disposed one.
  EXPECT_EQ(&state->knowledge(), &first);
}

// The account change carries the user id, or nothing on sign-out. It acts on a board that already
// exists and must never create one.
TEST_F(DisposeTest, AChangeOfAccountSendsTheBoardBackToThisDeviceWithoutMakingOne) {
  make();
  state->accountChanges().call(std::string("user-1"));
  EXPECT_EQ(state->existingKnowledge(), nullptr) << "a sign-in does not make the board";

  KnowledgeController& board = state->knowledge();
  await(board.setScope(KnowledgeScope::of("user-1")));
  // Makes sure the board has left the device scope, or the check after the sign-out would pass
  // without any change.
  ASSERT_EQ(board.scope(), KnowledgeScope::of("user-1"));
  state->accountChanges().call(std::nullopt);
  EXPECT_TRUE(board.scope().isDevice()) << "signed out: the board shows this device again";

  // Moves the board away from the device again, so that a reset after disposal would show.
  await(board.setScope(KnowledgeScope::of("user-1")));
  state->dispose();
  state->accountChanges().call(std::string("user-2"));
  EXPECT_EQ(board.scope(), KnowledgeScope::of("user-1")) << "a disposed board is left alone";
}

TEST_F(DisposeTest, NoEventReachesTheStateAndNothingIsAnnouncedAfterDisposal) {
  make(recordingCompanions());
  loaded();
  native.sendEvent("quicknoteBegin");
  native.sendEvent("capWarning");
  // Waits until both events have had their effect. This proves the streams worked before disposal,
  // so the silence afterwards means something.
  ASSERT_TRUE(spinUntil([&] { return quicknotes == 1 && state->dictationPart().capWarning(); }));

  state->dispose();
  const int before = notifications;
  native.sendEvent("quicknoteEnd");  // a stream the channel keeps open
  native.sendEvent("hotkeyUnavailable", Value::map({{"reason", "late"}}));
  // There is no condition to wait for when nothing should happen, so pending work is given its
  // chance to run before the checks.
  settle();
  EXPECT_EQ(quicknotes, 1);
  EXPECT_FALSE(state->readinessPart().hotkeyProblem().has_value());
  // A direct call after disposal must stay silent as well, not just the events.
  await(state->readinessPart().refreshInputDevices());
  EXPECT_EQ(notifications, before);
}

// The choice is still written to the store, while the settings held in memory keep "whisper", the
// value they had at disposal.
TEST_F(DisposeTest, ALateEngineChoiceIsStoredButNotTakenAfterDisposal) {
  loaded();
  state->dispose();
  await(state->settingsPart().persistLocalEngine(native::LocalAsrEngine::qwen));
  EXPECT_EQ(store.rows[std::string("local_asr_engine")], "qwen");
  EXPECT_EQ(state->settingsPart().settings()->localAsrEngine, "whisper");
}

TEST_F(DisposeTest, EventsBeforeDisposalUpdateTheState) {
  loaded();
  native.sendEvent("hotkeyUnavailable", Value::map({{"reason", "conflict"}}));
  native.sendEvent("quicknoteHotkeyUnavailable", Value::map({{"reason", "taken"}}));
  // The later event replaces the "conflict" reason of the first, and its own reason gets the
  // prefix "quicknote: ".
  ASSERT_TRUE(
      spinUntil([&] { return state->readinessPart().hotkeyProblem() == "quicknote: taken"; }));
  native.sendEvent("state", Value::map({{"state", "listening"}}));
  ASSERT_TRUE(spinUntil([&] { return state->dictationPart().dictation().state == "listening"; }));
  EXPECT_FALSE(state->dictationPart().capWarning());
}

// --- The relay credential ---

TEST_F(DisposeTest, TheRelayCredentialGoesToTheNativeShellOnly) {
  const std::string secret = "relay-secret-7f3a9c";
  store.rows[std::string("cloud_dictation")] = std::string("true");
  store.rows[std::string("processing_mode")] = std::string("polish");
  native.unanswered("setReplacements");  // makes the push write its diagnostic line
  // The entry has a replaced spelling, so there is a pair for the replacements push.
  store.terms[std::string("en")] = {
      native::DictionaryEntry{1, std::string("color"), std::nullopt, std::string("colour")}};
  AppStateCompanions companions;
  companions.relayCredential = [secret] { return secret; };
  make(std::move(companions));

  // Opened before loaded(), so that lines logged during start are searched too.
  LogCapture capture;
  loaded();
  await(state->settingsPart().updateSetting(std::string("tone"), std::string("chat=casual")));
  await(state->readinessPart().refreshFromPlatform());
  // Makes the next update fail, so the error text kept by the settings part can be searched at the
  // end.
  store.failWithCore("settings_set", 1, "disk I/O error");
  await(state->settingsPart().updateSetting(std::string("cloud_dictation"), std::string("true")));

  // The credential has to arrive in both native calls; without this, the searches below could pass
  // because it was never used.
  EXPECT_EQ(native.callsOf("setPolish").back().find("token")->asText(), secret);
  EXPECT_EQ(native.callsOf("setStt").back(), Value::map({{"url", kRelayBase}, {"token", secret}}));
  ASSERT_FALSE(LogCapture::lines().empty()) << "the run wrote log lines to look through";
  for (const auto& line : LogCapture::lines()) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  // An empty record would let the loop pass without looking at anything.
  ASSERT_FALSE(store.writes.empty());
  for (const auto& [key, value] : store.writes) {
    EXPECT_FALSE(value.find(secret) != std::string::npos) << key;
  }
  // The writes keep the values as they were sent and the rows hold what is stored now, so both are
  // searched.
  for (const auto& [key, value] : store.rows) {
    EXPECT_FALSE(value.find(secret) != std::string::npos) << key;
  }
  EXPECT_FALSE(state->settingsPart().error().value_or(std::string()).find(secret) !=
               std::string::npos);
}

TEST_F(DisposeTest, AccountFactsReachTheCapabilities) {
  AppStateCompanions companions;
  companions.accountPath = true;
  // Signed in is asked through a callback, while the account path is a plain value fixed when the
  // state is made.
  companions.signedIn = [] { return true; };
  make(std::move(companions));
  loaded();
  EXPECT_TRUE(state->readinessPart().capabilities().accountPath);
  EXPECT_TRUE(state->readinessPart().capabilities().signedIn);
}

}  // namespace
}  // namespace quendrile::ui::state::testing
