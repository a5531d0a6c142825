// Engine activation: the probe, preparation and session wiring, joins and refusals, the
// decisions while dictating, the recording and installer guards, and the state handler.
#include <gtest/gtest.h>

#include "Quendrile/app/tests/bridge_fixture.h"

namespace quendrile::app::testing {
namespace {

using channel::Value;
using dictation::SessionState;
using platform::InsertionOutcome;
using quendrile::ProcessingMode;

class ActivationTest : public BridgeFixture {
 protected:
  // The base set-up comes first because the model file belongs to the fixture it prepares. Every
  // test here then starts with that file present, and a test that wants it missing removes it.
  void SetUp() override {
    BridgeFixture::SetUp();
    createModelFile();
  }
  // The key of the model at the fixture's own path. A key includes the path, so a request with
  // another modelPath leads to another key, and failures or disposals registered for this one do
  // not apply to it.
  const ModelKey whisperKey() const { return ModelKey::whisper(modelFile.string()); }
};

// A request left at its defaults is a probe. It answers from the file's existence alone, and the
// arguments it does carry are used for the question only and are not stored.
TEST_F(ActivationTest, TheProbeOnlyReportsWhetherTheModelFileExists) {
  for (bool exists : {true, false}) {
    if (!exists) std::filesystem::remove(modelFile);
    // Emptied for each round, so the comparison below sees only the lookups of this round.
    modelPathLanguages.clear();
    // The values differ from the bridge's settings, so any of them being applied would show in the
    // checks at the end.
    ActivationRequest probe;
    probe.language = "ko";
    probe.localAsrEngine = "qwen";
    probe.hotkey = "fn";
    auto answer = start(probe);
    // Checked before the loop has run: a probe answers within the call and does not wait for a
    // model.
    ASSERT_TRUE(answer->once());
    EXPECT_EQ(answer->value(), exists);
    EXPECT_EQ(modelPathLanguages, std::vector<std::string>{"ko"});
    // Without a language the bridge's own is asked for.
    EXPECT_EQ(start(ActivationRequest{})->value(), exists);
    EXPECT_EQ(modelPathLanguages.back(), "en");
  }
  // Gives any work the probes might have queued the chance to run, so the checks below would also
  // catch a late effect.
  main.runUntilIdle();
  EXPECT_EQ(bridge->settings().language, "en");
  EXPECT_EQ(bridge->settings().localAsrEngine, LocalAsrEngine::whisper);
  EXPECT_EQ(bridge->settings().hotkeySpec, "");
  EXPECT_FALSE(bridge->engine().modelPreparation->isPreparing());
  EXPECT_EQ(engines->creates(), 0);
  EXPECT_EQ(shortcuts->registrations(), 0);
  EXPECT_EQ(log->entries().size(), 0u) << "nothing is unregistered, cancelled or loaded";
}

TEST_F(ActivationTest, ASuccessfulActivationAppliesTheArgumentsAndWiresANewSession) {
  // The device choice is not part of this request. It is put into the settings beforehand, and the
  // new session has to pick it up from there.
  bridge->updateSettings([](BridgeSettings& s) {
    s.inputDeviceUID = "usb-mic";
    s.inputDeviceFallbacks = {"built-in"};
  });
  auto streamer = std::make_shared<dictation::fake::FakeStreamer>();
  bridge->setSttClient(streamer);
  ActivationRequest request = full("whisper");
  request.language = "es";
  request.hotkey = "ctrl+alt+d";
  request.trigger = "toggle";
  request.cancelKey = "f13";
  request.processing = "polish";
  // Overrides the path that would otherwise be looked up. The recogniser and the model key in the
  // log below must both carry this path.
  request.modelPath = (folder / "chosen.bin").string();

  auto answer = start(request);
  EXPECT_FALSE(answer->answered()) << "the answer waits for the model";
  EXPECT_TRUE(bridge->engine().modelPreparation->isPreparing());
  // Runs the loop only until the answer arrives. The pump after it lets leftover work finish, so
  // that once() would notice a second answer.
  ASSERT_TRUE(main.runUntil([&] { return answer->answered(); }));
  pump();
  ASSERT_TRUE(answer->once());
  EXPECT_TRUE(answer->value());

  EXPECT_EQ(bridge->settings().language, "es");
  EXPECT_EQ(bridge->settings().hotkeySpec, "ctrl+alt+d");
  EXPECT_EQ(bridge->trigger(), "toggle");
  EXPECT_EQ(bridge->triggerMode(), TriggerMode::toggle);
  EXPECT_EQ(bridge->settings().cancelKey, CancelKey::f13);
  EXPECT_EQ(bridge->settings().processing, ProcessingMode::polish);
  EXPECT_FALSE(bridge->engine().startupProblem.has_value());
  EXPECT_FALSE(bridge->engine().qwenProblem.has_value());
  ASSERT_TRUE(bridge->engine().recognizer.has_value());
  EXPECT_EQ(bridge->engine().recognizer->modelPath, (folder / "chosen.bin").string());
  EXPECT_FALSE(bridge->engine().qwenRecognizer.has_value());

  ASSERT_NE(bridge->session, nullptr);
  EXPECT_EQ(bridge->session->language(), "es");
  EXPECT_EQ(bridge->session->processing(), ProcessingMode::polish);
  EXPECT_EQ(bridge->session->inputDeviceUID(), "usb-mic");
  // The last capture made is the one belonging to the new session, and it must have the device and
  // the fallbacks as well as the session itself.
  EXPECT_EQ(captures.back()->inputDeviceUID(), "usb-mic");
  EXPECT_EQ(captures.back()->inputDeviceFallbacks(), std::vector<std::string>{"built-in"});
  EXPECT_EQ(bridge->session->streamer(), streamer);
  // The log fixes the order: both shortcuts are released before the model is created and
  // registered again only afterwards, so no shortcut is active while there is no new session to
  // serve it.
  EXPECT_EQ(log->entries(),
            (std::vector<std::string>{"unregister dictation", "unregister quicknote",
                                      "create whisper:" + (folder / "chosen.bin").string(),
                                      "register dictation", "register quicknote"}));
}

// Matching is exact, so "Polish" with a capital counts as unknown. The fallback is exact_clean and
// not the mode that was set before.
TEST_F(ActivationTest, ProcessingTextsOutsideTheThreeModesBecomeExactClean) {
  struct Case {
    const char* text;
    ProcessingMode expected;
  };
  for (const auto& c :
       {Case{"verbatim", ProcessingMode::verbatim}, Case{"polish", ProcessingMode::polish},
        Case{"exact_clean", ProcessingMode::exact_clean},
        Case{"Polish", ProcessingMode::exact_clean}, Case{"", ProcessingMode::exact_clean},
        Case{"raw", ProcessingMode::exact_clean}}) {
    // Starts each round from a mode other than the expected one, so a request that changed nothing
    // would fail. For verbatim the start is polish, and for the rest it is verbatim.
    bridge->updateSettings([&c](BridgeSettings& s) {
      s.processing = ProcessingMode::verbatim == c.expected ? ProcessingMode::polish
                                                            : ProcessingMode::verbatim;
    });
    ActivationRequest request = full();
    request.processing = c.text;
    ASSERT_TRUE(activate(request)->value()) << c.text;
    EXPECT_EQ(bridge->settings().processing, c.expected) << c.text;
    EXPECT_EQ(bridge->session->processing(), c.expected) << c.text;
  }
  EXPECT_EQ(engines->creates(), 1) << "the same model is kept across activations";
}

TEST_F(ActivationTest, AWhisperLoadFailureKeepsTheShortcutsAndReportsTheError) {
  // The request names no path, so the bridge looks up the fixture's file and arrives at this same
  // key.
  engines->failFor(whisperKey(), "The model file is missing");
  auto answer = activate(full());
  ASSERT_TRUE(answer->once());
  EXPECT_FALSE(answer->value());
  EXPECT_EQ(bridge->engine().startupProblem, "The model file is missing");
  EXPECT_EQ(bridge->session, nullptr);
  // A failed Whisper load still registers both shortcuts although there is no session behind them.
  // The refusal of Qwen in the next test leaves them unregistered.
  EXPECT_TRUE(shortcuts->dictationRegistered());
  EXPECT_TRUE(shortcuts->quicknoteRegistered());
}

TEST_F(ActivationTest, QwenCannotBeBuiltAndLeavesNoSessionOrShortcuts) {
  // The engines of this platform refuse Qwen.
  auto p = ports();
  // The ports are handed over when a bridge is made, so changing the engines takes a new bridge in
  // place of the fixture's.
  p.engines = std::make_shared<WhisperOnlyEngines>();
  bridge = DictationBridge::make(messenger->shell(), p);
  auto answer = activate(full("qwen"));
  ASSERT_TRUE(answer->once());
  EXPECT_FALSE(answer->value());
  // The engine setting has already moved to qwen when the refusal comes and is not moved back.
  // That is also why the status reports cloud speech as suppressed.
  EXPECT_EQ(bridge->settings().localAsrEngine, LocalAsrEngine::qwen);
  EXPECT_EQ(bridge->engine().qwenProblem, "unsupported");
  EXPECT_EQ(bridge->engine().startupProblem, "unsupported");
  EXPECT_EQ(bridge->session, nullptr);
  EXPECT_FALSE(shortcuts->dictationRegistered());
  EXPECT_EQ(shortcuts->registrations(), 0);
  EXPECT_EQ(*bridge->asrStatus().find("problem"), Value("unsupported"));
  EXPECT_EQ(*bridge->asrStatus().find("cloudSttSuppressed"), Value(true));
}

TEST_F(ActivationTest, AQwenRecogniserGetsNoCloudStreamer) {
  // Given to the bridge before either activation, so each session below decides from its engine
  // alone whether to take the streamer.
  bridge->setSttClient(std::make_shared<dictation::fake::FakeStreamer>());
  ASSERT_TRUE(activate(full("qwen"))->value());
  ASSERT_TRUE(bridge->engine().qwenRecognizer.has_value());
  EXPECT_FALSE(bridge->engine().recognizer.has_value());
  EXPECT_EQ(bridge->session->streamer(), nullptr);
  // Back to Whisper: the Qwen recogniser is evicted from the store and forgotten.
  ASSERT_TRUE(activate(full("whisper"))->value());
  EXPECT_FALSE(bridge->engine().qwenRecognizer.has_value());
  // Counts disposals for the Qwen key, which shows that the model was released by the store and
  // not merely dropped from the engine state.
  EXPECT_EQ(engines->disposesOf(ModelKey::qwen()), 1);
  // The streamer is back without a second setSttClient, since the bridge kept its client while
  // Qwen was in use.
  EXPECT_EQ(bridge->session->streamer(), bridge->sttClient());
}

// The name is turned down before any model work, so the answer is there at once. Unlike a known
// engine that cannot be built, it leaves the engine setting as it was, but the earlier session and
// shortcuts are gone all the same.
TEST_F(ActivationTest, AnUnknownEngineIsUnsupportedAndPreparesNothing) {
  ASSERT_TRUE(activate(full())->value());
  auto answer = start(full("cohere"));
  ASSERT_TRUE(answer->once());
  EXPECT_FALSE(answer->value());
  EXPECT_EQ(bridge->engine().startupProblem, "unsupported");
  EXPECT_EQ(bridge->settings().localAsrEngine, LocalAsrEngine::whisper);
  EXPECT_EQ(bridge->session, nullptr) << "the old session was torn down";
  EXPECT_FALSE(shortcuts->dictationRegistered());
  EXPECT_FALSE(bridge->engine().modelPreparation->isPreparing());
}

TEST_F(ActivationTest, ASecondActivationWhileLoadingJoinsOnlyForTheSameEngineAlone) {
  struct Case {
    const char* name;
    ActivationRequest second;
    // The second caller waits for the running load and receives its outcome. A caller that does
    // not join is refused within the call.
    bool joins;
    // Set for a refusal that asked for a different engine. The bridge remembers such a refusal as
    // a switch still owed, while other refusals leave no trace once the first load succeeds.
    bool blocks;
  };
  const Case cases[] = {
      {"engine only, same engine", engineOnly("whisper"), true, false},
      {"engine only, other engine", engineOnly("qwen"), false, true},
      {"same engine and a language", full("whisper"), false, false},
      {"no engine named", full(), false, false},
  };
  for (const auto& c : cases) {
    // A new bridge for each case keeps an owed switch from leaking into the next one. The engines
    // are shared by all of them, so creations are counted as a difference.
    bridge = DictationBridge::make(messenger->shell(), ports());
    const int createsBefore = engines->creates();
    // The loop is not run between the two starts, so the load of the first is certain to be
    // pending when the second arrives.
    auto first = start(full("whisper"));
    auto second = start(c.second);
    if (!c.joins) {
      ASSERT_TRUE(second->once()) << c.name << ": refused at once";
      EXPECT_FALSE(second->value()) << c.name;
      EXPECT_EQ(bridge->engine().startupProblem, "model_loading") << c.name;
      // Every refusal reports "busy" at this point, including the two that name no other engine.
      // What differs is whether it is still there after the first activation has succeeded.
      EXPECT_EQ(bridge->engine().qwenProblem, "busy") << c.name;
      EXPECT_EQ(bridge->engine().engineSwitchBlocked, c.blocks) << c.name;
    } else {
      EXPECT_FALSE(second->answered()) << c.name;
    }
    ASSERT_TRUE(main.runUntil([&] { return first->answered(); })) << c.name;
    pump();
    ASSERT_TRUE(first->once()) << c.name;
    EXPECT_TRUE(first->value()) << c.name;
    ASSERT_TRUE(second->once()) << c.name;
    if (c.joins) {
      EXPECT_TRUE(second->value()) << c.name;
    }
    EXPECT_EQ(engines->creates() - createsBefore, 1) << c.name << ": one load at most";
    // A refused switch stays owed: the problem survives the first activation's success.
    EXPECT_EQ(bridge->engine().qwenProblem.has_value(), c.blocks) << c.name;
  }
}

TEST_F(ActivationTest, JoinedCallersAreAnsweredInOrderWithTheSameOutcome) {
  engines->failFor(whisperKey(), "unreadable");
  std::vector<std::string> order;
  // Calls the bridge directly with its own callbacks, because the order across the three callers
  // matters and separate answer objects would not show it.
  bridge->activate(full("whisper"), [&](bool v) { order.push_back(v ? "1:true" : "1:false"); });
  bridge->activate(engineOnly("whisper"),
                   [&](bool v) { order.push_back(v ? "2:true" : "2:false"); });
  bridge->activate(engineOnly("whisper"),
                   [&](bool v) { order.push_back(v ? "3:true" : "3:false"); });
  ASSERT_TRUE(main.runUntil([&] { return order.size() == 3; }));
  // The loop stopped at the third answer. Running the rest would add a fourth entry if a caller
  // were answered twice.
  pump();
  EXPECT_EQ(order, (std::vector<std::string>{"1:false", "2:false", "3:false"}));
}

// The refusal and the cancellation go together: the job is told to stop, but this caller is not
// kept waiting for it and has to activate again once it has ended.
TEST_F(ActivationTest, ARunningRecordingTranscriptionRefusesAndIsCancelled) {
  transcriber->setActive("rec-1");
  auto answer = start(full("qwen"));
  ASSERT_TRUE(answer->once());
  EXPECT_FALSE(answer->value());
  EXPECT_TRUE(transcriber->cancellation()->isCancelled());
  EXPECT_EQ(bridge->engine().startupProblem, "recording_busy");
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  EXPECT_TRUE(bridge->engine().engineSwitchBlocked) << "qwen differs from the current engine";
  EXPECT_FALSE(bridge->engine().modelPreparation->isPreparing());

  // The same engine does not block.
  bridge->engine().engineSwitchBlocked = false;
  EXPECT_FALSE(start(full("whisper"))->value());
  EXPECT_FALSE(bridge->engine().engineSwitchBlocked);

  // Once the job has ended, the next activation prepares the model.
  transcriber->setActive(std::nullopt);
  auto next = activate(full("whisper"));
  EXPECT_TRUE(next->value());
  EXPECT_FALSE(bridge->engine().startupProblem.has_value());
  EXPECT_NE(bridge->session, nullptr);
}

TEST_F(ActivationTest, WhileDictatingTheSessionStaysAndOnlyTheEngineIsJudged) {
  ASSERT_TRUE(activate(full())->value());
  beginDictation();
  ASSERT_TRUE(bridge->isDictating());
  // Kept so that each step can show it is the very same session, and not an equal one built anew.
  const auto live = bridge->session;
  const int registrations = shortcuts->registrations();

  // The steps build on each other. The second leaves a switch owed, the third clears it by naming
  // the current engine, and the fourth sets it again for the part after the dictation.
  struct Step {
    const char* name;
    ActivationRequest request;
    bool expected;
    bool blocked;
    std::optional<std::string> problem;
  };
  // Carries a language that would show up in the settings if the request were applied. The answer
  // is true although the language is ignored.
  ActivationRequest withLanguage = full();
  withLanguage.language = "de";
  const Step steps[] = {
      {"no engine: keep the attempt", withLanguage, true, false, std::nullopt},
      {"other engine: refused and owed", full("qwen"), false, true, "busy"},
      {"same engine: acknowledged", full("whisper"), true, false, std::nullopt},
      {"other engine again", engineOnly("qwen"), false, true, "busy"},
  };
  for (const auto& s : steps) {
    auto answer = start(s.request);
    ASSERT_TRUE(answer->once()) << s.name;
    EXPECT_EQ(answer->value(), s.expected) << s.name;
    EXPECT_EQ(bridge->engine().engineSwitchBlocked, s.blocked) << s.name;
    EXPECT_EQ(bridge->engine().qwenProblem, s.problem) << s.name;
    EXPECT_EQ(bridge->session, live) << s.name;
    EXPECT_EQ(bridge->settings().language, "en") << s.name << ": other arguments are ignored";
    EXPECT_EQ(bridge->liveWord(), "listening") << s.name;
  }
  // Neither the shortcuts nor the model were touched by the four steps. The single creation comes
  // from the activation at the top.
  EXPECT_EQ(shortcuts->registrations(), registrations);
  EXPECT_EQ(engines->creates(), 1);

  // After the dictation, an activation that names no engine is refused until one is named.
  bridge->session->cancel();
  pump();
  ASSERT_FALSE(bridge->isDictating());
  // The fourth step left a switch to qwen owed. A request without an engine cannot settle it, so
  // it is refused with the same "busy" even though nothing is being dictated any more.
  auto unnamed = start(full());
  EXPECT_FALSE(unnamed->value());
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  EXPECT_TRUE(bridge->engine().engineSwitchBlocked);
  // Naming an engine settles the matter, even when it is the current one and not the one that was
  // refused.
  auto named = activate(full("whisper"));
  EXPECT_TRUE(named->value());
  EXPECT_FALSE(bridge->engine().engineSwitchBlocked);
  EXPECT_FALSE(bridge->engine().qwenProblem.has_value());
}

// The install is weighed against the engine asked for: qwen is refused at once while it runs,
// whereas whisper, already the current engine, loads as usual.
TEST_F(ActivationTest, ARunningQwenInstallRefusesOnlyASwitchOfEngine) {
  qwen->setInstalling(true);
  auto other = start(full("qwen"));
  ASSERT_TRUE(other->once());
  EXPECT_FALSE(other->value());
  EXPECT_TRUE(bridge->engine().engineSwitchBlocked);
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  EXPECT_FALSE(bridge->engine().modelPreparation->isPreparing());

  auto same = activate(full("whisper"));
  EXPECT_TRUE(same->value());
  EXPECT_FALSE(bridge->engine().engineSwitchBlocked);
  // Naming no engine is not refused by the install either.
  EXPECT_TRUE(activate(full())->value());
}

TEST_F(ActivationTest, ReactivationTearsTheOldSessionDownAndReportsItsEnd) {
  ASSERT_TRUE(activate(full())->value());
  beginDictation();
  const auto old = bridge->session;
  std::vector<std::string> changes;
  // Installed after the dictation has begun, so the listening state is not in the list and the
  // first entry is the end of the old dictation.
  setDesktopHook(&DesktopHooks::onStateChange,
                 [&](const std::string& state, const std::optional<std::string>&) {
                   changes.push_back(state);
                 });
  // The dictation ended by itself first, so a new activation may proceed.
  old->cancel();
  pump();
  EXPECT_EQ(changes, std::vector<std::string>{"idle"});
  ActivationRequest other = full();
  // Another path gives another model key. That is what makes the old model leave the store and
  // raises the creations to two, where the same path would have kept the loaded model.
  other.modelPath = (folder / "other.bin").string();
  ASSERT_TRUE(activate(other)->value());
  EXPECT_NE(bridge->session, old);
  EXPECT_EQ(changes, std::vector<std::string>{"idle"}) << "an idle session reports no change";
  EXPECT_EQ(engines->disposesOf(whisperKey()), 1) << "the old model is evicted";
  EXPECT_EQ(engines->creates(), 2);
}

TEST_F(ActivationTest, TheRecordingLeaseIsForgottenForWhisperAndRetiredForQwen) {
  const auto borrowed = ModelKey::whisper((folder / "borrowed.bin").string());
  auto& lease = bridge->recordingModelLease();
  // Nothing has been loaded under this key yet. The activation for Whisper has to drop the borrow
  // without asking for a disposal.
  lease.begin("rec-1", borrowed, true);
  ASSERT_TRUE(activate(full("whisper"))->value());
  EXPECT_FALSE(lease.hasBorrow());
  EXPECT_EQ(engines->disposesOf(borrowed), 0);

  bool held = false;
  // Loads the borrowed model into the store first, since the disposal expected below needs a model
  // that is really there.
  bridge->engine().models->prepare(borrowed, {whisperKey()}, [&](auto) { held = true; });
  ASSERT_TRUE(main.runUntil([&] { return held; }));
  lease.begin("rec-2", borrowed, true);
  ASSERT_TRUE(activate(full("qwen"))->value());
  EXPECT_FALSE(lease.hasBorrow());
  // Going to Qwen ends the borrow and also disposes of the model, exactly once. Under Whisper the
  // count stayed at zero.
  EXPECT_EQ(engines->disposesOf(borrowed), 1);
}

TEST_F(ActivationTest, ShutdownOrReleaseDuringAPreparationAnswersFalseOnce) {
  // Shutdown: the waiting caller is answered at once; the late model builds nothing.
  auto answer = start(full());
  // No loop runs between here and the check, so the caller is answered inside shutdown itself and
  // not by the model's delivery.
  bridge->shutdown();
  ASSERT_TRUE(answer->once());
  EXPECT_FALSE(answer->value());
  // The load that was under way is delivered now. It must neither answer the caller again nor
  // build a session on the bridge that was shut down.
  main.runUntilIdle();
  pump();
  EXPECT_TRUE(answer->once());
  EXPECT_EQ(bridge->session, nullptr);

  // Release: the delivery finds the bridge gone and answers every waiting caller.
  bridge = DictationBridge::make(messenger->shell(), ports());
  auto first = start(full());
  auto joined = start(engineOnly("whisper"));
  // Released with two callers waiting and the load still pending. Unlike shutdown, this answers no
  // one yet: the answers come when the load is delivered.
  bridge.reset();
  ASSERT_TRUE(main.runUntil([&] { return first->answered(); }));
  // The loop stopped as soon as the first caller had its answer and is not run again, so the
  // joined caller has to have been answered by that same delivery.
  EXPECT_TRUE(first->once());
  EXPECT_FALSE(first->value());
  EXPECT_TRUE(joined->once());
  EXPECT_FALSE(joined->value());
}

// --- The state handler ---

class StateHandlerTest : public ActivationTest {
 protected:
  // State word and detail in the order the desktop hook received them.
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  int cancelledBar = 0;

  void SetUp() override {
    ActivationTest::SetUp();
    ASSERT_TRUE(activate(full())->value());
    // The activation is over at this point. Its events are dropped and the hooks are set only
    // afterwards, so the tests count from an idle session with empty records.
    events.clear();
    setDesktopHook(&DesktopHooks::onStateChange,
                   [this](const std::string& state, const std::optional<std::string>& detail) {
                     changes.emplace_back(state, detail);
                   });
    setDesktopHook(&DesktopHooks::voiceBarCancelled, [this] { ++cancelledBar; });
    // The fake is told a cue for these two states only, which is why a dictation that also passes
    // through processing plays two cues.
    cues->answer("listening", Cue::started);
    cues->answer("finished", Cue::success);
  }
};

TEST_F(StateHandlerTest, ADictationUpdatesLiveStateEventsPressStateAndCues) {
  // Moves the clock away from its start, so a start time that was never filled in could not pass
  // for the right one.
  main.fakeClock().advance(dispatch::seconds(5));
  const auto resets = shortcuts->pressResets();
  // The states are handed to the handler directly, without a session running, so the test controls
  // their exact sequence.
  bridge->handleState(SessionState::listening());
  ASSERT_TRUE(bridge->listeningBegan.has_value());
  EXPECT_EQ(*bridge->listeningBegan, main.clock().uptimeSeconds());
  EXPECT_GE(*bridge->listeningBegan, 5.0);
  bridge->handleState(SessionState::processing());
  EXPECT_TRUE(bridge->listeningBegan.has_value()) << "processing keeps the start";
  EXPECT_EQ(bridge->listeningEnded, main.clock().uptimeSeconds());
  // The press state is left alone while the dictation is live. It is reset once, when the finished
  // state arrives.
  EXPECT_EQ(shortcuts->pressResets(), resets);
  bridge->handleState(SessionState::finished("Hello.", InsertionOutcome::inserted()));

  EXPECT_EQ(bridge->liveWord(), "finished");
  EXPECT_FALSE(bridge->listeningBegan.has_value());
  EXPECT_FALSE(bridge->listeningEnded.has_value());
  EXPECT_EQ(bridge->lastTranscription(), "Hello.");
  EXPECT_EQ(shortcuts->pressResets(), resets + 1);
  // The shortcuts are told after every state whether a session is live: listening and processing
  // count as live, finished does not.
  EXPECT_EQ(shortcuts->sessionLive(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"state", "state", "state"}));
  // Without a detail the event carries the state alone, with no extra key holding null.
  EXPECT_EQ(events[0].arguments, Value::map({{"state", "listening"}}));
  using Selection = fake::FakeCues::Selection;
  // Each choice is made from the previous word and the new one, so the live word may be replaced
  // only after the previous one has been read.
  EXPECT_EQ(cues->selections(), (std::vector<Selection>{{"idle", "listening", false},
                                                        {"listening", "processing", false},
                                                        {"processing", "finished", false}}));
  EXPECT_EQ(cues->played(), (std::vector<Cue>{Cue::started, Cue::success}));
  using Change = std::pair<std::string, std::optional<std::string>>;
  // The detail of the finished state is the word for how the text was inserted. The text itself
  // does not go to the desktop through this hook.
  EXPECT_EQ(changes, (std::vector<Change>{{"listening", std::nullopt},
                                          {"processing", std::nullopt},
                                          {"finished", "inserted"}}));
}

TEST_F(StateHandlerTest, AnEmptyFinishedTextKeepsTheLastTranscriptionButIsStillSent) {
  bridge->handleState(SessionState::finished("first", InsertionOutcome::pasted()));
  bridge->handleState(SessionState::finished("", InsertionOutcome::inserted()));
  EXPECT_EQ(bridge->lastTranscription(), "first");
  EXPECT_EQ(eventNames().size(), 2u);
  // The text key is present and empty and must not be left out, because the interface still has to
  // learn that this dictation ended without text.
  EXPECT_EQ(events[1].arguments.find("text")->asText(), "");
}

TEST_F(StateHandlerTest, TheIdleStateThatEndsACancellationPlaysNoCue) {
  bridge->handleState(SessionState::listening());
  // Has to come before the idle state. The handler uses the mark to tell a cancelled end from an
  // ordinary one and clears it again, so it applies to one end only.
  bridge->markCancelling();
  bridge->handleState(SessionState::idle());
  EXPECT_FALSE(bridge->cancelling());
  EXPECT_EQ(cancelledBar, 1);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1], (std::pair<std::string, std::optional<std::string>>{"idle", std::nullopt}));
  EXPECT_EQ(cues->selections().size(), 1u) << "no cue is chosen for the cancelled end";
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"state", "state"}));

  // An idle state without a cancellation goes through the cue choice as usual.
  bridge->handleState(SessionState::listening());
  bridge->handleState(SessionState::idle());
  EXPECT_EQ(cancelledBar, 1);
  // One choice from the cancelled dictation, for its listening state, and two from the second, for
  // listening and idle: three in all.
  ASSERT_EQ(cues->selections().size(), 3u);
  EXPECT_FALSE(cues->selections().back().cancelled);
}

TEST_F(StateHandlerTest, ACappedDictationWarnsTheInterface) {
  beginDictation();
  // The time passes on the fake clock, so nothing is really waited for.
  main.advanceBy(dispatch::seconds(841));
  const auto names = eventNames();
  // The state events are in the same list, so the warning is counted by name, and it must have
  // been sent exactly once.
  EXPECT_EQ(std::count(names.begin(), names.end(), "capWarning"), 1);
}

TEST_F(StateHandlerTest, HooksOfAReleasedBridgeDoNothing) {
  // A second owner keeps the session alive after the bridge is released, so its hooks can still
  // fire with no bridge to report to.
  const auto session = bridge->session;
  session->begin();
  main.runUntilIdle();
  // Taken after the listening state has been delivered, so whatever is added later could only come
  // from the cancellation below.
  const auto before = events.size();
  bridge.reset();
  session->cancel();
  main.runUntilIdle();
  EXPECT_EQ(events.size(), before);
  EXPECT_EQ(changes.size(), 1u) << "only the listening state reached the desktop";
}

}  // namespace
}  // namespace quendrile::app::testing
