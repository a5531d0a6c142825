// The capture session over the audio doubles and scripted chunk writers, every queue manual:
// its start failures in order, the capture without system audio, idle and repeated stops,
// fresh workers after a failure, and the funnel of the workers' events.
#include "Quendrile/recording/capture_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Quendrile/recording/tests/capture_doubles.h"
#include "Quendrile/recording/tests/scripted_media_files.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
using platform::FakeAudioInput;
using platform::FakeDefaultOutput;
using platform::FakeOutputCapture;
using platform::OutputDevice;
using platform::OutputKind;
using Reason = CaptureStartFailure::Reason;
using testing::EventLog;
using testing::ManualQueues;
using testing::ScriptedMediaFiles;
using testing::SharedCapture;
using testing::SharedInput;

// A session whose devices are kept by the test: every capture gets a new input, output
// capture and default output, scripted by the rig's hooks.
struct SessionRig {
  // Each factory captures this, so the rig must stay at one address for as long as the session
  // lives. A factory keeps the new double in a vector before handing it on, which lets a test
  // still inspect a worker the session has already dropped.
  SessionRig() {
    CaptureDevices devices{[this] {
                             inputs.push_back(std::make_shared<FakeAudioInput>());
                             // The hook runs before the session sees the input, so whatever it
                             // scripts already holds for the first check of the start.
                             if (scriptInput) scriptInput(*inputs.back());
                             return std::make_unique<SharedInput>(inputs.back());
                           },
                           [this] {
                             // The device is read when a capture is made. A test that wants
                             // another output at the start must set outputDevice before start();
                             // later changes go through outputs.back().
                             outputs.push_back(std::make_shared<FakeDefaultOutput>(outputDevice));
                             return outputs.back();
                           },
                           [this] {
                             captures.push_back(std::make_shared<FakeOutputCapture>());
                             if (scriptCapture) scriptCapture(*captures.back());
                             return std::make_unique<SharedCapture>(captures.back());
                           },
                           [this]() -> std::unique_ptr<platform::EchoCanceller> {
                             // The throw comes before the count, so echo->made holds only the
                             // cancellers that were really made.
                             if (!cancellerWorks) throw platform::EchoCancellerError("scripted");
                             ++echo->made;
                             return std::make_unique<platform::FakeEchoCanceller>(echo);
                           }};
    CaptureSession::Options options;
    options.queue = queues.session;
    options.mixerQueue = queues.mixer;
    options.micQueues = queues.mic();
    options.tapQueues = queues.tap();
    options.tapDiagnostics = platform::LogSink([](std::string_view) {});
    session = CaptureSession::make(media, std::move(devices), options);
    // The callback is set before any start, because the first events of a capture are raised while
    // start() is still running.
    session->setOnEvent([this](const CaptureEvent& event) { log(event); });
  }

  // The rig never creates this folder itself, which lets a case put a plain file at the same path
  // to make the start fail.
  fs::path dir() const { return folder / "segment"; }
  void start() { session->start(dir(), 60, false); }
  // Gives nothing when the start succeeds, and the session is then left recording. An exception of
  // another type is not caught and fails the test.
  std::optional<Reason> startFailure() {
    try {
      start();
      return std::nullopt;
    } catch (const CaptureStartFailure& failure) {
      return failure.reason();
    }
  }
  FakeAudioInput& input() { return *inputs.back(); }
  FakeOutputCapture& capture() { return *captures.back(); }
  // One 100-ms drain tick with `mic` and `sys` frames delivered before it.
  void tick(std::size_t mic, std::size_t sys, double at) {
    if (mic > 0) {
      // The microphone signal is mono and cut into blocks of 480 frames, so 4800 frames become ten
      // blocks of 10 ms, the first stamped with the time `at`.
      auto samples = testing::constant(mic, 0.5f);
      input().deliver(std::span<const float>(samples), 480, at);
    }
    // A start that fails early never makes a capture, and back() on an empty vector would be
    // undefined.
    if (sys > 0 && !captures.empty()) {
      auto samples = testing::constant(sys, 0.25f, 2);
      capture().deliver(samples, at);
    }
    // The mixer drains on its queue's manual clock, so nothing is mixed until this step, and
    // frames delivered before it belong to this tick.
    queues.mixer->advanceBy(dispatch::seconds(0.1));
  }

  platform::media::testing::TemporaryFolder folder;
  ScriptedMediaFiles media;
  ManualQueues queues;
  // An output of the default kind suits echo cancellation, so a capture starts with it on unless a
  // test changes this device or the canceller.
  std::optional<OutputDevice> outputDevice = OutputDevice{"speakers"};
  // The hooks apply to every double made from then on, not just the next one; a test that needs a
  // working worker afterwards must clear them.
  std::function<void(FakeAudioInput&)> scriptInput;
  std::function<void(FakeOutputCapture&)> scriptCapture;
  // Echo cancellers: fakes that silence the microphone, sharing one record.
  bool cancellerWorks = true;
  // One record serves every canceller the rig makes, so its count and its rendered samples run on
  // across captures.
  std::shared_ptr<platform::FakeEchoRecord> echo = std::make_shared<platform::FakeEchoRecord>();
  std::vector<std::shared_ptr<FakeAudioInput>> inputs;
  std::vector<std::shared_ptr<FakeDefaultOutput>> outputs;
  std::vector<std::shared_ptr<FakeOutputCapture>> captures;
  EventLog log;
  // Declared last and so released first, while the log, the queues and the scripted files its
  // callbacks and workers use still exist.
  std::shared_ptr<CaptureSession> session;
};

// The two counts in each case show how far the start got: no writer means it ended before or at
// the mixer, and no input start means the microphone was never tried.
TEST(CaptureSessionStart, FailuresInTheOrderOfTheChecks) {
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> script;
    Reason reason;
    std::size_t chunkWriters;  // the mixer's chunk 0 writer: made and finished, or never made
    int inputStarts;           // with echo cancellation, then again without
  };
  for (const Case& c : {
           Case{"the mixer cannot write", [](SessionRig& r) { r.media.failOpens(1); },
                Reason::write, 0, 0},
           Case{"the mixer's folder is a file",
                [](SessionRig& r) { std::ofstream(r.dir()) << "x"; }, Reason::write, 0, 0},
           Case{"not authorised (before the mixer)",
                [](SessionRig& r) {
                  // Authorisation is asked before anything is opened, so this refusal leaves no
                  // chunk writer and no start attempt.
                  r.scriptInput = [](FakeAudioInput& i) { i.authorized = false; };
                },
                Reason::microphonePermission, 0, 0},
           Case{"the server refuses the microphone",
                [](SessionRig& r) {
                  // Here the refusal comes only from the input's own start, after the mixer has
                  // opened chunk 0. The reason is the same as for a missing authorisation, but one
                  // writer and two attempts are left to count.
                  r.scriptInput = [](FakeAudioInput& i) { i.accessDenied = true; };
                },
                Reason::microphonePermission, 1, 2},
           Case{"the microphone does not start",
                [](SessionRig& r) {
                  // The default speakers call for echo cancellation, so the start is tried with it
                  // and once more without; startCalls reaches 2 before the failure is reported.
                  r.scriptInput = [](FakeAudioInput& i) { i.startError = "busy"; };
                },
                Reason::engineStart, 1, 2},
       }) {
    SessionRig rig;
    c.script(rig);
    EXPECT_EQ(rig.startFailure(), c.reason) << c.name;
    EXPECT_FALSE(rig.session->isRecording()) << c.name;
    ASSERT_EQ(rig.media.files().size(), c.chunkWriters) << c.name;
    // A failed start must close the chunk it had already opened; otherwise the writer would stay
    // open with no capture to finish it.
    for (const auto& file : rig.media.files()) EXPECT_TRUE(file->finished) << c.name;
    ASSERT_EQ(rig.inputs.size(), 1u) << c.name;  // the engine is made before the checks
    EXPECT_EQ(rig.inputs[0]->startCalls, c.inputStarts) << c.name;
    EXPECT_FALSE(rig.inputs[0]->running()) << c.name;
    EXPECT_FALSE(rig.inputs[0]->hasTap()) << c.name;
    EXPECT_TRUE(rig.captures.empty()) << c.name;  // the tap comes after the microphone
    // The failure is told by the exception alone: not even the echo-cancellation choice may reach
    // the callback.
    EXPECT_TRUE(rig.log.events().empty()) << c.name;
    // A stop after a failed start is an idle stop and has no result to give.
    EXPECT_EQ(rig.session->stop(), std::nullopt) << c.name;
  }
}

// The refusal must come before any factory is called: a second input would already mean that the
// running capture's workers had been replaced.
TEST(CaptureSessionStart, ASecondStartFailsAndLeavesTheCaptureRunning) {
  SessionRig rig;
  rig.start();
  EXPECT_EQ(rig.startFailure(), Reason::alreadyRecording);
  EXPECT_TRUE(rig.session->isRecording());
  EXPECT_EQ(rig.inputs.size(), 1u);
  EXPECT_TRUE(rig.input().running());
  EXPECT_TRUE(rig.capture().running());
  ASSERT_EQ(rig.media.files().size(), 1u);
  // The running capture's writer must still be open, since the refused start shares the same
  // folder and could otherwise have closed or reopened chunk 0.
  EXPECT_FALSE(rig.media.files()[0]->finished);
  EXPECT_TRUE(rig.session->stop().has_value());
}

// System audio is optional: when the tap fails, the start still succeeds, and the loss is told by
// an event instead of an exception. Echo cancellation goes with it, because the canceller has no
// far end left.
TEST(CaptureSessionStart, AFailingTapLeavesAMicrophoneOnlyCapture) {
  SessionRig rig;
  rig.scriptCapture = [](FakeOutputCapture& c) { c.startError = "pa_stream_new: Bad state"; };
  rig.start();
  // Both arrive on the session's queue before the start returns.
  EXPECT_EQ(rig.log.events(), (std::vector<std::string>{"aec(false)", "sourceStalled(sys)"}));
  EXPECT_TRUE(rig.session->isRecording());
  // Twelve ticks of 4800 frames give 57600 frames, which is 1.2 s at 48 kHz.
  for (int i = 0; i < 12; ++i) rig.tick(4800, 0, 100.0 + 0.1 * i);
  auto result = rig.session->stop();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->chunks, std::vector<std::string>{(rig.dir() / "chunk-000.m4a").string()});
  EXPECT_NEAR(result->durationSeconds, 1.2, 1e-9);
  EXPECT_FALSE(result->aecEnabled);
  // The file holds interleaved stereo with the microphone on even and the system audio on odd
  // samples. The silent channel is still written, so the length is two samples for each of the
  // 57600 frames.
  const auto& written = rig.media.files().at(0)->interleaved;
  ASSERT_EQ(written.size(), 2u * 57600);
  for (std::size_t f = 0; f < 57600; ++f) {
    ASSERT_EQ(written[2 * f], 0.5f) << f;
    ASSERT_EQ(written[2 * f + 1], 0.0f) << f;
  }
}

TEST(CaptureSessionStart, BothSourcesLandOnTheirChannels) {
  SessionRig rig;
  // Bluetooth output turns echo cancellation off, so the microphone's 0.5 reaches the file
  // unchanged and can be told from the tap's 0.25.
  rig.outputDevice = OutputDevice{"headset", OutputKind::bluetooth};
  rig.start();
  EXPECT_EQ(rig.log.events(), std::vector<std::string>{"aec(false)"});
  for (int i = 0; i < 5; ++i) rig.tick(4800, 4800, 100.0 + 0.1 * i);
  auto result = rig.session->stop();
  ASSERT_TRUE(result.has_value());
  const auto& written = rig.media.files().at(0)->interleaved;
  ASSERT_EQ(written.size(), 2u * 24000);
  EXPECT_EQ(written[0], 0.5f);
  EXPECT_EQ(written[1], 0.25f);
  // One level report comes with each of the five ticks; the log counts these apart from the events
  // compared below.
  EXPECT_EQ(rig.log.levels(), 5);
  // The chunk is reported by the time stop() returns, without the test running any queue for it.
  EXPECT_EQ(rig.log.events(),
            (std::vector<std::string>{
                "aec(false)", "chunkDone(0, " + (rig.dir() / "chunk-000.m4a").string() + ")"}));
}

TEST(CaptureSessionEchoCancellation, WhatTheTapRecordsIsTheCancellersFarEnd) {
  SessionRig rig;
  rig.start();
  EXPECT_EQ(rig.log.events(), std::vector<std::string>{"aec(true)"});
  EXPECT_EQ(rig.echo->made, 1);
  // What plays is tapped a little ahead of the microphone's blocks of the same time.
  const auto played = testing::constant(4800, 0.25f, 2);
  const auto heard = testing::constant(4800, 0.5f);
  // Written out instead of calling tick(), which delivers the microphone first. The canceller
  // needs the far end before the microphone blocks of the same time.
  for (int i = 0; i < 5; ++i) {
    rig.capture().deliver(played, 100.0 + 0.1 * i);
    rig.input().deliver(std::span<const float>(heard), 480, 100.0 + 0.1 * i);
    rig.queues.mixer->advanceBy(dispatch::seconds(0.1));
  }
  auto result = rig.session->stop();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->aecEnabled);
  {
    std::lock_guard lock(rig.echo->mutex);
    // Five ticks bring 24000 mono frames, but only four ticks' worth (19200) is required, so a
    // remainder not yet rendered does not fail the test.
    ASSERT_GE(rig.echo->rendered.size(), 4u * 4800);
    EXPECT_EQ(rig.echo->rendered[4800], 0.25f);  // the tap's stereo 0.25 as mono
    // The canceller works on frames of 480 samples: 24000 / 480 = 50 calls, with none skipped and
    // none run twice.
    EXPECT_EQ(rig.echo->delays.size(), 50u);     // every microphone frame went through it
  }
  // The microphone went through the canceller (the fake silences it), the system audio not.
  const auto& written = rig.media.files().at(0)->interleaved;
  ASSERT_EQ(written.size(), 2u * 24000);
  EXPECT_EQ(written[2 * 100], 0.0f);
  EXPECT_EQ(written[2 * 100 + 1], 0.25f);
}

TEST(CaptureSessionEchoCancellation, IsChosenAgainWhenTheTapFollowsANewOutput) {
  SessionRig rig;
  rig.start();
  rig.outputs.back()->change(OutputDevice{"headset", OutputKind::headset});
  // The queues are run in the order the work is handed on: the tap rebuilds, its notice goes out,
  // the microphone engine chooses again, and that choice is reported. Run in another order, a
  // later step would find its queue still empty.
  rig.queues.tapReconfig->runUntilIdle();
  rig.queues.tapNotify->runUntilIdle();
  rig.queues.micReconfig->runUntilIdle();
  rig.queues.micNotify->runUntilIdle();
  EXPECT_EQ(rig.log.events(),
            (std::vector<std::string>{"aec(true)", "deviceChanged", "aec(false)"}));
  auto result = rig.session->stop();
  ASSERT_TRUE(result.has_value());
  // The result gives the state at the end of the capture, not the one it started with.
  EXPECT_FALSE(result->aecEnabled);
}

TEST(CaptureSessionEchoCancellation, ACancellerThatCannotBeMadeGivesAPlainCapture) {
  SessionRig rig;
  rig.cancellerWorks = false;
  rig.start();
  EXPECT_EQ(rig.log.events(), std::vector<std::string>{"aec(false)"});
  // The canceller is made before the input starts, so its failure costs no extra start of the
  // microphone.
  EXPECT_EQ(rig.input().startCalls, 1);
  for (int i = 0; i < 5; ++i) rig.tick(4800, 4800, 100.0 + 0.1 * i);
  auto result = rig.session->stop();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->aecEnabled);
  EXPECT_EQ(rig.media.files().at(0)->interleaved.at(0), 0.5f);
}

TEST(CaptureSessionStop, IdleStopsAnswerNothingAndACaptureAnswersOnce) {
  SessionRig rig;
  EXPECT_EQ(rig.session->stop(), std::nullopt);
  rig.start();
  auto first = rig.session->stop();
  ASSERT_TRUE(first.has_value());
  // Chunk 0 exists from the start, so it is listed even though no tick ran and the duration is 0.
  // The flag is true because the default speakers turn echo cancellation on.
  EXPECT_EQ(*first, (CaptureResult{{(rig.dir() / "chunk-000.m4a").string()}, 0.0, true}));
  EXPECT_EQ(rig.session->stop(), std::nullopt);
  EXPECT_FALSE(rig.session->isRecording());
  EXPECT_FALSE(rig.input().running());
  EXPECT_FALSE(rig.capture().running());
  // A listener left behind would let a later output change reach the tap of a finished capture.
  EXPECT_FALSE(rig.outputs.back()->hasListener());
}

TEST(CaptureSessionStart, AFailedStartLeavesNothingAndTheNextBuildsFreshWorkers) {
  SessionRig rig;
  rig.scriptInput = [](FakeAudioInput& i) { i.startError = "busy"; };
  EXPECT_EQ(rig.startFailure(), Reason::engineStart);
  EXPECT_FALSE(rig.session->isRecording());
  // Without this the hook would make the second input fail as well.
  rig.scriptInput = nullptr;
  fs::remove_all(rig.dir());  // the failed start's chunk 0 is kept on disk; a new segment
  rig.start();
  EXPECT_TRUE(rig.session->isRecording());
  ASSERT_EQ(rig.inputs.size(), 2u);
  ASSERT_EQ(rig.outputs.size(), 2u);
  // The failed start made an input and a default output but never got as far as the tap, so this
  // single capture belongs to the second start.
  ASSERT_EQ(rig.captures.size(), 1u);
  EXPECT_FALSE(rig.inputs[0]->running());
  EXPECT_TRUE(rig.inputs[1]->running());
  EXPECT_EQ(rig.media.files().size(), 2u);
  auto result = rig.session->stop();
  ASSERT_TRUE(result.has_value());
  // A third capture again gets its own.
  fs::remove_all(rig.dir());
  rig.start();
  EXPECT_EQ(rig.inputs.size(), 3u);
  EXPECT_EQ(rig.captures.size(), 2u);
  rig.session->stop();
}

TEST(CaptureSessionEvents, ACaptureWithoutACallbackRunsNormally) {
  SessionRig rig;
  // Replaces the rig's own callback, so the log must stay empty to the end.
  rig.session->setOnEvent(nullptr);
  // The failing tap makes the session raise a stall event during the start, just when there is no
  // callback to take it.
  rig.scriptCapture = [](FakeOutputCapture& c) { c.startError = "refused"; };
  rig.start();
  for (int i = 0; i < 12; ++i) rig.tick(4800, 0, 50.0 + 0.1 * i);
  auto result = rig.session->stop();
  ASSERT_TRUE(result.has_value());
  EXPECT_NEAR(result->durationSeconds, 1.2, 1e-9);
  EXPECT_TRUE(rig.log.events().empty());
  EXPECT_EQ(rig.log.levels(), 0);
}

TEST(CaptureSessionEvents, DeviceChangesArriveFromTheNotifyQueues) {
  SessionRig rig;
  rig.start();
  // The microphone's reconfiguration fails: aec, deviceChanged, then sourceStalled "mic".
  rig.input().startError = "gone";
  ASSERT_TRUE(rig.input().changeConfiguration());
  rig.queues.micReconfig->runUntilIdle();
  // The first run only takes in the change; the reconfiguration itself waits for 150 ms without
  // another one.
  rig.queues.micReconfig->advanceBy(dispatch::seconds(0.15));
  // The reconfiguration has already failed here, but its three notices wait on the notify queue.
  EXPECT_EQ(rig.log.events(), std::vector<std::string>{"aec(true)"});
  rig.queues.micNotify->runUntilIdle();
  // The default output changes: the tap rebuilds and says so.
  rig.outputs.back()->change(OutputDevice{"hdmi"});
  rig.queues.tapReconfig->runUntilIdle();
  rig.queues.tapNotify->runUntilIdle();
  rig.queues.micReconfig->runUntilIdle();  // the new output suits echo cancellation as well
  rig.queues.micNotify->runUntilIdle();
  // The second aec(true) comes with the microphone's reconfiguration, which reports its choice
  // even when it has not changed. The last deviceChanged is the tap's, and no third aec follows,
  // since the new output leaves the choice as it was.
  EXPECT_EQ(rig.log.events(), (std::vector<std::string>{"aec(true)", "aec(true)", "deviceChanged",
                                                        "sourceStalled(mic)", "deviceChanged"}));
  // The rebuild starts the same capture object again on the new device; the factory is not called
  // a second time.
  EXPECT_EQ(rig.capture().starts, (std::vector<std::string>{"speakers", "hdmi"}));
  // The stop closes the chunk; events raised after it find the workers gone.
  rig.session->stop();
  rig.queues.micNotify->runUntilIdle();
  rig.queues.tapNotify->runUntilIdle();
  const auto events = rig.log.events();
  // The five events from before the stop plus its chunkDone; running the notify queues afterwards
  // must add nothing.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events.back(), "chunkDone(0, " + (rig.dir() / "chunk-000.m4a").string() + ")");
}

}  // namespace
}  // namespace quendrile::recording
