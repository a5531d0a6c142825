// The native recording events on the controller's fake clock: the level throttle and clamp,
// stalled sources, playback ends with their tokens, and nothing after disposal.
#include <QThread>
#include <cmath>

#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

class RecordingEventsTest : public RecordingFixture {
 protected:
  // A saved recording being played.
  RecordingController& playing() {
    RecordingController& made = initialized();
    run(made.start("en", false, std::nullopt, std::nullopt));
    run(made.save());
    EXPECT_EQ(made.current()->phase, RecordingPhase::saved);
    // The transcription the save started, and the speaker read at its end, are over before
    // the playback is looked at.
    EXPECT_TRUE(spinUntil([&] {
      return !made.streamFor(*made.current())->running() &&
             made.speakersFor(*made.current()).status == "ready";
    }));
    // The run's end may start one more speaker read through the store's worker thread; its
    // answer is in once the notifications have stayed still for a while.
    for (int still = 0; still < 5;) {
      const int seen = changes;
      QThread::msleep(50);
      settle();
      still = changes == seen ? still + 1 : 0;
    }
    run(made.play(made.current()));
    EXPECT_EQ(made.playingId(), made.current()->id);
    return made;
  }

  std::string token() const {
    const auto calls = native.callsOf("playRecording");
    return calls.empty() ? std::string() : calls.back().find("token")->asText();
  }
};

TEST_F(RecordingEventsTest, LevelsAreThrottledOnTheMonotonicClockAndClamped) {
  RecordingController& controller = initialized();
  const int before = changes;
  recorder.level(1.7, -0.2);
  settle();
  EXPECT_EQ(controller.micLevel(), 1.0);
  EXPECT_EQ(controller.systemLevel(), 0.0);
  timers.fakeClock().advance(std::chrono::milliseconds(50));
  recorder.level(0.3, 0.4);
  settle();
  EXPECT_EQ(controller.micLevel(), 1.0);
  EXPECT_EQ(changes - before, 1);
  timers.fakeClock().advance(std::chrono::milliseconds(50));
  recorder.level(0.3, 0.4);
  settle();
  EXPECT_EQ(controller.micLevel(), 0.3);
  EXPECT_EQ(controller.systemLevel(), 0.4);
  EXPECT_EQ(changes - before, 2);
  native.sendEvent("recording", Value::map({{"kind", "level"}, {"mic", std::nan("")}}));
  timers.fakeClock().advance(std::chrono::milliseconds(100));
  native.sendEvent("recording", Value::map({{"kind", "level"}, {"mic", std::nan("")}}));
  settle();
  EXPECT_EQ(controller.micLevel(), 0.0);
}

TEST_F(RecordingEventsTest, StalledSourcesSetTheirNoticeAndOtherKindsChangeNothing) {
  RecordingController& controller = initialized();
  recorder.stalled("mic");
  settle();
  EXPECT_EQ(controller.notice(), "mic_stalled");
  recorder.stalled("system");
  settle();
  EXPECT_EQ(controller.notice(), "system_stalled");
  const int before = changes;
  for (const char* kind : {"aec", "drift", "chunk", "deviceChanged", "unheard"}) {
    native.sendEvent("recording", Value::map({{"kind", kind}}));
  }
  settle();
  EXPECT_EQ(changes, before);
  // Resume clears a stall notice; the recovery notice stays until its recordings are done.
  run(controller.start("en", false, std::nullopt, std::nullopt));
  EXPECT_EQ(controller.notice(), std::nullopt);
}

TEST_F(RecordingEventsTest, OnlyTheCurrentPlaybackTokenEndsThePlayback) {
  RecordingController& controller = playing();
  const std::string id = controller.current()->id;
  const int before = changes;
  recorder.playbackEnded(id, "0-0-1", "failed");
  recorder.playbackEnded(id, std::nullopt, "failed");
  recorder.playbackEnded("rec-other", token(), "failed");
  settle();
  EXPECT_EQ(controller.playingId(), id);
  EXPECT_EQ(changes, before);
  recorder.playbackEnded(id, token(), "failed");
  settle();
  EXPECT_EQ(controller.playingId(), std::nullopt);
  EXPECT_EQ(controller.problem(), "playback");
  // The same end again belongs to no playback any more.
  const int after = changes;
  recorder.playbackEnded(id, token(), "finished");
  settle();
  EXPECT_EQ(changes, after);
}

TEST_F(RecordingEventsTest, NothingChangesAfterDisposal) {
  RecordingController& controller = playing();
  controller.dispose();
  settle();
  EXPECT_EQ(native.callsOf("stopRecordingPlayback").size(), 1u);
  const int before = changes;
  recorder.level(0.5, 0.5);
  recorder.stalled("mic");
  recorder.writeFailed();
  settle();
  EXPECT_EQ(changes, before);
  EXPECT_EQ(controller.micLevel(), 0.0);
  EXPECT_EQ(controller.notice(), std::nullopt);
  EXPECT_EQ(controller.playingId(), std::nullopt);
  EXPECT_TRUE(native.callsOf("stopRecording").size() == 1u);  // only the save's own stop
}

TEST_F(RecordingEventsTest, AnOperationWaitingAtDisposalTouchesNothing) {
  RecordingController& controller = initialized();
  native.hold("startRecording");
  auto starting = start(controller.start("en", false, std::nullopt, std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  const auto recording = controller.current();
  controller.dispose();
  const int before = changes;
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return starting->settled; }));
  EXPECT_EQ(recording->phase, RecordingPhase::starting);
  EXPECT_TRUE(controller.busy());
  EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace quendrile::ui::state::testing
