// The summary hand-off and the account switch: one automatic run per consent, the manual
// refresh holding it back, answers offered again, the consent written before it counts, and
// what a switch does to speakers, starts, captures and the application state's account.
#include <string>
#include <vector>

#include "interface/state/app_state.h"
#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

// Drives a RecordingController through summary consent and account switches, with fakes for
// workspaces, summary runs, native calls and file failures. signedIn() installs the fakes and sets
// the account, consented() takes a recording to the end of its transcription, and changeRun()
// transcribes it again, giving the controller another chance to start a summary. The tests then
// compare `summaries` with the controller's in-flight and requested sets and with the stored
// session. Native calls are held where a test needs a switch or an answer to fall in the middle of
// an operation.
class RecordingSummaryTest : public RecordingFixture {
 protected:
  // Signed in as `account` with two cached workspaces; the summary runs are counted and
  // answered from `answers` (true once it is empty).
  RecordingController& signedIn(std::shared_ptr<RecordingFiles> files = nullptr,
                                const std::string& account = "user-1") {
    RecordingController& made = initialized(std::move(files));
    made.workspaceLoader = [](std::string) -> QCoro::Task<std::vector<Value::Map>> {
      co_return std::vector<Value::Map>{
          Value::Map{{"id", Value("org-1")},
                     {"departments", Value::list({Value::map({{"id", "dept-1"}})})}},
          Value::Map{{"id", Value("org-2")}}};
    };
    // The coroutine reaches `this` through the closure, so the closure has to outlive a run that
    // is suspended on the held call.
    made.summaryRunner = [this](RecordingController::Recording recording,
                                bool replaceExisting) -> QCoro::Task<bool> {
      // Counted before the wait below, so a held run already shows in `summaries`.
      summaries.push_back(recording->id);
      EXPECT_FALSE(replaceExisting);
      // Serves only as a place to suspend: with native.hold("revealRecording") set beforehand, the
      // run stays in flight until answerHeld().
      if (holdSummaries) co_await channel.revealRecording("held");
      if (answers.empty()) co_return true;
      const bool answer = answers.front();
      answers.erase(answers.begin());
      co_return answer;
    };
    // Set only after the loader and the runner are in place, so whatever the account change starts
    // finds both.
    made.setProcessingAccount(account);
    settle();
    run(made.checkProcessing());
    EXPECT_TRUE(made.summaryAvailable());
    return made;
  }

  // A recording made with summary consent, saved and transcribed.
  RecordingController::Recording consented() {
    // org-1 with dept-1 is a pair that signedIn() caches, so the consent names a known scope.
    run(controller->start("en", true, std::string("org-1"), std::string("dept-1")));
    run(controller->save());
    const auto recording = controller->current();
    EXPECT_EQ(ended(recording), "processing_complete");
    settle();
    return recording;
  }

  // Runs the recording's transcription again to its (already stored) end.
  void changeRun(const RecordingController::Recording& recording) {
    run(controller->retryProcessing(recording));
    ended(recording);
    settle();
  }

  // One id per call of the runner, in call order, whatever the call answers.
  std::vector<std::string> summaries;
  // Taken from the front, one per run; {false} therefore makes the first run fail and later ones
  // succeed.
  std::vector<bool> answers;
  // Read when a run begins: clearing it lets later runs through but does not release one already
  // held.
  bool holdSummaries = false;
};

TEST_F(RecordingSummaryTest, OneAutomaticRunPerConsentAndAFalseAnswerIsOfferedAgain) {
  signedIn();
  // The first run takes until the transcription's last change is over, then answers false.
  answers = {false};
  // The hold has to be set before consented(), because the automatic run starts inside it.
  holdSummaries = true;
  native.hold("revealRecording");
  const auto recording = consented();
  EXPECT_EQ(summaries, std::vector<std::string>{recording->id});
  EXPECT_TRUE(controller->summaryInFlight().contains(recording->id));
  native.answerHeld();
  holdSummaries = false;
  ASSERT_TRUE(spinUntil([&] { return controller->summaryInFlight().empty(); }));
  EXPECT_EQ(summaries.size(), 1u);
  // The false answer took the id out of the requested set, so the next change may ask again. That
  // second run finds `answers` empty and answers true, the id stays requested, and the third
  // change leaves the count at 2.
  EXPECT_TRUE(controller->summaryRequested().empty());
  changeRun(recording);
  EXPECT_EQ(summaries.size(), 2u);
  EXPECT_TRUE(controller->summaryRequested().contains(recording->id));
  changeRun(recording);
  EXPECT_EQ(summaries.size(), 2u);

  // A new consent is summarised once more.
  run(controller->enableSummary(recording, "org-2", std::nullopt));
  settle();
  EXPECT_EQ(summaries.size(), 3u);
  EXPECT_EQ(recording->summaryOrgId, "org-2");
  // The consent given at the start and this one make revision 2; the stored session has to carry
  // the same number.
  EXPECT_EQ(recording->summaryConsentRevision, 2);
  EXPECT_EQ(stored(recording->id).at("summaryConsentRevision"), Value(2));
}

TEST_F(RecordingSummaryTest, TheManualRefreshHoldsTheAutomaticRunBack) {
  signedIn();
  run(controller->start("en", true, std::string("org-1"), std::nullopt));
  const auto recording = controller->current();
  // Set before save(), since the transcription's end would otherwise start the automatic run at
  // once.
  controller->setSummaryRefreshOnly(*recording, true);
  run(controller->save());
  ASSERT_EQ(ended(recording), "processing_complete");
  settle();
  EXPECT_TRUE(summaries.empty());
  controller->setSummaryRefreshOnly(*recording, false);
  changeRun(recording);
  // Lifting the mark and one further change give one run in total, so the time held back is not
  // made up for with extra runs.
  EXPECT_EQ(summaries.size(), 1u);
}

TEST_F(RecordingSummaryTest, ConsentNeedsACachedScopeAndIsKeptOnlyOnceWritten) {
  // Shared with the controller, so the test can switch a failing operation on and off after the
  // set-up.
  const auto files = std::make_shared<FailingFiles>();
  signedIn(files);
  // Starts without summary consent, so the consent fields are empty until authorizeSummary()
  // succeeds.
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->save());
  const auto recording = controller->current();
  ended(recording);
  // The department belongs to the other workspace.
  EXPECT_FALSE(run(controller->authorizeSummary(recording, "org-2", std::string("dept-1")))
                   .value.value_or(true));
  EXPECT_EQ(controller->problem(), "summary_account");
  EXPECT_EQ(recording->processingConsentAt, std::nullopt);

  // Copies of the whole record and of the file's text catch any field that changes although the
  // write failed.
  const LocalRecording before = *recording;
  const std::string file = readText(folderOf(recording->id) + "/session.json");
  files->failing = "write";
  // value_or() gives the opposite of the expected answer, so a call that ends without a value
  // fails the check as well.
  EXPECT_FALSE(run(controller->authorizeSummary(recording, "org-1", std::string("dept-1")))
                   .value.value_or(true));
  EXPECT_EQ(controller->problem(), "storage");
  EXPECT_EQ(*recording, before);
  EXPECT_EQ(readText(folderOf(recording->id) + "/session.json"), file);
  EXPECT_TRUE(summaries.empty());

  // The same call succeeds once writing works again: the failed attempt leaves nothing behind that
  // blocks a retry.
  files->failing.clear();
  EXPECT_TRUE(run(controller->authorizeSummary(recording, "org-1", std::string("dept-1")))
                  .value.value_or(false));
  EXPECT_EQ(recording->processingAccount, "user-1");
  EXPECT_EQ(recording->summaryDeptId, "dept-1");
  EXPECT_EQ(stored(recording->id).at("summaryOrgId"), Value("org-1"));
}

TEST_F(RecordingSummaryTest, ASwitchAndBackRaisesTheGenerationTwiceAndStartsSpeakersOver) {
  signedIn();
  // Keeps a summary run in flight across both switches.
  holdSummaries = true;
  native.hold("revealRecording");
  const auto recording = consented();
  ASSERT_TRUE(controller->summaryInFlight().contains(recording->id));
  run(controller->identifySpeakers(recording));
  ASSERT_FALSE(controller->speakerSnapshots().empty());
  // The later checks count from here, because signing in has already changed the account.
  const std::int64_t generation = controller->accountGeneration();

  // The checks that follow come before settle(), so these effects have to be complete when the
  // call returns.
  controller->setProcessingAccount(std::string("user-2"));
  EXPECT_EQ(controller->accountGeneration(), generation + 1);
  EXPECT_TRUE(controller->speakerSnapshots().empty());
  EXPECT_TRUE(controller->workspaces().empty());
  EXPECT_FALSE(controller->summaryAvailable());
  EXPECT_EQ(controller->streamFor(*recording)->status(), "processing_complete");
  settle();
  controller->setProcessingAccount(std::string("user-1"));
  EXPECT_EQ(controller->accountGeneration(), generation + 2);
  EXPECT_TRUE(controller->speakerSnapshots().empty());
  // Setting the account that is already set is no switch, so the generation stays at +2.
  controller->setProcessingAccount(std::string("user-1"));
  EXPECT_EQ(controller->accountGeneration(), generation + 2);

  // The run that was in flight still leaves the in-flight set when it ends.
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return controller->summaryInFlight().empty(); }));
  // `answers` is empty, so the held run answers true; the recording counts as requested although
  // the account changed twice meanwhile.
  EXPECT_TRUE(controller->summaryRequested().contains(recording->id));
  // The restore after the switch shows the stored speakers again.
  EXPECT_TRUE(spinUntil([&] { return controller->speakersFor(*recording).status == "complete"; }));
}

TEST_F(RecordingSummaryTest, AStartAbandonedByASwitchRemovesOrMovesItsRunFolder) {
  const auto files = std::make_shared<FailingFiles>();
  signedIn(files);
  // Holds the native start, so that the switch falls between the request and its answer.
  native.hold("startRecording");
  auto starting = start(controller->start("en", false, std::nullopt, std::nullopt));
  // Waits until the request has reached the native side; an earlier switch would test a different
  // path.
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  // Taken before the switch, because current() does not offer this recording to the other account.
  const auto recording = controller->current();
  controller->setProcessingAccount(std::string("user-2"));
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return starting->settled; }));
  EXPECT_EQ(controller->problem(), "processing_account");
  EXPECT_FALSE(controller->capturing());
  EXPECT_EQ(recording->phase, RecordingPhase::paused);
  EXPECT_EQ(stored(recording->id).at("phase"), Value("paused"));
  // The native capture did start once the held call was answered, so abandoning it has to stop it
  // too.
  EXPECT_EQ(native.callsOf("stopRecording").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folderOf(recording->id) + "/segments/000000"));

  // The folder cannot be removed: it is moved aside under its own name.
  controller->setProcessingAccount(std::string("user-1"));
  // Back under its own account the paused recording is current again, which resume() relies on.
  ASSERT_EQ(controller->current(), recording);
  files->failing = "remove";
  native.hold("startRecording");
  starting = start(controller->resume());
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  controller->setProcessingAccount(std::string("user-2"));
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return starting->settled; }));
  EXPECT_EQ(controller->problem(), "processing_account");
  EXPECT_FALSE(std::filesystem::exists(folderOf(recording->id) + "/segments/000001"));
  // The second run is number 000001. Its folder leaves `segments`, so it cannot be taken for a
  // part of the recording.
  EXPECT_TRUE(std::filesystem::exists(folderOf(recording->id) + "/discarded-000001"));
  // One stop for each of the two abandoned starts.
  EXPECT_EQ(native.callsOf("stopRecording").size(), 2u);
}

TEST_F(RecordingSummaryTest, ACaptureOfTheOldAccountRunsOnAndCannotBeSavedForTheNewOne) {
  signedIn();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  const auto recording = controller->current();
  ASSERT_TRUE(controller->capturing());
  controller->setProcessingAccount(std::string("user-2"));
  // A switch does not cut off a running capture; it can still be paused under the new account.
  EXPECT_TRUE(controller->capturing());
  EXPECT_TRUE(recorder.running());
  run(controller->pause());
  EXPECT_EQ(recording->phase, RecordingPhase::paused);
  EXPECT_EQ(controller->current(), nullptr);
  // Passed explicitly, because current() is null for user-2. The refusal leaves the phase at
  // paused, so the recording is kept.
  run(controller->save(recording));
  EXPECT_EQ(controller->problem(), "processing_account");
  EXPECT_EQ(recording->phase, RecordingPhase::paused);
}

TEST_F(RecordingSummaryTest, ThePlaybackOfAnotherAccountsRecordingStopsAtTheSwitch) {
  signedIn();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->save());
  const auto recording = controller->current();
  ended(recording);
  run(controller->play(recording));
  ASSERT_EQ(controller->playingId(), recording->id);
  // Signing out counts as a switch too: no account is not the recording's account.
  controller->setProcessingAccount(std::nullopt);
  settle();
  EXPECT_EQ(controller->playingId(), std::nullopt);
  EXPECT_EQ(native.callsOf("stopRecordingPlayback").size(), 1u);
}

TEST_F(RecordingSummaryTest, TheApplicationStatesAccountChangesRetargetTheController) {
  RecordingController& made = initialized();
  AppStateCompanions companions;
  companions.relayBaseUrl = kRelayBase;
  companions.recordings = &made;
  // A step that does nothing keeps AppState from installing its own, which would dispose the
  // fixture's controller.
  companions.disposeRecordingController = [] {};
  state = std::make_unique<AppState>(*api, channel, "en", marks, clock, std::move(companions));
  // Goes through the listener that AppState's constructor adds, not through the controller
  // directly.
  state->accountChanges().call(std::string("user-7"));
  EXPECT_EQ(made.account(), "user-7");
  EXPECT_EQ(made.accountGeneration(), 1);
  state->accountChanges().call(std::nullopt);
  EXPECT_EQ(made.account(), std::nullopt);
  EXPECT_EQ(made.accountGeneration(), 2);
  // The state holds a plain pointer to the controller, so it is destroyed while the controller
  // still exists.
  state.reset();
}

}  // namespace
}  // namespace quendrile::ui::state::testing
