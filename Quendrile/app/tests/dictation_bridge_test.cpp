// The bridge object: construction, the state map and detail words, the engine status, the
// activation observer, the channel handler and the shutdown order.
#include <gtest/gtest.h>

#include <utility>

#include "Quendrile/app/tests/bridge_fixture.h"
#include "platform/channel/dictation_arguments.h"

namespace quendrile::app::testing {
namespace {

using channel::Value;
using dictation::Refusal;
using dictation::SessionState;
using platform::InsertionOutcome;

// Runs a real bridge over the fixture's fakes and checks what it reports and what it asks of them.
// Calls, activations and dictations go in; state events, desktop hooks, cue and inserter records
// and one shared call log come out. A dictation needs a model file, then an activation that gives
// the session, then begin and end. Running the main queue alone leaves the speech waiting to be
// recognised, while pump carries it through to its result, and several tests act in the gap
// between the two.
class BridgeTest : public BridgeFixture {};

TEST_F(BridgeTest, StartsIdleWithItsDefaultsAndLoadsNothing) {
  EXPECT_FALSE(bridge->isDictating());
  EXPECT_EQ(bridge->session, nullptr);
  EXPECT_EQ(bridge->liveWord(), "idle");
  EXPECT_EQ(bridge->settings().language, "en");
  EXPECT_EQ(bridge->settings().localAsrEngine, LocalAsrEngine::whisper);
  EXPECT_EQ(bridge->settings().processing, quendrile::ProcessingMode::exact_clean);
  EXPECT_EQ(bridge->settings().inputDeviceUID, "system");
  EXPECT_TRUE(bridge->settings().inputDeviceFallbacks.empty());
  EXPECT_TRUE(bridge->settings().voiceBarEnabled);
  EXPECT_EQ(bridge->trigger(), "push_to_talk");
  EXPECT_EQ(bridge->settings().cancelKey, CancelKey::escape);
  EXPECT_EQ(bridge->settings().hotkeySpec, "");
  EXPECT_FALSE(bridge->engine().engineSwitchBlocked);
  EXPECT_FALSE(bridge->engine().startupProblem.has_value());
  EXPECT_FALSE(bridge->engine().modelPreparation->isPreparing());
  EXPECT_EQ(bridge->engine().modelPreparation->generation(), 0u);
  EXPECT_FALSE(bridge->hasRecordingModelLease());
  EXPECT_EQ(bridge->engine().models->label(), "com.zembo.quendrile.model-lifecycle");
  EXPECT_EQ(bridge->asrStatus().find("selected")->asText(), "whisper");
  EXPECT_TRUE(bridge->asrStatus().find("problem")->isNull());
  // Construction could have posted work, so the main queue is emptied before the counts are read;
  // zero engines and zero registrations then mean that nothing was merely postponed.
  main.runUntilIdle();
  EXPECT_EQ(engines->creates(), 0);
  EXPECT_FALSE(shortcuts->dictationRegistered());
  EXPECT_EQ(shortcuts->registrations(), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(BridgeTest, RefusesToBeBuiltWithoutItsPorts) {
  auto p = ports();
  p.shortcuts = nullptr;
  EXPECT_THROW(DictationBridge::make(messenger->shell(), p), std::invalid_argument);
  // A fresh set of ports, so that the session factory is the one thing missing in the second case.
  p = ports();
  p.makeSession = nullptr;
  EXPECT_THROW(DictationBridge::make(messenger->shell(), p), std::invalid_argument);
}

TEST_F(BridgeTest, EachActivationOfTheApplicationSendsOneCameBack) {
  appActivation->becomeActive();
  EXPECT_EQ(eventNames(), std::vector<std::string>{"cameBack"});
  // The event carries no arguments; the interface learns only that the application became active.
  EXPECT_TRUE(events[0].arguments.isNull());
  appActivation->becomeActive();
  appActivation->becomeActive();
  // One event from before and two activations in a row make three: they are not merged.
  EXPECT_EQ(eventNames().size(), 3u);
  // The observer stays registered but does nothing once the bridge is gone.
  bridge.reset();
  appActivation->becomeActive();
  EXPECT_EQ(eventNames().size(), 3u);
}

TEST_F(BridgeTest, CallsAreAnsweredWhileTheBridgeLivesAndDroppedAfterwards) {
  channel::MethodChannel ui(messenger->interface(), DictationBridge::channelName);
  std::vector<channel::Reply> replies;
  const channel::dictation::Switch& historyCapture = channel::dictation::kSetHistoryCapture;
  ui.invokeMethod(std::string(historyCapture.method), historyCapture.arguments(true),
                  [&](const channel::Reply& r) { replies.push_back(r); });
  main.runUntilIdle();
  ASSERT_EQ(replies.size(), 1u);
  // "Not implemented" is still an answer. It shows that the handler is attached and replies, which
  // is what the silence after the release is compared with.
  EXPECT_TRUE(replies[0].isNotImplemented());

  bridge.reset();
  ui.invokeMethod("status", {}, [&](const channel::Reply& r) { replies.push_back(r); });
  main.runUntilIdle();
  EXPECT_EQ(replies.size(), 1u) << "a call to a released bridge gets no answer";
}

// The model state is chosen by precedence: installing, then ready, then invalid when only the
// folder exists, then absent. The remaining fields are independent of it.
TEST_F(BridgeTest, AsrStatusReportsTheQwenModelAndTheSelectedEngine) {
  struct Case {
    const char* name;
    bool installing, ready, folder;
    std::string engine;
    std::optional<std::string> problem;
    std::string modelState;
  };
  const Case cases[] = {
      {"installing wins over ready", true, true, true, "whisper", std::nullopt, "installing"},
      {"ready", false, true, true, "whisper", std::nullopt, "ready"},
      {"folder without a ready model", false, false, true, "whisper", "busy", "invalid"},
      {"nothing installed", false, false, false, "qwen", "unsupported", "absent"},
  };
  for (const auto& c : cases) {
    qwen->setInstalling(c.installing);
    qwen->setReady(c.ready);
    qwen->setFolderExists(c.folder);
    // The name is looked up and dereferenced at once, so a case must use a known engine word.
    bridge->updateSettings(
        [&c](BridgeSettings& s) { s.localAsrEngine = *names::find<LocalAsrEngine>(c.engine); });
    bridge->engine().qwenProblem = c.problem;
    // Size and version are reported whatever the model's state, even when it is absent. Cloud
    // recognition counts as suppressed exactly when Qwen is the selected engine, and a missing
    // problem is sent as null and not left out.
    const Value expected = Value::map({
        {"supported", false},
        {"selected", c.engine},
        {"qwenModelState", c.modelState},
        {"qwenModelBytes", std::int64_t{712779760}},
        {"qwenModelVersion", "313d850181767edf09f00a9c289becca70e58cd0"},
        {"cloudSttSuppressed", c.engine == "qwen"},
        {"problem", c.problem ? Value(*c.problem) : Value()},
    });
    EXPECT_EQ(bridge->asrStatus(), expected) << c.name << ": " << describe(bridge->asrStatus());
  }
}

TEST_F(BridgeTest, EncodeAndDetailWithoutASession) {
  struct Case {
    SessionState state;
    Value expected;
    std::optional<std::string> detail;
  };
  // Without a session a finished state carries only state, text and outcome, with no route, polish
  // or undo fields. Free text stays behind in places: the reason "no focus" and the field name
  // "Password" appear in neither map nor detail, and a failure puts its message in the map but
  // gives no detail word.
  const Case cases[] = {
      {SessionState::idle(), Value::map({{"state", "idle"}}), std::nullopt},
      {SessionState::listening(), Value::map({{"state", "listening"}}), std::nullopt},
      {SessionState::processing(), Value::map({{"state", "processing"}}), std::nullopt},
      {SessionState::finished("hi", InsertionOutcome::inserted()),
       Value::map({{"state", "finished"}, {"text", "hi"}, {"outcome", "inserted"}}), "inserted"},
      {SessionState::finished("hi", InsertionOutcome::pasted()),
       Value::map({{"state", "finished"}, {"text", "hi"}, {"outcome", "pasted"}}), "pasted"},
      {SessionState::finished("hi", InsertionOutcome::copied()),
       Value::map({{"state", "finished"}, {"text", "hi"}, {"outcome", "copied"}}), "copied"},
      {SessionState::finished("hi", InsertionOutcome::failed("no focus")),
       Value::map({{"state", "finished"}, {"text", "hi"}, {"outcome", "failed"}}), "failed"},
      {SessionState::refused(Refusal::secureField("Password")),
       Value::map({{"state", "refused"}, {"reason", "secure_field"}}), "secure_field"},
      {SessionState::refused(Refusal::microphoneNotAuthorized()),
       Value::map({{"state", "refused"}, {"reason", "microphone_not_authorized"}}),
       "microphone_not_authorized"},
      {SessionState::refused(Refusal::accessibilityNotWorking()),
       Value::map({{"state", "refused"}, {"reason", "accessibility_not_working"}}),
       "accessibility_not_working"},
      {SessionState::failed("boom"),
       Value::map({{"state", "failed"}, {"message", "boom"}, {"canRetry", false}}), std::nullopt},
      {SessionState::commandRan(dictation::SpokenCommand::scratchThat),
       Value::map({{"state", "commandRan"}, {"command", "scratch_that"}}), "scratch_that"},
      {SessionState::commandRefused(dictation::CommandRefusal::nothingToUndo),
       Value::map({{"state", "commandRefused"}, {"reason", "nothing_to_undo"}}), "nothing_to_undo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge->encode(c.state), c.expected) << describe(bridge->encode(c.state));
    EXPECT_EQ(DictationBridge::detail(c.state), c.detail) << c.state.word();
  }
}

TEST_F(BridgeTest, EncodeReadsTheSessionsLastDictation) {
  struct Case {
    const char* name;
    std::function<void(dictation::DictationSession&)> script;
    Value expected;
  };
  using Expansion = dictation::DictationSession::SnippetExpansion;
  // Each script changes one thing about an otherwise plain dictation of "hello world". "raw" is
  // expected only in the polished case, where it keeps the words as heard; the plain result equals
  // them and the snippet result leaves them out. "undoable" is true where the inserted text was
  // rewritten, by polish or by a snippet.
  const Case cases[] = {
      {"plain", [](auto&) {},
       Value::map({{"state", "finished"},
                   {"text", "hello world"},
                   {"outcome", "inserted"},
                   {"polish", "not_requested"},
                   {"route", "local"},
                   {"undoable", false},
                   {"capped", false}})},
      {"cleaned and polished",
       [this](dictation::DictationSession& s) {
         // Two steps in a row: the cleaner turns "hello world" into "Hello world." and the polish
         // hook then gives "Hello, world!", which is what must be inserted.
         cleaner->setTransform([](const std::string&) { return "Hello world."; });
         s.setProcessing(quendrile::ProcessingMode::polish);
         s.updateHooks([&](auto& hooks) {
           hooks.polish = [](const std::string&, const std::string&) { return "Hello, world!"; };
         });
       },
       Value::map({{"state", "finished"},
                   {"text", "Hello, world!"},
                   {"outcome", "inserted"},
                   {"polish", "applied"},
                   {"route", "local"},
                   {"undoable", true},
                   {"raw", "hello world"},
                   {"capped", false}})},
      {"snippet",
       [](dictation::DictationSession& s) {
         s.updateHooks([&](auto& hooks) {
           // The two numbers returned with the text must come back unchanged and in order as
           // snippetFired.
           hooks.expandSnippet = [](const std::string&, const std::string&) {
             return std::optional<Expansion>(Expansion{"Kind regards", {7, 9}});
           };
         });
       },
       Value::map({{"state", "finished"},
                   {"text", "Kind regards"},
                   {"outcome", "inserted"},
                   {"polish", "snippet"},
                   {"snippetFired", Value::list({7, 9})},
                   {"route", "local"},
                   {"undoable", true},
                   {"capped", false}})},
      {"copied after the front application changed",
       [this](dictation::DictationSession&) {
         inserter->queueOutcome(InsertionOutcome::copied());
         // Two answers for the front application, the editor and then the chat. A copied outcome
         // combined with that change is reported as "app_changed" instead of "copied".
         frontApps = {"com.example.editor", "com.example.chat"};
       },
       Value::map({{"state", "finished"},
                   {"text", "hello world"},
                   {"outcome", "app_changed"},
                   {"polish", "not_requested"},
                   {"route", "local"},
                   {"undoable", false},
                   {"capped", false}})},
  };
  createModelFile();
  for (const auto& c : cases) {
    // The fakes outlive a case, so the cleaner, the front application list and its call counter
    // are set back before each one.
    cleaner->setTransform(nullptr);
    frontApps = {"com.example.editor"};
    frontAppCalls = 0;
    // Activating again must also undo what a script did to the session: the last case expects
    // "not_requested", although earlier ones switched on polish and installed a snippet hook.
    ASSERT_TRUE(activate(full())->value()) << c.name;
    sessionRecognizer().setAnswer("hello world");
    c.script(*bridge->session);
    std::vector<std::optional<std::string>> details;
    setDesktopHook(&DesktopHooks::onStateChange,
                   [&](const std::string&, const std::optional<std::string>& detail) {
                     details.push_back(detail);
                   });
    events.clear();
    beginDictation();
    bridge->session->end();
    pump();
    ASSERT_FALSE(events.empty()) << c.name;
    // Only the last event is compared, since the states on the way to the result are published as
    // well.
    EXPECT_EQ(events.back().method, "state") << c.name;
    EXPECT_EQ(events.back().arguments, c.expected)
        << c.name << ": " << describe(events.back().arguments);
    ASSERT_FALSE(details.empty()) << c.name;
    // The desktop's detail word must agree with the outcome sent to the interface, including the
    // rewritten "app_changed".
    EXPECT_EQ(details.back(), c.expected.find("outcome")->asText()) << c.name;
    // The hook refers to `details`, which lives for one round of the loop, so it is removed before
    // the round ends.
    setDesktopHook(&DesktopHooks::onStateChange, nullptr);
  }
}

TEST_F(BridgeTest, AFailedStateOffersARetryOnlyWhenTheSessionKeptTheAudio) {
  createModelFile();
  ASSERT_TRUE(activate(full())->value());
  sessionRecognizer().setError("decoder broke");
  events.clear();
  beginDictation();
  bridge->session->end();
  pump();
  ASSERT_FALSE(events.empty());
  const Value& state = events.back().arguments;
  EXPECT_EQ(state.find("state")->asText(), "failed");
  EXPECT_TRUE(state.find("message")->isText());
  EXPECT_EQ(*state.find("canRetry"), Value(true));
  // The retry flag is read from the session at the time of encoding and not from the state: the
  // same failed("x") gives true while the session has the audio and false once the session is
  // gone.
  EXPECT_EQ(*bridge->encode(SessionState::failed("x")).find("canRetry"), Value(true));
  bridge->session.reset();
  EXPECT_EQ(*bridge->encode(SessionState::failed("x")).find("canRetry"), Value(false));
}

// A press while the last dictation's speech is being recognised starts nothing, and nothing
// is queued: "processing" stays the live state and the desktop is told why.
TEST_F(BridgeTest, APressWhileTheSpeechIsRecognisedKeepsWorkingAndSaysWhy) {
  createModelFile();
  ASSERT_TRUE(activate(full())->value());
  int busy = 0;
  // Counts how often the desktop is told that the press came too early.
  setDesktopHook(&DesktopHooks::busyFeedback, [&] { ++busy; });
  sessionRecognizer().setAnswer("first words");
  beginDictation();
  bridge->session->end();
  main.runUntilIdle();  // processing; the run waits on the global queue
  events.clear();
  // The second press. It must reach the busy hook once and publish no state, so the interface
  // keeps showing "processing".
  bridge->session->begin();
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(bridge->liveWord(), "processing");
  EXPECT_TRUE(eventNames().empty());
  pump();
  // Exactly one event once the run is let through, the result of the first dictation; a queued
  // press would have added a listening state.
  EXPECT_EQ(eventNames(), std::vector<std::string>{"state"});
  EXPECT_EQ(bridge->liveWord(), "finished");
}

// The next dictation begins while the last one's text goes in: the interface hears of the
// earlier result and then of the live state again, the desktop shows it beside the live
// dictation, and the press of the live dictation is left alone.
TEST_F(BridgeTest, AResultThatEndsBesideTheNextDictationLeavesTheLiveOneAlone) {
  createModelFile();
  ASSERT_TRUE(activate(full())->value());
  std::vector<std::string> earlier;
  setDesktopHook(&DesktopHooks::earlierResult,
                 [&](const std::string& state, const std::optional<std::string>& detail) {
                   earlier.push_back(state + " " + detail.value_or("-"));
                 });
  cues->answer("finished", Cue::success);
  sessionRecognizer().setAnswer("first words");
  bool pressed = false;
  inserter->setOnInsert([&](const std::string&) {
    // The inserter calls this for both dictations. The exchange returns false the first time and
    // true from then on, so only the first insertion starts another dictation.
    if (std::exchange(pressed, true)) return;
    bridge->session->begin();  // the press comes while the text goes in
  });
  beginDictation();
  events.clear();
  // Counted after the first press has begun, so a difference at the end can only come from the
  // earlier result finishing.
  const int resets = shortcuts->pressResets();
  bridge->session->end();
  pump();
  std::vector<std::string> heard;
  for (const auto& event : events) heard.push_back(event.arguments.find("state")->asText());
  // Releasing gives "processing", and the press during the insertion gives "listening". The first
  // dictation then reports "finished", and "listening" is sent once more, because otherwise the
  // interface would be left showing a result while a dictation runs.
  EXPECT_EQ(heard, (std::vector<std::string>{"processing", "listening", "finished", "listening"}));
  EXPECT_EQ(events[2].arguments.find("text")->asText(), "first words");
  EXPECT_EQ(bridge->liveWord(), "listening");
  // The key is still held for the live dictation; resetting the press here would cut it off from
  // its own release.
  EXPECT_EQ(shortcuts->pressResets(), resets);
  EXPECT_EQ(bridge->lastTranscription(), std::optional<std::string>("first words"));
  EXPECT_EQ(earlier, std::vector<std::string>{"finished inserted"});
  EXPECT_EQ(cues->played(), std::vector<Cue>{Cue::success});

  // The live dictation goes on to its own end.
  sessionRecognizer().setAnswer("second words");
  // The second dictation was begun on the session directly and not through beginDictation, so its
  // capture, the newest one, is handed its samples here.
  captures.back()->deliver(std::vector<float>(16000, 0.1f));
  bridge->session->end();
  pump();
  EXPECT_EQ(bridge->liveWord(), "finished");
  EXPECT_EQ(bridge->lastTranscription(), std::optional<std::string>("second words"));
}

// Quitting while a dictation is being recognised: the recogniser is told to stop, the return
// to idle plays no "nothing heard" cue, and the run types nothing and publishes nothing
// afterwards.
TEST_F(BridgeTest, ShutdownDuringARecognitionStopsItAndInsertsNothing) {
  createModelFile();
  ASSERT_TRUE(activate(full())->value());
  // Gives the idle state a cue, so that the empty list checked below means it was held back and
  // not that there was none to play.
  cues->answer("idle", Cue::empty);
  beginDictation();
  // The test keeps its own reference, because the shutdown takes the session away from the bridge.
  auto session = bridge->session;
  auto& recognizer = sessionRecognizer();
  session->end();
  // Runs the main queue only: the recognition is now waiting and has not produced any text when
  // the shutdown comes.
  main.runUntilIdle();
  // A baseline, so that the later check counts only cancels made by the shutdown.
  const int cancels = recognizer.cancelCalls();
  bridge->shutdown();
  EXPECT_GT(recognizer.cancelCalls(), cancels);
  main.runUntilIdle();  // the shutdown's own return to idle reaches the interface
  EXPECT_EQ(cues->played(), std::vector<Cue>{});
  events.clear();
  // Now the waiting recognition gets its chance to run. With the events just cleared, whatever it
  // typed or published would show up in the two checks that follow.
  pump();
  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_EQ(eventNames(), std::vector<std::string>{}) << "nothing is published after the end";
}

TEST_F(BridgeTest, ShutdownStopsEverythingInOrder) {
  createModelFile();
  ASSERT_TRUE(activate(full())->value());
  beginDictation();
  ASSERT_EQ(bridge->liveWord(), "listening");
  // An active recording job, so that the shutdown has diarizer work to cancel.
  transcriber->setActive("rec-1");
  // The fakes and the hooks below write to the same log, which is what makes the order between
  // different objects comparable.
  auto capture = std::make_shared<fake::FakeMeetingCapture>(log);
  auto player = std::make_shared<fake::FakePlayback>(log);
  bridge->setCapture(capture);
  bridge->setRecordingPlayer(player);
  setDesktopHook(&DesktopHooks::onStateChange,
                 [this](const std::string& state, const std::optional<std::string>&) {
                   log->add("state " + state);
                 });
  // A preparation still in flight: its caller is answered first of all.
  bridge->engine().modelPreparation->begin("whisper", [this](bool value) {
    log->add(value ? "preparation answered true" : "preparation answered false");
  });
  // Drops the entries left by the setup, as the comparison below is with the whole log.
  log->clear();

  bridge->shutdown();
  // The order to keep when changing the shutdown: the waiting caller is answered, recording work
  // is cancelled, and the shortcuts are unregistered before the session returns to idle, so no
  // press can start a new one. The model is disposed of last, after those who could use it have
  // stopped.
  const std::vector<std::string> expected = {
      "preparation answered false",
      "diarizer cancelActive",
      "unregister dictation",
      "unregister quicknote",
      "state idle",
      "qwen cancelInstall",
      "capture stop",
      "playback stop",
      "dispose whisper:" + modelFile.string(),
  };
  // Nothing runs the main queue between the shutdown and this line, so the whole list, the
  // disposal included, must be done by the time shutdown returns.
  EXPECT_EQ(log->entries(), expected);
  EXPECT_TRUE(transcriber->cancellation()->isCancelled());
  EXPECT_EQ(bridge->session, nullptr);
  EXPECT_EQ(bridge->capture(), capture) << "the capture field keeps its value";
  EXPECT_EQ(bridge->recordingPlayer(), nullptr);
  EXPECT_EQ(bridge->playbackGeneration(), 1);
  EXPECT_FALSE(bridge->engine().recognizer.has_value());
  EXPECT_FALSE(bridge->engine().qwenRecognizer.has_value());
  EXPECT_TRUE(bridge->engine().models->isStopped());
  EXPECT_TRUE(bridge->engine().modelPreparation->isStopped());
  EXPECT_EQ(engines->disposes(), 1);

  // Every later activation answers false at once and changes nothing.
  auto late = start(full());
  // Checked before the main queue runs: the answer must come during the call itself, and just
  // once.
  ASSERT_TRUE(late->once());
  EXPECT_FALSE(late->value());
  main.runUntilIdle();
  // Still the one engine made by the activation at the start of the test.
  EXPECT_EQ(engines->creates(), 1);
}

TEST_F(BridgeTest, CancellingRecordingWorkRetiresABorrowedModelUnlessAJobRuns) {
  // A Whisper model loaded only for a recording.
  const auto borrowedKey = ModelKey::whisper((folder / "borrowed.bin").string());
  bool loaded = false;
  bridge->engine().models->prepare(borrowedKey, {}, [&](DictationBridge::EngineStore::Result r) {
    // The bridge holds the loaded resource here as well as the store, so both have to let go of it
    // when the borrow ends.
    bridge->engine().recognizer = r.resource();
    loaded = true;
  });
  // Preparation finishes asynchronously; the lease is begun only once the model is really there.
  ASSERT_TRUE(main.runUntil([&] { return loaded; }));
  auto& lease = bridge->recordingModelLease();
  ASSERT_TRUE(lease.begin("rec-1", borrowedKey, true).has_value());

  transcriber->setActive("rec-1");
  // With a job active, cancelling only raises its cancellation flag. Taking the model away now
  // would pull it from under the running job.
  bridge->cancelRecordingWork();
  EXPECT_TRUE(transcriber->cancellation()->isCancelled());
  EXPECT_TRUE(lease.hasBorrow()) << "the running job's own finish ends the borrow";

  transcriber->setActive(std::nullopt);
  // Without an active job nobody else will end the borrow, so this call has to do it.
  bridge->cancelRecordingWork();
  EXPECT_FALSE(lease.hasBorrow());
  EXPECT_FALSE(bridge->engine().recognizer.has_value())
      << "the bridge lets go before the store retires";
  // The disposal is not finished when the call returns, so the queue is run until it has been
  // counted.
  EXPECT_TRUE(main.runUntil([&] { return engines->disposesOf(borrowedKey) == 1; }));
  // A repeated call with nothing borrowed must be harmless: the disposal count stays at one.
  bridge->cancelRecordingWork();
  main.runUntilIdle();
  EXPECT_EQ(engines->disposesOf(borrowedKey), 1);
}

}  // namespace
}  // namespace quendrile::app::testing
