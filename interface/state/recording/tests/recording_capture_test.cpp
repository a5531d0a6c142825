// The capture lifecycle against the scripted recorder and the real store: run folders (and
// their last number), the session file after each step and every second of a capture,
// refusals, merge checks, the note a save stores, and write failures that arrive while an
// operation waits.
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "interface/state/recording/recording_scan.h"
#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

namespace fs = std::filesystem;
using channel::Value;

// Drives a RecordingController through starts, pauses, resumes and saves, and compares its record
// and problem with the session file on disk and with the calls that reached the scripted recorder.
// A test usually writes its session files first, then takes a controller from initialized() or
// capturing(), scripts a refusal, an answer or a failing file step, and runs one operation to its
// end before looking. The helpers added here bring a capture to its running state and let a write
// failure arrive while a native answer is held back. Time moves only where a test advances the
// timers, so the clock tests can name exact seconds.
class RecordingCaptureTest : public RecordingFixture {
 protected:
  // A new recording with its first capture running.
  RecordingController& capturing() {
    RecordingController& made = initialized();
    // EXPECT is used because gtest's ASSERT macros need a function that returns void, and this one
    // returns the controller.
    EXPECT_TRUE(run(made.start("en-US", false, std::nullopt, std::nullopt)).ok());
    EXPECT_TRUE(made.capturing()) << made.problem().value_or("");
    return made;
  }

  std::string segments() const {
    // Follows both the controller and its current recording without a check, so call it only once
    // a recording exists.
    return controller->directory(*controller->current()) + "/segments";
  }

  // Runs `operation` while the native answer to `method` is held back; the capture reports a
  // write failure meanwhile, `whileHeld` looks at the state, then the answer comes.
  void withWriteFailureWhileHeld(const std::string& method, QCoro::Task<> operation,
                                 const std::function<void()>& whileHeld = {}) {
    // The hold has to be in place before the call reaches the native side, or the answer would
    // pass unheld.
    native.hold(method);
    auto running = start(std::move(operation));
    // Waits until the call has arrived, so that the failure falls inside the operation and not
    // before it. An ASSERT that fails here leaves this helper only; the test itself goes on.
    ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
    recorder.writeFailed();
    // Gives the report time to reach the controller before the state is looked at and the answer
    // let go.
    settle();
    if (whileHeld) whileHeld();
    native.answerHeld();
    ASSERT_TRUE(spinUntil([&] { return running->settled; }));
    // Lets work that follows the operation finish too, so that a second, unwanted stop would show
    // up in the checks.
    settle();
  }

  // The next capture starts and keeps running with no problem.
  void nextCaptureRunsOn() {
    // A write failure that was remembered past its own capture would pause this new one, which is
    // what the checks look for.
    run(controller->resume());
    settle();
    EXPECT_TRUE(controller->capturing());
    EXPECT_EQ(controller->problem(), std::nullopt);
  }

  std::vector<std::string> runFolders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(segments())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order. Names padded to six digits sort as text in the
    // order of their runs.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RecordingCaptureTest, ARefusedStartKeepsItsRunFolderAndTheNextRunTakesTheNextNumber) {
  RecordingController& controller = capturing();
  // The record is shared with the controller, so the later checks through this pointer see each
  // change without fetching it again.
  const auto recording = controller.current();
  EXPECT_EQ(recording->id, "rec-1800000000000-a2");
  // The id holds the time in milliseconds and createdAt holds the same moment in seconds.
  EXPECT_EQ(recording->createdAt, 1800000000);
  EXPECT_EQ(recording->processingLanguage, "en");
  EXPECT_EQ(stored(recording->id).at("phase"), Value("recording"));
  run(controller.pause());
  EXPECT_EQ(recording->seconds, 30.0);

  // One scripted refusal serves one start, so the second resume below succeeds without a reset.
  recorder.refusals = {"mic_busy"};
  run(controller.resume());
  EXPECT_EQ(controller.problem(), "mic_busy");
  EXPECT_EQ(recording->phase, RecordingPhase::paused);
  EXPECT_EQ(stored(recording->id).at("phase"), Value("paused"));

  run(controller.resume());
  EXPECT_EQ(controller.problem(), std::nullopt);
  run(controller.pause());
  run(controller.resume());
  run(controller.pause());
  // Four folders stand against three runs: 000001 belongs to the refused start. Its number stays
  // spent, so the next run cannot write into a folder that an earlier attempt made.
  EXPECT_EQ(runFolders(), (std::vector<std::string>{"000000", "000001", "000002", "000003"}));
  EXPECT_EQ(recorder.runs.size(), 3u);
  EXPECT_TRUE(recorder.runs.back().ends_with("/segments/000003"));
  EXPECT_EQ(stored(recording->id).at("nextSegment"), Value(4));
  // Three finished runs of 30 s each; the refused start adds nothing.
  EXPECT_EQ(stored(recording->id).at("seconds"), Value(90.0));
  // A refused start calls for a new recording no more than a running one does.
  run(controller.start("en", false, std::nullopt, std::nullopt));
  EXPECT_EQ(controller.problem(), "finish_current");
  EXPECT_EQ(controller.items().size(), 1u);
}

TEST_F(RecordingCaptureTest, RefusedOrEmptyRequestsCreateNothing) {
  RecordingController& controller = initialized();
  // Nothing to resume or save: no problem either.
  run(controller.resume());
  run(controller.save());
  run(controller.pause());
  EXPECT_EQ(controller.problem(), std::nullopt);
  EXPECT_EQ(changes, 1);  // the scan's own
  // A summary needs a signed-in account with a workspace.
  run(controller.start("en", true, std::string("org"), std::nullopt));
  EXPECT_EQ(controller.problem(), "processing_unavailable");
  EXPECT_TRUE(controller.items().empty());
  // A first recording in this fixture gets this id, so a missing folder shows that the refusal
  // came before anything was written.
  EXPECT_FALSE(fs::exists(root + "/rec-1800000000000-a2"));
  // A saved recording is not resumed.
  run(controller.start("en", false, std::nullopt, std::nullopt));
  // The capture is still running here: save ends it by itself and needs no pause before it.
  run(controller.save());
  ASSERT_EQ(controller.current()->phase, RecordingPhase::saved);
  run(controller.resume());
  EXPECT_EQ(controller.problem(), std::nullopt);
  // The one run is that of the start, so the resume did not reach the recorder.
  EXPECT_EQ(recorder.runs.size(), 1u);
}

TEST_F(RecordingCaptureTest, MalformedMergeAnswersAreMergeAndChangeNothing) {
  const std::string digest(64, 'a');
  const Value::Map good{{"seconds", 30.0}, {"sha256", digest}, {"bytes", 10}};
  // Changes one member in a copy of the good answer, so each case is wrong in a single way.
  const auto with = [&](const char* key, Value value) {
    Value::Map answer = good;
    answer[key] = std::move(value);
    return Value(answer);
  };
  // Seconds may be a real but bytes may not, so 10.0 fails where 10 passes. The good answer has no
  // skipped member, which makes it optional, yet it must have the right type when it is there.
  const std::pair<const char*, Value> cases[] = {
      {"a failure", with("failure", "merge")},
      {"seconds 0", with("seconds", 0)},
      {"negative seconds", with("seconds", -2.0)},
      {"seconds not finite", with("seconds", std::numeric_limits<double>::infinity())},
      {"seconds as text", with("seconds", "30")},
      {"bytes 0", with("bytes", 0)},
      {"bytes as a real", with("bytes", 10.0)},
      {"an upper-case digest", with("sha256", std::string(64, 'A'))},
      {"a short digest", with("sha256", std::string(63, 'a'))},
      {"skipped as text", with("skipped", "1")},
      {"no answer", Value()},
  };
  RecordingController& controller = capturing();
  const auto recording = controller.current();
  // One recording serves all the cases, so each failed save must leave it paused with its chunks
  // in place for the next. The first save also has to stop the running capture.
  for (const auto& [what, answer] : cases) {
    SCOPED_TRACE(what);
    recorder.mergeAnswer = answer;
    run(controller.save());
    EXPECT_EQ(controller.problem(), "merge");
    EXPECT_EQ(recording->phase, RecordingPhase::paused);
    EXPECT_EQ(stored(recording->id).at("phase"), Value("paused"));
    EXPECT_FALSE(controller.busy());
  }
  // An answer that is no map at all is a failure of the channel step.
  recorder.mergeAnswer = Value::list({Value(1)});
  run(controller.save());
  EXPECT_EQ(controller.problem(), "storage");
  EXPECT_EQ(recording->phase, RecordingPhase::paused);

  // The scripted answer is spent by a single merge, so this save gets a good one without a reset.
  run(controller.save());
  EXPECT_EQ(controller.problem(), std::nullopt);
  EXPECT_EQ(recording->phase, RecordingPhase::saved);
  EXPECT_TRUE(recording->noteSaved);
  // Eleven cases, the list answer and the final good save make 13 merges: a bad answer is neither
  // cached nor retried within a save.
  EXPECT_EQ(recorder.merges.size(), std::size(cases) + 2);
}

TEST_F(RecordingCaptureTest, ASaveWithoutChunksIsNoAudio) {
  // Has to be set before capturing(), whose run would otherwise leave chunks behind.
  recorder.chunksPerRun = 0;
  RecordingController& controller = capturing();
  run(controller.save());
  EXPECT_EQ(controller.problem(), "no_audio");
  EXPECT_EQ(controller.current()->phase, RecordingPhase::paused);
  // The lack of chunks is found before the recorder is asked to merge.
  EXPECT_TRUE(recorder.merges.empty());
}

TEST_F(RecordingCaptureTest, ChunksJoinInCaptureOrderAndOnlyRegularFilesCount) {
  // Keeps the recorder from adding chunks of its own, so the files written below are the whole
  // input.
  recorder.chunksPerRun = 0;
  RecordingController& controller = capturing();
  run(controller.pause());
  const std::string first = segments() + "/000000";
  for (const char* name : {"chunk-1000.m4a", "chunk-999.m4a", "chunk-001.m4a", "notes.txt"}) {
    writeText(first + "/" + name, name);
  }
  // The folder and the link both bear a chunk's name, so the name alone must not decide. Following
  // the link would join chunk-001 twice.
  fs::create_directories(first + "/chunk-dir.m4a");
  fs::create_symlink(first + "/chunk-001.m4a", first + "/chunk-500.m4a");
  // No run made this folder: chunks are gathered from what lies on disk, at any depth below
  // segments, and not from the list of runs.
  fs::create_directories(segments() + "/000001/deeper");
  writeText(segments() + "/000001/deeper/chunk-000.m4a", "deep");
  run(controller.save());
  ASSERT_EQ(recorder.merges.size(), 1u);
  const std::vector<std::string> expected = {first + "/chunk-001.m4a", first + "/chunk-999.m4a",
                                             first + "/chunk-1000.m4a",
                                             segments() + "/000001/deeper/chunk-000.m4a"};
  EXPECT_EQ(recorder.merges[0], expected);
  EXPECT_EQ(controller.current()->phase, RecordingPhase::saved);
}

TEST_F(RecordingCaptureTest, AnotherAcknowledgedIdLeavesTheNoteUnsavedUntilTheNextSave) {
  RecordingController& controller = capturing();
  const auto recording = controller.current();
  // The note store answers with another recording's id, which must not count as proof that this
  // note was stored.
  notes.otherAcknowledgement = "rec-someone-else";
  run(controller.save());
  EXPECT_EQ(controller.problem(), "storage");
  // The phase and noteSaved are separate steps: the joined audio stands while the note is still
  // owed, and the file records that state for a later save.
  EXPECT_EQ(recording->phase, RecordingPhase::saved);
  EXPECT_FALSE(recording->noteSaved);
  EXPECT_EQ(stored(recording->id).at("phase"), Value("saved"));
  EXPECT_EQ(stored(recording->id).at("noteSaved"), Value(false));

  run(controller.save());
  EXPECT_EQ(controller.problem(), std::nullopt);
  EXPECT_TRUE(recording->noteSaved);
  EXPECT_EQ(stored(recording->id).at("noteSaved"), Value(true));
  // The second save merges again instead of reusing the first output, so a merge has to be
  // repeatable for the same recording.
  EXPECT_EQ(recorder.merges.size(), 2u);
  // A saved recording with its note is final.
  run(controller.save());
  EXPECT_EQ(recorder.merges.size(), 2u);
}

TEST_F(RecordingCaptureTest, TheStoredNoteCarriesTheSeedAndTheJoinedAudio) {
  RecordingController& controller = capturing();
  const auto recording = controller.current();
  run(controller.save());
  ASSERT_EQ(controller.problem(), std::nullopt);
  // The note is stored under the recording's own id, which is how a later save finds it again.
  auto read = run(api->getNote(recording->id));
  ASSERT_TRUE(read.ok()) << read.failure();
  ASSERT_TRUE(read.value->has_value());
  const Value::Map& note = **read.value;
  // The title is the creation time written out: 1800000000 is 08:00:00 on 15 January 2027 in UTC.
  EXPECT_EQ(note.at("title"), Value("2027-01-15 08:00:00"));
  EXPECT_EQ(note.at("origin"), Value("meeting"));
  const Value* meta = &note.at("meta");
  ASSERT_TRUE(meta->isMap());
  EXPECT_EQ(*meta->find("consent"),
            Value::list({Value::map({{"subject", "all_participants"},
                                     {"at", recording->consentAt},
                                     {"notice_version", "local_recording_v1"},
                                     {"method", "in_app"}})}));
  // A device recording names no account; the store writes no empty extra map.
  EXPECT_EQ(meta->find("extra"), nullptr);
  const Value& audio = note.at("audio");
  ASSERT_TRUE(audio.isList());
  ASSERT_EQ(audio.asList().size(), 1u);
  const Value& entry = audio.asList()[0];
  // The key is relative and built from the id, so it does not depend on where the root folder
  // lies.
  EXPECT_EQ(*entry.find("key"), Value("recordings/" + recording->id + "/recording.m4a"));
  // The merge answered 30.0 seconds, which the note holds as whole milliseconds.
  EXPECT_EQ(*entry.find("duration_ms"), Value(30000));
  EXPECT_EQ(*entry.find("codec"), Value("audio/mp4"));
  EXPECT_EQ(entry.find("sha256")->asText().size(), 64u);
  EXPECT_EQ(recording->seconds, 30.0);
  EXPECT_EQ(recording->output, "recording.m4a");
}

TEST_F(RecordingCaptureTest, AnExistingNoteKeepsItsTitleAndHasItsAudioReplaced) {
  RecordingController& controller = capturing();
  const auto recording = controller.current();
  // Starting from the seed gives the note the id that the save will look for; only the title, text
  // and audio are then made different.
  Value::Map existing = recordingNoteSeed(*recording);
  existing["title"] = "Board meeting";
  existing["text"] = "agenda";
  existing["audio"] = Value::list({Value::map({{"idx", 0},
                                               {"key", "recordings/old/recording.m4a"},
                                               {"sha256", std::string(64, 'b')},
                                               {"bytes", 5},
                                               {"t0_ms", 0},
                                               {"duration_ms", 1000},
                                               {"codec", "audio/mp4"}})});
  // Stored while the capture runs, so the save below meets a note that is already there.
  ASSERT_TRUE(run(api->saveLocalNote(existing)).ok());
  run(controller.save());
  ASSERT_EQ(controller.problem(), std::nullopt);
  const auto read = run(api->getNote(recording->id));
  ASSERT_TRUE(read.ok() && read.value->has_value());
  const Value::Map& note = **read.value;
  EXPECT_EQ(note.at("title"), Value("Board meeting"));
  EXPECT_EQ(note.at("text"), Value("agenda"));
  // The first entry now names this recording, so the old audio was replaced and the new one not
  // added behind it.
  EXPECT_EQ(*note.at("audio").asList()[0].find("key"),
            Value("recordings/" + recording->id + "/recording.m4a"));
}

TEST(RecordingNoteSeedTest, ASummaryConsentAddsItsEntryAndTheOwnerItsAccount) {
  LocalRecording recording;
  recording.id = "rec-1-a";
  recording.createdAt = 1772704800;
  recording.consentAt = 1772704800;
  recording.ownerAccount = "user-1";
  recording.processingAccount = "user-1";
  recording.processingConsentAt = 1772704900;
  const Value::Map seed = recordingNoteSeed(recording);
  // 1772704800 is 10:00:00 on 5 March 2026 in UTC.
  EXPECT_EQ(seed.at("title"), Value("2026-03-05 10:00:00"));
  EXPECT_EQ(seed.at("created_at"), Value(1772704800));
  EXPECT_EQ(seed.at("updated_at"), Value(1772704800));
  const Value& meta = seed.at("meta");
  EXPECT_EQ(*meta.find("extra"), Value::map({{"recording_account", "user-1"}}));
  // The size is asserted before the second entry is read. The participants' consent comes first
  // and the account's follows it.
  ASSERT_EQ(meta.find("consent")->asList().size(), 2u);
  // The time is that of processingConsentAt, 100 s after the recording's own consent, so the two
  // entries must not share one value.
  EXPECT_EQ(meta.find("consent")->asList()[1],
            Value::map({{"subject", "user-1"},
                        {"at", 1772704900},
                        {"notice_version", "recording-text-summary-v1"},
                        {"method", "in_app"}}));
}

TEST_F(RecordingCaptureTest, AWriteFailureDuringAHeldResumePausesAtItsEnd) {
  RecordingController& controller = initialized();
  withWriteFailureWhileHeld("startRecording",
                            controller.start("en", false, std::nullopt, std::nullopt), [&] {
                              // While the start waits, the failure must not begin a pause of its
                              // own: the controller stays busy and the phase stays at starting.
                              EXPECT_TRUE(controller.busy());
                              EXPECT_EQ(controller.current()->phase, RecordingPhase::starting);
                            });
  EXPECT_EQ(controller.problem(), "write");
  EXPECT_EQ(controller.current()->phase, RecordingPhase::paused);
  // The run did begin once the answer came, so stopping it counts its 30 s before the pause is
  // written.
  EXPECT_EQ(controller.current()->seconds, 30.0);
  EXPECT_EQ(stored(controller.current()->id).at("phase"), Value("paused"));
  // The failure went with its capture.
  nextCaptureRunsOn();
}

TEST_F(RecordingCaptureTest, AWriteFailureDuringARefusedStartGoesWithIt) {
  RecordingController& controller = initialized();
  // Two failures meet here. The refusal is the one shown, since no capture came about for the
  // write failure to belong to.
  recorder.refusals = {"engine_start"};
  withWriteFailureWhileHeld("startRecording",
                            controller.start("en", false, std::nullopt, std::nullopt));
  EXPECT_EQ(controller.problem(), "engine_start");
  EXPECT_EQ(controller.current()->phase, RecordingPhase::paused);
  nextCaptureRunsOn();
  // Checked after the next capture has started, so it covers both: nothing was stopped for the
  // refused start, nor for the new run.
  EXPECT_TRUE(native.callsOf("stopRecording").empty());
}

TEST_F(RecordingCaptureTest, AWriteFailureWhilePauseWaitsIsShownWhenItEnds) {
  RecordingController& controller = capturing();
  withWriteFailureWhileHeld("stopRecording", controller.pause());
  EXPECT_EQ(controller.problem(), "write");
  EXPECT_EQ(controller.current()->phase, RecordingPhase::paused);
  // A single stop shows that the failure did not lead to a second pause once the one in progress
  // had ended.
  EXPECT_EQ(native.callsOf("stopRecording").size(), 1u);
  nextCaptureRunsOn();
}

TEST_F(RecordingCaptureTest, AWriteFailureWhileCapturingPausesAtOnceAndALateOneIsIgnored) {
  RecordingController& controller = capturing();
  recorder.writeFailed();
  // No operation is waiting, so the controller pauses by itself. Both conditions are needed, as
  // the capture may be over while the pause is still busy.
  ASSERT_TRUE(spinUntil([&] { return !controller.capturing() && !controller.busy(); }));
  settle();
  EXPECT_EQ(controller.problem(), "write");
  run(controller.save());
  EXPECT_EQ(controller.current()->phase, RecordingPhase::saved);
  // A report after its capture ended stops nothing and shows nothing.
  recorder.writeFailed();
  settle();
  EXPECT_EQ(controller.problem(), std::nullopt);
}

TEST_F(RecordingCaptureTest, ElapsedAddsTheRunningClockInWholeMilliseconds) {
  Value::Map members = session("rec-long");
  members["seconds"] = 120.5;
  // The file has to exist before initialized(), whose scan picks it up as the current recording.
  writeSession("rec-long", members);
  RecordingController& controller = initialized();
  EXPECT_EQ(controller.elapsed(), 120.5);
  run(controller.resume());
  ASSERT_TRUE(controller.capturing());
  const int before = changes;
  timers.advanceBy(dispatch::seconds(2.0004));
  // 120.5 plus 2.000: the 0.4 ms left over are dropped, not rounded up.
  EXPECT_DOUBLE_EQ(controller.elapsed(), 122.5);
  // The clock ticks once a second while the capture runs, and stops with it.
  EXPECT_EQ(changes - before, 2);
  run(controller.pause());
  // Taken after the pause, so that the changes the pause itself reports are not counted as ticks.
  const int paused = changes;
  timers.advanceBy(dispatch::seconds(3));
  EXPECT_EQ(changes, paused);
  // 120.5 plus the 30 s the recorder answers for the run. The 2 s the clock had shown are replaced
  // by that answer, not added to it.
  EXPECT_EQ(controller.elapsed(), 150.5);
}

// While the capture runs, the session file's seconds follow the clock every second, so that
// a crash leaves the length recorded so far; the record keeps the finished runs' seconds, and
// a pause writes those plus the run's own.
TEST_F(RecordingCaptureTest, TheSessionFileFollowsTheCaptureEverySecond) {
  Value::Map members = session("rec-long");
  members["seconds"] = 120.5;
  writeSession("rec-long", members);
  RecordingController& controller = initialized();
  run(controller.resume());
  ASSERT_TRUE(controller.capturing());
  EXPECT_EQ(stored("rec-long").at("seconds"), Value(120.5));
  for (int second = 1; second <= 3; ++second) {
    timers.advanceBy(dispatch::seconds(1));
    // Halves are exact in binary, so the sums can be compared without a tolerance.
    EXPECT_EQ(stored("rec-long").at("seconds"), Value(120.5 + second)) << second;
    EXPECT_EQ(stored("rec-long").at("phase"), Value("recording"));
  }
  // If the ticks went into the record as well, the pause would add the run's length to seconds
  // that already held part of it.
  EXPECT_EQ(controller.current()->seconds, 120.5);
  // What the next start reads after a crash now: the recording with the length so far.
  {
    // A second, separate scan reads the live folder while the controller still captures. It turns
    // the stored "recording" phase into paused, as no capture can outlive its process.
    RecordingFiles files;
    const RecordingScan scan = scanRecordings(root, files);
    ASSERT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(scan.items[0]->seconds, 123.5);
    EXPECT_EQ(scan.items[0]->phase, RecordingPhase::paused);
  }
  run(controller.pause());
  // The scripted capture answers 30 s for the run.
  EXPECT_EQ(stored("rec-long").at("seconds"), Value(150.5));
  timers.advanceBy(dispatch::seconds(3));
  // A tick after the pause would put a shorter, clock-based length over the final one.
  EXPECT_EQ(stored("rec-long").at("seconds"), Value(150.5));
}

TEST_F(RecordingCaptureTest, AFailedProgressWriteLeavesTheCaptureRunning) {
  writeSession("rec-kept", session("rec-kept"));
  // The test keeps its own pointer so that it can switch the failure on and off while the
  // controller uses the same object.
  const auto files = std::make_shared<FailingFiles>();
  RecordingController& controller = initialized(files);
  run(controller.resume());
  ASSERT_TRUE(controller.capturing());
  // Set only once the capture runs, because resume writes the session file too and would fail with
  // "storage".
  files->failing = "write";
  timers.advanceBy(dispatch::seconds(2));
  EXPECT_TRUE(controller.capturing());
  EXPECT_EQ(controller.problem(), std::nullopt);
  files->failing.clear();
  timers.advanceBy(dispatch::seconds(1));
  // Two of the three writes failed, yet the file holds 3.0 and not 1.0: each tick writes the full
  // length so far, so one good write makes up for those lost.
  EXPECT_EQ(stored("rec-kept").at("seconds"), Value(3.0));
}

// The run folder number stops at its bound: resume is refused with "storage" and makes no
// folder, where an unbounded number would overflow.
TEST_F(RecordingCaptureTest, NoRunFolderIsMadePastTheLastNumber) {
  Value::Map members = session("rec-full");
  // The largest number is still valid to read, so the recording is listed; only making another run
  // is refused.
  members["nextSegment"] = LocalRecording::maxCounter;
  writeSession("rec-full", members);
  RecordingController& controller = initialized();
  ASSERT_EQ(controller.items().size(), 1u);
  run(controller.resume());
  EXPECT_EQ(controller.problem(), "storage");
  EXPECT_FALSE(controller.capturing());
  // The counter neither moves nor wraps, so a further resume meets the same refusal.
  EXPECT_EQ(controller.current()->nextSegment, LocalRecording::maxCounter);
  EXPECT_FALSE(fs::exists(folderOf("rec-full") + "/segments"));
  EXPECT_TRUE(recorder.runs.empty());
}

TEST_F(RecordingCaptureTest, AFailedFileStepOfResumeIsStorageAndLeavesTheFileAlone) {
  writeSession("rec-kept", session("rec-kept"));
  const auto files = std::make_shared<FailingFiles>();
  RecordingController& controller = initialized(files);
  // Each of these steps comes before the recorder is asked, which is why no run exists after the
  // loop. The old text survives a failed write because the new one goes to a temporary file and
  // replaces the old by a rename.
  for (const char* step : {"folder", "write", "rename"}) {
    SCOPED_TRACE(step);
    files->failing = step;
    // Read anew in each pass, so a change made by one step cannot hide behind the next.
    const std::string before = readText(folderOf("rec-kept") + "/session.json");
    run(controller.resume());
    EXPECT_EQ(controller.problem(), "storage");
    EXPECT_EQ(controller.current()->phase, RecordingPhase::paused);
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(readText(folderOf("rec-kept") + "/session.json"), before);
  }
  EXPECT_TRUE(recorder.runs.empty());
  // The three failures leave nothing behind that would block a normal resume.
  files->failing.clear();
  run(controller.resume());
  EXPECT_TRUE(controller.capturing());
}

TEST_F(RecordingCaptureTest, ATemporaryFileThatIsNoFileIsRemovedNotWrittenThrough) {
  writeSession("rec-kept", session("rec-kept"));
  const std::string outside = folder.filePath("outside.txt").toStdString();
  writeText(outside, "keep me");
  // The link sits where the temporary file goes, so opening that path for writing would overwrite
  // the file outside the recording's folder.
  fs::create_symlink(outside, folderOf("rec-kept") + "/session.json.tmp");
  RecordingController& controller = initialized();
  run(controller.resume());
  EXPECT_TRUE(controller.capturing());
  EXPECT_EQ(readText(outside), "keep me");
  EXPECT_EQ(stored("rec-kept").at("phase"), Value("recording"));
  // exists() follows links and the target is still there, so a false answer shows that the link
  // itself is gone.
  EXPECT_FALSE(fs::exists(folderOf("rec-kept") + "/session.json.tmp"));
}

}  // namespace
}  // namespace quendrile::ui::state::testing
