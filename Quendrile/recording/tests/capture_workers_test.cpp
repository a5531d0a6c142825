// The microphone engine and the system tap over the audio doubles, their queues manual: the
// echo-cancellation choice, the retry without it, the debounce of configuration changes, the
// order of a failed reconfiguration's callbacks, and the rebuilds that follow the default
// output.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Quendrile/recording/capture_error.h"
#include "Quendrile/recording/mic_engine.h"
#include "Quendrile/recording/system_tap.h"
#include "Quendrile/recording/tests/capture_doubles.h"

namespace quendrile::recording {
namespace {

using platform::FakeAudioInput;
using platform::FakeDefaultOutput;
using platform::FakeOutputCapture;
using platform::OutputDevice;
using platform::OutputKind;
using testing::ManualQueues;
using testing::SharedCapture;
using testing::SharedInput;

// With no known output the answer is yes: echo is ruled out only by an output that is known to
// play into the ears.
TEST(MicEngineAEC, FollowsTheDefaultOutput) {
  struct Case {
    const char* name;
    std::optional<OutputDevice> output;
    bool aec;
  };
  for (const Case& c : {
           Case{"no default output", std::nullopt, true},
           Case{"bluetooth headset", OutputDevice{"bt", OutputKind::bluetooth}, false},
           Case{"wired headphones", OutputDevice{"jack", OutputKind::headphones}, false},
           Case{"a headset or a handset", OutputDevice{"usb", OutputKind::headset}, false},
           Case{"speakers, USB, HDMI", OutputDevice{"hdmi", OutputKind::other}, true},
       }) {
    EXPECT_EQ(MicEngine::shouldEnableAEC(c.output), c.aec) << c.name;
  }
}

struct MicRig {
  // `canceller`: whether echo cancellers can be made (a fake one that silences the microphone).
  explicit MicRig(bool canceller = false) {
    MicEngine::CancellerFactory factory;
    if (canceller) {
      factory = [this]() -> std::unique_ptr<platform::EchoCanceller> {
        // Both settings are read when a canceller is made, not when the rig is built, so a test
        // can make the first one succeed and a later one fail.
        if (cancellerFails) throw platform::EchoCancellerError("scripted");
        ++echo->made;
        return std::make_unique<platform::FakeEchoCanceller>(echo, 0.0f, failAtFrame);
      };
    }
    // The engine owns only a wrapper around the input, so the test can go on scripting and reading
    // the same double.
    engine = MicEngine::make(std::make_unique<SharedInput>(input), output, queues.mic(), factory);
    // Called for choices made after the start. The start's own choice is not reported here; the
    // caller reads it from aecEnabled().
    engine->emitAEC = [this](bool on) { calls.push_back(on ? "aec(true)" : "aec(false)"); };
    engine->onDeviceChange = [this] { calls.push_back("deviceChanged"); };
    engine->onReconfigureFailed = [this] { calls.push_back("reconfigureFailed"); };
  }
  ManualQueues queues;
  std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
  std::shared_ptr<FakeDefaultOutput> output = std::make_shared<FakeDefaultOutput>();
  std::shared_ptr<platform::FakeEchoRecord> echo = std::make_shared<platform::FakeEchoRecord>();
  bool cancellerFails = false;
  std::optional<int> failAtFrame;
  std::shared_ptr<MicEngine> engine;
  std::vector<std::string> calls;  // notifications, in order

  // A configuration change arriving on the input's thread, handed to the reconfig queue.
  void change() {
    // The call answers false when no handler is installed, so this also checks that the engine is
    // listening.
    ASSERT_TRUE(input->changeConfiguration());
    // Runs what is due now without moving the clock: the check is armed, and advance() decides
    // when it fires.
    queues.micReconfig->runUntilIdle();
  }
  void advance(double seconds) { queues.micReconfig->advanceBy(dispatch::seconds(seconds)); }
};

TEST(MicEngineStart, TriesEchoCancellationFirstAndRetriesWithout) {
  struct Case {
    const char* name;
    bool prefer;
    bool cancellerFails;
    bool aec;
  };
  for (const Case& c : {Case{"preferred, the canceller is made", true, false, true},
                        Case{"preferred, it cannot be made: retried without", true, true, false},
                        Case{"not preferred", false, false, false}}) {
    MicRig rig(true);
    rig.cancellerFails = c.cancellerFails;
    std::vector<float> heard;
    // Collects the samples the engine passes on, so the test can tell silenced audio (0.0) from
    // plain audio (0.5).
    rig.engine->onAudio = [&](const float* s, long n, double) {
      heard.insert(heard.end(), s, s + n);
    };
    rig.engine->start(c.prefer);
    EXPECT_EQ(rig.engine->aecEnabled(), c.aec) << c.name;
    EXPECT_EQ(rig.echo->made, c.aec ? 1 : 0) << c.name;
    EXPECT_EQ(rig.input->startCalls, 1) << c.name;  // a canceller is made before the start
    EXPECT_TRUE(rig.input->running()) << c.name;
    EXPECT_TRUE(rig.input->hasTap()) << c.name;
    // The microphone goes through the canceller exactly when it is on (the fake one silences).
    std::vector<float> block(960, 0.5f);
    rig.input->deliver(std::span<const float>(block), 960, 5.0);
    // The stop comes before the samples are counted, because the canceller may still hold part of
    // the 960 frames.
    rig.engine->stop();
    ASSERT_EQ(heard.size(), 960u) << c.name;  // the stop passes on what the canceller held
    EXPECT_EQ(heard[0], c.aec ? 0.0f : 0.5f) << c.name;
    EXPECT_FALSE(rig.input->running()) << c.name;
    EXPECT_FALSE(rig.input->hasTap()) << c.name;
  }
}

TEST(MicEngineStart, RefusalsBecomeCaptureErrors) {
  struct Case {
    const char* name;
    std::function<void(FakeAudioInput&)> script;
    CaptureError::Kind kind;
    std::string message;
  };
  for (const Case& c : {
           Case{"not authorised", [](FakeAudioInput& i) { i.authorized = false; },
                CaptureError::Kind::micPermission, ""},
           Case{"the server refuses access", [](FakeAudioInput& i) { i.accessDenied = true; },
                CaptureError::Kind::micPermission, ""},
           Case{"the stream fails", [](FakeAudioInput& i) { i.startError = "No such entity"; },
                CaptureError::Kind::engineStart, "engine.start: No such entity"},
           Case{"no format", [](FakeAudioInput& i) { i.format.reset(); },
                CaptureError::Kind::engineStart, "invalid input format (none)"},
       }) {
    MicRig rig;
    // The script acts on the input after the engine has been made, so each refusal is met by
    // start() itself.
    c.script(*rig.input);
    try {
      // Echo cancellation is not asked for, so the error comes from a single attempt and not from
      // the retry.
      rig.engine->start(false);
      ADD_FAILURE() << c.name << ": started";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      // A permission error carries no text, while a failed start puts the failing step in front of
      // the platform's own message.
      EXPECT_EQ(error.message(), c.message) << c.name;
    }
    // A start that throws must also take its tap off again, or the next attempt would find one
    // already installed.
    EXPECT_FALSE(rig.input->running()) << c.name;
    EXPECT_FALSE(rig.input->hasTap()) << c.name;
  }
}

TEST(MicEngineAudio, DeliversMonoBlocksWithTheirHostTimes) {
  MicRig rig;
  // Two channels, so the engine has to mix down before it passes the audio on.
  rig.input->format = platform::AudioFormat{48000, 2, platform::SampleType::float32};
  std::vector<float> got;
  std::vector<double> times;
  rig.engine->onAudio = [&](const float* s, long n, double t) {
    got.insert(got.end(), s, s + n);
    times.push_back(t);
  };
  rig.engine->start(false);
  // Four stereo frames, delivered as two blocks of two. Each mono sample is the mean of its pair:
  // (0.2 + 0.6) / 2 = 0.4 and (1.0 + 0.0) / 2 = 0.5.
  std::vector<float> stereo{0.2f, 0.6f, 0.2f, 0.6f, 1.0f, 0.0f, 1.0f, 0.0f};
  rig.input->deliver(std::span<const float>(stereo), 2, 10.0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[0], 0.4f, 1e-6f);
  EXPECT_NEAR(got[3], 0.5f, 1e-6f);
  // Each block keeps its own host time: the second lies two frames, 2 / 48000 s or about 42
  // microseconds, after the first.
  EXPECT_EQ(times, (std::vector<double>{10.0, 10.0 + 2.0 / 48000}));
  rig.engine->stop();
}

// Changes arrive at 0, 0.05 and 0.10 s. Counted from the first, the 150 ms would end at 0.15 s;
// counted from the last, they end at 0.25 s.
TEST(MicEngineReconfiguration, ABurstOfChangesGivesOneReconfigurationAfterTheLast) {
  MicRig rig;
  rig.engine->start(true);
  ASSERT_EQ(rig.input->startCalls, 1);
  rig.change();
  rig.advance(0.05);
  rig.change();
  rig.advance(0.05);
  rig.change();
  // The clock now stands at 0.249 s, one millisecond short. The two earlier changes are more than
  // 150 ms old by now and must not have caused a start.
  rig.advance(0.149);
  EXPECT_EQ(rig.input->startCalls, 1);
  rig.advance(0.001);
  EXPECT_EQ(rig.input->startCalls, 2);
  // Checks left over from the earlier changes would show up here as further starts.
  rig.advance(1.0);
  EXPECT_EQ(rig.input->startCalls, 2);
  EXPECT_TRUE(rig.calls.empty());  // the owner hears of it on the notify queue
  rig.queues.micNotify->runUntilIdle();
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"aec(false)", "deviceChanged"}));
  rig.engine->stop();
}

TEST(MicEngineReconfiguration, ChoosesEchoCancellationAgainForTheNewOutput) {
  MicRig rig(true);
  // The rig's default output calls for echo cancellation, so the engine starts with it on.
  rig.engine->start(rig.engine->shouldEnableAEC());
  EXPECT_TRUE(rig.engine->aecEnabled());
  // Nothing calls outputChanged() here: the engine has to look at the output again as part of the
  // reconfiguration.
  rig.output->change(OutputDevice{"headset", OutputKind::bluetooth}, false);
  rig.change();
  rig.advance(0.15);
  EXPECT_FALSE(rig.engine->aecEnabled());
  // No canceller is made for a headset, so the count stays at the one from the start.
  EXPECT_EQ(rig.echo->made, 1);
  rig.queues.micNotify->runUntilIdle();
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"aec(false)", "deviceChanged"}));
  rig.engine->stop();
}

TEST(MicEngineReconfiguration, AStopWhileACheckIsPendingLeavesItDoingNothing) {
  MicRig rig;
  rig.engine->start(false);
  rig.change();
  // Only 0.1 of the 0.15 s have passed, so the check is still waiting when the stop comes.
  rig.advance(0.1);
  rig.engine->stop();
  // The pending check comes due now. It must see that the engine has stopped; otherwise it would
  // switch the microphone back on after the capture.
  rig.advance(1.0);
  rig.queues.micNotify->runUntilIdle();
  EXPECT_EQ(rig.input->startCalls, 1);
  EXPECT_FALSE(rig.input->running());
  EXPECT_TRUE(rig.calls.empty());
  // Stopped: the input's handler is gone.
  EXPECT_FALSE(rig.input->changeConfiguration());
}

TEST(MicEngineReconfiguration, AFailedOneReportsAECThenTheChangeThenTheFailure) {
  MicRig rig;
  rig.engine->start(false);
  rig.input->startError = "Device or resource busy";
  rig.change();
  rig.advance(0.15);
  // One start from the beginning of the test and one from the reconfiguration.
  EXPECT_EQ(rig.input->startCalls, 2);  // the AEC attempt finds no source; the retry fails
  EXPECT_FALSE(rig.input->hasTap());
  rig.queues.micNotify->runUntilIdle();
  // The order matters to the owner: it learns the new state and the change before it is told that
  // the microphone is gone.
  EXPECT_EQ(rig.calls,
            (std::vector<std::string>{"aec(false)", "deviceChanged", "reconfigureFailed"}));
  // Still running in name: the next change tries again.
  rig.input->startError.reset();
  rig.calls.clear();
  rig.change();
  rig.advance(0.15);
  rig.queues.micNotify->runUntilIdle();
  EXPECT_TRUE(rig.input->running());
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"aec(false)", "deviceChanged"}));
  rig.engine->stop();
}

// Only the canceller is swapped here. A restart would leave a gap in the recording, so startCalls
// has to stay at 1 through both switches.
TEST(MicEngineEchoCancellation, FollowsTheOutputWithoutRestartingTheMicrophone) {
  MicRig rig(true);
  std::vector<float> heard;
  rig.engine->onAudio = [&](const float* s, long n, double) {
    heard.insert(heard.end(), s, s + n);
  };
  rig.engine->start(rig.engine->shouldEnableAEC());
  ASSERT_TRUE(rig.engine->aecEnabled());
  std::vector<float> block(480, 0.5f);
  rig.input->deliver(std::span<const float>(block), 480, 1.0);
  // Headphones: the canceller goes; the same microphone stream goes on, untouched.
  rig.output->change(OutputDevice{"jack", OutputKind::headphones}, false);
  rig.engine->outputChanged();
  // No clock is moved: unlike a configuration change, an output change is not debounced.
  rig.queues.micReconfig->runUntilIdle();
  EXPECT_FALSE(rig.engine->aecEnabled());
  rig.input->deliver(std::span<const float>(block), 480, 1.01);
  // The same kind again: no news.
  rig.engine->outputChanged();
  rig.queues.micReconfig->runUntilIdle();
  // Speakers again: a new canceller.
  rig.output->change(OutputDevice{"speakers"}, false);
  rig.engine->outputChanged();
  rig.queues.micReconfig->runUntilIdle();
  EXPECT_TRUE(rig.engine->aecEnabled());
  rig.input->deliver(std::span<const float>(block), 480, 1.02);
  rig.queues.micNotify->runUntilIdle();
  // The notify queue runs once, after all three output notices, so this list would also show a
  // report from the repeated one.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"aec(false)", "aec(true)"}));
  EXPECT_EQ(rig.input->startCalls, 1);
  EXPECT_EQ(rig.echo->made, 2);
  // Three blocks in, three blocks out: whatever a canceller still held when it was dropped is
  // passed on, and nothing is lost or doubled at the switch.
  ASSERT_EQ(heard.size(), 3u * 480);
  EXPECT_EQ(heard[0], 0.0f);    // through the first canceller (the fake silences)
  EXPECT_EQ(heard[480], 0.5f);  // none
  EXPECT_EQ(heard[960], 0.0f);  // the second
  rig.engine->stop();
}

TEST(MicEngineEchoCancellation, WithoutWhatPlaysItIsSwitchedOffForGood) {
  MicRig rig(true);
  rig.engine->start(true);
  ASSERT_TRUE(rig.engine->aecEnabled());
  // Takes effect at once, before any queue is run.
  rig.engine->setReferenceAvailable(false);
  EXPECT_FALSE(rig.engine->aecEnabled());
  // The output still calls for echo cancellation, so only the missing reference keeps the engine
  // from making a new canceller.
  rig.engine->outputChanged();
  rig.change();  // a reconfiguration does not choose it again either
  rig.advance(0.15);
  EXPECT_FALSE(rig.engine->aecEnabled());
  rig.queues.micNotify->runUntilIdle();
  // The switch-off, the output notice and the reconfiguration together give a single aec(false).
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"aec(false)", "deviceChanged"}));
  EXPECT_EQ(rig.echo->made, 1);
  rig.engine->stop();
}

TEST(MicEngineEchoCancellation, ACancellerThatFailsIsDroppedAndSaidSo) {
  MicRig rig(true);
  // Has to be set before the start, which is when the canceller is made and takes the value.
  // Frames count from 0, so frames 0 and 1 succeed and the third fails.
  rig.failAtFrame = 2;
  std::vector<float> heard;
  rig.engine->onAudio = [&](const float* s, long n, double) {
    heard.insert(heard.end(), s, s + n);
  };
  rig.engine->start(true);
  std::vector<float> block(4 * 480, 0.5f);
  rig.input->deliver(std::span<const float>(block), 4 * 480, 1.0);
  // The failure shows up during delivery, but the engine settles it on the reconfig queue and then
  // reports it on the notify queue.
  rig.queues.micReconfig->runUntilIdle();
  rig.queues.micNotify->runUntilIdle();
  EXPECT_FALSE(rig.engine->aecEnabled());
  EXPECT_EQ(rig.calls, std::vector<std::string>{"aec(false)"});
  // All 1920 samples arrive without a stop. The first two frames are silenced, and from sample 960
  // on the microphone comes through plain, including the frame on which the canceller failed.
  ASSERT_EQ(heard.size(), 4u * 480);
  EXPECT_EQ(heard[0], 0.0f);
  EXPECT_EQ(heard[2 * 480], 0.5f);
  rig.engine->stop();
}

TEST(MicEngineReconfiguration, ACancellerThatCannotBeMadeAgainLeavesTheMicrophoneOn) {
  MicRig rig(true);
  rig.engine->start(true);
  // Set after the start, so the first canceller works and only the one for the reconfiguration
  // fails.
  rig.cancellerFails = true;
  rig.change();
  rig.advance(0.15);
  EXPECT_TRUE(rig.input->running());
  EXPECT_FALSE(rig.engine->aecEnabled());
  rig.queues.micNotify->runUntilIdle();
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"aec(false)", "deviceChanged"}));
  rig.engine->stop();
}

struct TapRig {
  explicit TapRig(std::optional<OutputDevice> device = OutputDevice{"speakers"})
      : output(std::make_shared<FakeDefaultOutput>(std::move(device))) {
    // As with the microphone, the tap owns a wrapper and the test keeps the double. The sink
    // stores each diagnostic line as its own string.
    tap = SystemTap::make(
        std::make_unique<SharedCapture>(capture), output, queues.tap(),
        platform::LogSink([this](std::string_view line) { diagnostics.emplace_back(line); }));
    // Counts frames, not samples: a stereo block of 1920 floats adds 960.
    tap->onAudio = [this](const float*, long n, double) { frames += n; };
    tap->onDeviceChange = [this] { ++deviceChanges; };
  }
  // The default output changes; the listener's rebuild runs on the reconfig queue.
  void switchTo(std::optional<OutputDevice> device) {
    output->change(std::move(device));
    // The rebuild has to run before the notify queue, because it is the rebuild that puts the
    // device-change notice there.
    queues.tapReconfig->runUntilIdle();
    queues.tapNotify->runUntilIdle();
  }
  void play(int blocks) {
    // 960 stereo frames are 1920 floats of 4 bytes, the 7680 bytes that the diagnostic lines name.
    std::vector<float> block(960 * 2, 0.1f);
    for (int i = 0; i < blocks; ++i) capture->deliver(block, 1.0 + i);
  }

  ManualQueues queues;
  std::shared_ptr<FakeOutputCapture> capture = std::make_shared<FakeOutputCapture>();
  std::shared_ptr<FakeDefaultOutput> output;
  std::shared_ptr<SystemTap> tap;
  std::vector<std::string> diagnostics;
  long frames = 0;
  int deviceChanges = 0;
};

TEST(SystemTap, RecordsTheDefaultOutputAndFollowsItToAnotherOne) {
  TapRig rig;
  rig.tap->start();
  EXPECT_EQ(rig.capture->starts, std::vector<std::string>{"speakers"});
  EXPECT_TRUE(rig.output->hasListener());
  rig.play(2);
  EXPECT_EQ(rig.frames, 1920);

  rig.switchTo(OutputDevice{"headphones", OutputKind::headphones});
  EXPECT_EQ(rig.capture->starts, (std::vector<std::string>{"speakers", "headphones"}));
  EXPECT_EQ(rig.deviceChanges, 1);
  // The tap remembers the output it was last built for and compares each notification with it,
  // which is how repeated notices are told from real changes.
  EXPECT_EQ(rig.tap->anchoredOutputUID(), "headphones");

  // The same output again, or a notification without a change: nothing.
  rig.switchTo(OutputDevice{"headphones", OutputKind::headphones});
  rig.output->notifySame();
  rig.queues.tapReconfig->runUntilIdle();
  EXPECT_EQ(rig.capture->starts.size(), 2u);
  EXPECT_EQ(rig.deviceChanges, 1);

  rig.tap->stop();
  EXPECT_FALSE(rig.capture->running());
  EXPECT_FALSE(rig.output->hasListener());
}

TEST(SystemTap, AFailedRebuildStaysSilentUntilTheNextChange) {
  TapRig rig;
  rig.tap->start();
  // Set after the start, so the first chain is up and the rebuild has to tear it down before
  // failing.
  rig.capture->startError = "pa_stream_connect_record: No such entity";
  rig.switchTo(OutputDevice{"hdmi"});
  EXPECT_FALSE(rig.capture->running());
  // A failed rebuild is not announced as a device change, so the owner hears nothing until one
  // succeeds.
  EXPECT_EQ(rig.deviceChanges, 0);
  // The anchor moves to the new output even though recording it failed; that is why the same
  // output is not tried again below.
  EXPECT_EQ(rig.tap->anchoredOutputUID(), "hdmi");
  rig.switchTo(OutputDevice{"hdmi"});  // anchored already: not tried again
  // The double records failed attempts too: one start on the speakers and one on hdmi.
  EXPECT_EQ(rig.capture->starts.size(), 2u);
  rig.capture->startError.reset();
  // Going back to the first output counts as a change, because the comparison is with the failed
  // hdmi and not with the last output that worked.
  rig.switchTo(OutputDevice{"speakers"});
  EXPECT_TRUE(rig.capture->running());
  EXPECT_EQ(rig.deviceChanges, 1);
  rig.tap->stop();
}

TEST(SystemTap, StartFailuresNameTheCall) {
  {
    // With no default output the start fails before the capture is touched, and the error names
    // the server query.
    TapRig rig(std::nullopt);
    try {
      rig.tap->start();
      ADD_FAILURE() << "started without a default output";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.kind(), CaptureError::Kind::tapCreate);
      EXPECT_EQ(error.message(), "pa_context_get_server_info: no default sink");
    }
    EXPECT_FALSE(rig.output->hasListener());
  }
  {
    TapRig rig;
    rig.capture->startError = "pa_stream_connect_record: Access denied";
    EXPECT_THROW(rig.tap->start(), CaptureError);
    EXPECT_FALSE(rig.capture->running());
    // A listener left after a failed start could rebuild a tap that its owner believes was never
    // started.
    EXPECT_FALSE(rig.output->hasListener());
  }
}

TEST(SystemTap, ARebuildQueuedBeforeTheStopRunsFirstAndOneQueuedAfterDoesNothing) {
  {
    TapRig rig;
    rig.tap->start();
    // The listener has queued the rebuild, but a manual queue runs nothing by itself, so the stop
    // is sure to find it waiting.
    rig.output->change(OutputDevice{"headphones"});  // the rebuild waits on the queue
    std::atomic<bool> stopped{false};
    // The stop has to wait for work on the reconfig queue, and this thread is the one that runs
    // that queue, so the stop gets a thread of its own.
    std::thread stopper([&] {
      rig.tap->stop();
      stopped = true;
    });
    // Runs the queue until the stop has returned; the 60 seconds are only a limit for a stop that
    // hangs.
    EXPECT_TRUE(
        rig.queues.tapReconfig->runUntil([&] { return stopped.load(); }, std::chrono::seconds(60)));
    stopper.join();
    EXPECT_EQ(rig.capture->starts, (std::vector<std::string>{"speakers", "headphones"}));
    EXPECT_FALSE(rig.capture->running());  // the stop tore the new chain down
  }
  {
    TapRig rig;
    rig.tap->start();
    rig.tap->stop();
    rig.output->change(OutputDevice{"headphones"}, false);
    std::weak_ptr<SystemTap> weak = rig.tap;
    // The stop has removed the listener, so the test queues the same kind of job by hand, as if a
    // notification had slipped in just before. The weak pointer keeps the job from extending the
    // tap's life.
    rig.tap->reconfigQueue().async([weak] {
      if (auto tap = weak.lock()) tap->rebuildIfOutputChanged();
    });
    rig.queues.tapReconfig->runUntilIdle();
    rig.queues.tapNotify->runUntilIdle();
    // The output really did change, so only the stopped state can keep this rebuild from starting
    // a new chain.
    EXPECT_EQ(rig.capture->starts, std::vector<std::string>{"speakers"});
    EXPECT_FALSE(rig.capture->running());
    EXPECT_EQ(rig.deviceChanges, 0);
  }
}

TEST(SystemTap, DescribesItsFirstThreeBlocksOnlyAcrossRebuilds) {
  TapRig rig;
  rig.tap->start();
  rig.play(2);
  rig.switchTo(OutputDevice{"headphones"});
  rig.play(4);
  // The block counter belongs to the tap, not to one chain: two lines come from the speakers, the
  // third from the headphones, and a counter reset by the rebuild would give more.
  EXPECT_EQ(rig.diagnostics,
            (std::vector<std::string>{"QD_CAPTURE_DIAG: cb#1 bufs=1 ch0=2 bytes0=7680",
                                      "QD_CAPTURE_DIAG: cb#2 bufs=1 ch0=2 bytes0=7680",
                                      "QD_CAPTURE_DIAG: cb#3 bufs=1 ch0=2 bytes0=7680"}));
  // All six blocks are delivered, 5760 frames; the limit of three applies to the descriptions
  // alone.
  EXPECT_EQ(rig.frames, 6 * 960);
  rig.tap->stop();
}

}  // namespace
}  // namespace quendrile::recording
