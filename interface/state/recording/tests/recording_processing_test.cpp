// Local transcription against the scripted transcriber and the real store: a run to the end,
// the checks of every window and store answer, cancellation around the resume, pause and
// retry from the stored cursor, and what a restore shows.
#include <functional>
#include <string>
#include <vector>

#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

// Runs each recording through the fixture's saved(), which starts the transcription, then waits in
// ended() for the run to stop and compares its status and problem with what the store holds. A run
// first reads the stored status, then asks whether the transcriber is ready, resumes the progress,
// and only then fetches windows, storing a checkpoint after each accepted one. Scripts, holds and
// answer edits therefore have to be set before saved() is called. The helpers progress() and ask()
// go straight to the facade, so the edits, holds and request log of `notes` do not touch them.
class RecordingProcessingTest : public RecordingFixture {
 protected:
  using RecordingFixture::RecordingFixture;

  // Start samples of the window requests in the order they were sent, over all runs since the
  // calls were last cleared. Every logged call must carry startSample, since the found member is
  // dereferenced without a check.
  std::vector<std::int64_t> windowStarts() const {
    std::vector<std::int64_t> starts;
    for (const Value& call : native.callsOf("transcribeRecordingWindow")) {
      starts.push_back(call.find("startSample")->asInt());
    }
    return starts;
  }
};

TEST_F(RecordingProcessingTest, ASavedRecordingIsTranscribedWindowByWindowToItsStoredTranscript) {
  const auto recording = saved();
  EXPECT_EQ(ended(recording), "processing_complete");
  const auto stream = controller->streamFor(*recording);
  EXPECT_EQ(stream->problem(), std::nullopt);
  EXPECT_EQ(stream->progress(), 1.0);
  // At 16000 samples a second a window covers at most 32 s, or 512000 samples. The 1200000 samples
  // therefore give two full windows and a last one of 176000 samples, which is 11 s.
  EXPECT_EQ(windowStarts(), (std::vector<std::int64_t>{0, 512000, 1024000}));
  const Value first = native.callsOf("transcribeRecordingWindow").front();
  EXPECT_EQ(first.find("language")->asText(), "en");
  EXPECT_EQ(first.find("path")->asText(), controller->filePath(*recording));
  // The first request names no source version, because no window has answered one yet; find()
  // gives null for an absent member.
  EXPECT_EQ(first.find("sourceVersion"), nullptr);
  // The transcriber lent to the windows is released once at the end.
  EXPECT_EQ(native.callsOf("cancelRecordingTranscription").size(), 1u);
  const Value::Map stored = progress(recording->id);
  EXPECT_EQ(stored.at("done"), Value(true));
  EXPECT_EQ(stored.at("next_sample"), Value(1200000));
  // Each stored window raises the revision by one, so three windows leave 3.
  EXPECT_EQ(stored.at("revision"), Value(3));
  const Value::Map transcript = ask("recording_local_transcript_get", recording->id);
  const Value& segments = *transcript.at("transcript").find("segments");
  ASSERT_EQ(segments.asList().size(), 3u);
  // The scripted text carries the start sample of its window, so the third segment shows that the
  // windows were stored in order.
  EXPECT_EQ(*segments.asList()[2].find("text"), Value("words from 1024000"));
  EXPECT_EQ(stored.at("source_version"), Value("joined-1"));

  // Done already: no readiness check, no resume, no window and no release.
  native.clearCalls();
  // Both logs are emptied before the retry, so the empty lists below speak of the retry alone and
  // not of the first run.
  notes.ops.clear();
  run(controller->retryProcessing(recording));
  EXPECT_EQ(ended(recording), "processing_complete");
  // A retry makes a new run object even when nothing is left to do. `stream` still holds the old
  // one, so the two addresses cannot coincide by reuse.
  EXPECT_NE(controller->streamFor(*recording), stream);
  EXPECT_TRUE(native.callsOf("recordingTranscriptionStatus").empty());
  EXPECT_TRUE(native.callsOf("transcribeRecordingWindow").empty());
  EXPECT_TRUE(native.callsOf("cancelRecordingTranscription").empty());
  EXPECT_EQ(notes.sent("recording_local_status").size(), 1u);
  EXPECT_TRUE(notes.sent("recording_local_resume").empty());
  EXPECT_TRUE(notes.sent("recording_local_checkpoint").empty());
}

// One broken member of the first window; each is refused before anything is stored.
struct BrokenWindow {
  const char* name;
  // Changes an otherwise valid window answer in place, so that each row breaks the one rule it is
  // named after.
  std::function<void(Value::Map&)> edit;
};

// Replaces or adds one member of the window's first segment. List and segment are copied, changed
// and put back, so the window must already hold at least one segment; front() on an empty list is
// undefined.
void setSegment(Value::Map& window, const std::string& key, Value value) {
  Value::List segments = window.at("segments").asList();
  Value::Map segment = segments.front().asMap();
  segment.insert_or_assign(key, std::move(value));
  segments.front() = Value(std::move(segment));
  window["segments"] = Value(std::move(segments));
}

// Appends a segment after those the window already has, which lets a row break the rules that hold
// between two segments.
void addSegment(Value::Map& window, Value::Map segment) {
  Value::List segments = window.at("segments").asList();
  segments.emplace_back(std::move(segment));
  window["segments"] = Value(std::move(segments));
}

TEST_F(RecordingProcessingTest, EveryBrokenWindowRuleEndsTheRunAsProtocolAndStoresNothing) {
  const std::vector<BrokenWindow> rows = {
      {"next more than 32 s after the start",
       [](Value::Map& w) {
         // One sample more than the 512000 allowed. The total is set as well, so that it stays
         // above the cursor and the window's length is the only thing wrong.
         w["nextSample"] = 512001;
         w["totalSamples"] = 1200000;
       }},
      {"next not after the start", [](Value::Map& w) { w["nextSample"] = 0; }},
      {"start as a real", [](Value::Map& w) { w["startSample"] = 0.0; }},
      {"start elsewhere", [](Value::Map& w) { w["startSample"] = 16; }},
      {"total below next", [](Value::Map& w) { w["totalSamples"] = 100000; }},
      {"schema 1.0", [](Value::Map& w) { w["schema"] = 1.0; }},
      {"schema 2", [](Value::Map& w) { w["schema"] = 2; }},
      {"sample rate as a real", [](Value::Map& w) { w["sampleRate"] = 16000.0; }},
      {"sample rate 48000", [](Value::Map& w) { w["sampleRate"] = 48000; }},
      {"another recording", [](Value::Map& w) { w["recordingId"] = "rec-other"; }},
      {"another digest", [](Value::Map& w) { w["audioSha256"] = std::string(64, 'b'); }},
      {"source with a slash", [](Value::Map& w) { w["sourceVersion"] = "a/b"; }},
      {"model with a backslash", [](Value::Map& w) { w["modelVersion"] = "a\\b"; }},
      {"algorithm empty", [](Value::Map& w) { w["algorithmVersion"] = ""; }},
      {"algorithm with a space", [](Value::Map& w) { w["algorithmVersion"] = "a b"; }},
      {"model of 257 characters", [](Value::Map& w) { w["modelVersion"] = std::string(257, 'm'); }},
      {"model missing", [](Value::Map& w) { w.erase("modelVersion"); }},
      {"done while samples remain", [](Value::Map& w) { w["done"] = true; }},
      {"done as a text", [](Value::Map& w) { w["done"] = "false"; }},
      {"end boundary while not done", [](Value::Map& w) { w["boundary"] = "end"; }},
      {"unknown boundary", [](Value::Map& w) { w["boundary"] = "pause"; }},
      {"diarized", [](Value::Map& w) { w["diarization"] = true; }},
      {"unknown language", [](Value::Map& w) { w["language"] = "de"; }},
      {"segments not a list", [](Value::Map& w) { w["segments"] = Value::Map{}; }},
      {"101 segments",
       [](Value::Map& w) {
         Value::List many;
         for (int index = 0; index < 101; ++index) {
           // Ids are distinct and each segment starts where the one before it ends, for example 0
           // to 1 ms and then 1 to 2 ms, so the number of segments is all that can be refused.
           many.push_back(Value::map({{"id", "s" + std::to_string(index)},
                                      {"startMs", index},
                                      {"endMs", index + 1},
                                      {"text", "word"}}));
         }
         w["segments"] = Value(std::move(many));
       }},
      {"white-space text", [](Value::Map& w) { setSegment(w, "text", " \t\n "); }},
      {"text of 4,097 bytes", [](Value::Map& w) { setSegment(w, "text", std::string(4097, 'x')); }},
      {"text of 4,097 bytes in 1,367 characters",
       [](Value::Map& w) {
         std::string text;
         // 1365 characters of three bytes make 4095 bytes, and the two letters added below make
         // 4097. With only 1367 characters the text is refused all the same, so the limit counts
         // bytes.
         for (int index = 0; index < 1365; ++index) text += "\uAC00";  // three bytes each
         setSegment(w, "text", text + "xx");
       }},
      {"an unknown window member", [](Value::Map& w) { w["confidence"] = 0.5; }},
      {"an unknown segment member", [](Value::Map& w) { setSegment(w, "confidence", 0.5); }},
      {"speaker as a text", [](Value::Map& w) { setSegment(w, "speaker", "spk-1"); }},
      {"channel as a text", [](Value::Map& w) { setSegment(w, "channel", "mic"); }},
      {"id with a space", [](Value::Map& w) { setSegment(w, "id", "a b"); }},
      {"id of 129 characters", [](Value::Map& w) { setSegment(w, "id", std::string(129, 'i')); }},
      {"end before start",
       [](Value::Map& w) {
         // Both ends are set, which keeps them well inside the window and leaves only their order
         // wrong.
         setSegment(w, "startMs", 100);
         setSegment(w, "endMs", 99);
       }},
      {"end past the window", [](Value::Map& w) { setSegment(w, "endMs", 32001); }},
      {"end as a real", [](Value::Map& w) { setSegment(w, "endMs", 100.0); }},
      {"repeated id",
       [](Value::Map& w) {
         // A start of 32000 cannot lie before the first segment's end, since no end may pass 32000
         // in this window. That leaves the id as the broken rule.
         addSegment(
             w,
             {{"id", Value("s0")}, {"startMs", 32000}, {"endMs", 32000}, {"text", Value("again")}});
       }},
      {"second segment before the first's end",
       [](Value::Map& w) {
         // One millisecond earlier than in the row above and with an id of its own, so here it is
         // the overlap that is refused.
         addSegment(
             w,
             {{"id", Value("s1")}, {"startMs", 31999}, {"endMs", 32000}, {"text", Value("late")}});
       }},
  };
  // Each row on a new recording whose progress was never written.
  for (const BrokenWindow& row : rows) {
    SCOPED_TRACE(row.name);
    // The edit has to be in place before saved(), because the save already starts the
    // transcription.
    recorder.editWindow = row.edit;
    const auto fresh = saved();
    EXPECT_EQ(ended(fresh), "processing_interrupted");
    EXPECT_EQ(problemOf(fresh), "processing_protocol");
    const Value::Map stored = progress(fresh->id);
    // Revision and cursor both still at 0 show that the window was refused before any checkpoint
    // reached the store.
    EXPECT_EQ(stored.at("revision"), Value(0));
    EXPECT_EQ(stored.at("next_sample"), Value(0));
  }
}

TEST_F(RecordingProcessingTest, WindowsAtTheirLimitsAreStored) {
  // 512000 samples fit into a single window that ends at 32000 ms, so the edit below is applied to
  // one window only and its end time is exactly the limit.
  recorder.totalSamples = 512000;
  recorder.editWindow = [](Value::Map& w) {
    setSegment(w, "text", std::string(4096, 'x'));
    // A null speaker is accepted, whereas a speaker given as text is refused in the test above.
    setSegment(w, "speaker", Value());
    setSegment(w, "endMs", 32000);
    setSegment(w, "id", std::string(128, 'i'));
    // 256 characters is one below the refused length, and the tilde is the highest printable ASCII
    // character.
    w["modelVersion"] = std::string(256, '~');
  };
  const auto recording = saved();
  EXPECT_EQ(ended(recording), "processing_complete") << problemOf(recording).value_or("");
}

// Store answers that break the rules of a checkpoint.
TEST_F(RecordingProcessingTest, CheckpointAnswersAreCheckedAndAppliedFalseIsAccepted) {
  // The edit runs after the store has answered, so the checkpoint really is stored and only the
  // flag reads false. The run must go on from the returned status instead of failing on the flag.
  notes.editAnswer = [](const std::string& op, Value::Map& answer) {
    if (op == "recording_local_checkpoint") answer["applied"] = false;
  };
  const auto recording = saved();
  EXPECT_EQ(ended(recording), "processing_complete");

  const std::vector<std::pair<const char*, std::function<void(Value::Map&)>>> broken = {
      {"applied missing", [](Value::Map& a) { a.erase("applied"); }},
      {"applied as a text", [](Value::Map& a) { a["applied"] = "true"; }},
      {"status missing", [](Value::Map& a) { a.erase("status"); }},
      {"revision unchanged",
       [](Value::Map& a) {
         // A new recording starts at revision 0, so an answer that still says 0 after the first
         // checkpoint has not moved. The status is copied, changed and set again to leave its
         // other members valid.
         Value::Map status = a.at("status").asMap();
         status["revision"] = 0;
         a["status"] = Value(std::move(status));
       }},
      {"revision as a real",
       [](Value::Map& a) {
         Value::Map status = a.at("status").asMap();
         // The number is the expected one after the first checkpoint, but a real is refused where
         // an integer is required.
         status["revision"] = 1.0;
         a["status"] = Value(std::move(status));
       }},
      {"cursor elsewhere",
       [](Value::Map& a) {
         Value::Map status = a.at("status").asMap();
         // The first window ends at sample 512000, so a cursor of 1000 does not match what was
         // just sent.
         status["next_sample"] = 1000;
         a["status"] = Value(std::move(status));
       }},
      {"another model",
       [](Value::Map& a) {
         Value::Map status = a.at("status").asMap();
         status["model_version"] = "speech-2";
         a["status"] = Value(std::move(status));
       }},
  };
  for (const auto& [name, edit] : broken) {
    SCOPED_TRACE(name);
    // Only checkpoint answers are edited; the status and resume answers stay whole, so the run
    // gets as far as its first checkpoint. The store has accepted that checkpoint by then, which
    // is why the stored progress is not compared here.
    notes.editAnswer = [&edit](const std::string& op, Value::Map& answer) {
      if (op == "recording_local_checkpoint") edit(answer);
    };
    const auto fresh = saved();
    EXPECT_EQ(ended(fresh), "processing_interrupted");
    EXPECT_EQ(problemOf(fresh), "processing_protocol");
  }
}

TEST_F(RecordingProcessingTest, CancelWhileTheResumeIsHeldSendsTheAnsweredGeneration) {
  // Set before the save, so that the run's first resume is caught on its way to the store.
  notes.holding = {"recording_local_resume"};
  const auto recording = saved();
  ASSERT_TRUE(spinUntil([&] { return notes.held.size() == 1; }));
  const auto stream = controller->streamFor(*recording);
  // Started without waiting for its end, because the cancel needs the generation that the held
  // resume has yet to answer. Waiting for it here would block the release further down.
  auto cancelling = start(stream->cancel());
  settle();
  EXPECT_FALSE(cancelling->settled);
  EXPECT_EQ(stream->status(), "processing_stopped");
  // Cancel requests are not held, so one sent too early would already be in the log.
  EXPECT_TRUE(notes.sent("recording_local_cancel").empty());
  notes.releaseHeld();
  ASSERT_TRUE(spinUntil([&] { return cancelling->settled && !stream->running(); }));
  settle();
  EXPECT_EQ(notes.sent("recording_local_cancel").size(), 1u);
  // The store took the cancel: it names the generation the resume answered.
  const Value::Map stored = progress(recording->id);
  EXPECT_EQ(stored.at("cancelled"), Value(true));
  // One resume followed by its cancel leaves generation 2, the same number that two resumes leave
  // in the pause test.
  EXPECT_EQ(stored.at("generation"), Value(2));
  EXPECT_EQ(stream->status(), "processing_stopped");
  EXPECT_EQ(stream->problem(), std::nullopt);
  // The stop is noticed between the resume's answer and the first window, so the transcriber is
  // not asked for any.
  EXPECT_TRUE(native.callsOf("transcribeRecordingWindow").empty());

  // A retry resumes the cancelled progress from its cursor.
  run(controller->retryProcessing(recording));
  EXPECT_EQ(ended(recording), "processing_complete");
}

TEST_F(RecordingProcessingTest, CancelBeforeAnyResumeSendsNothing) {
  // Holds the run at its very first store request, before it has a generation of its own.
  notes.holding = {"recording_local_status"};
  const auto recording = saved();
  ASSERT_TRUE(spinUntil([&] { return notes.held.size() == 1; }));
  // This cancel can be run to its end while the status is still held: no resume is under way, so
  // there is no answer to wait for.
  run(controller->streamFor(*recording)->cancel());
  notes.releaseHeld();
  EXPECT_EQ(ended(recording), "processing_stopped");
  // A held request is logged only once it is released, so this single entry is the status read
  // itself. Neither a resume nor a cancel followed it.
  EXPECT_EQ(notes.ops, std::vector<std::string>{"recording_local_status"});
  EXPECT_TRUE(native.callsOf("recordingTranscriptionStatus").empty());
  // A completed run is not cancelled.
  run(controller->retryProcessing(recording));
  ASSERT_EQ(ended(recording), "processing_complete");
  // Emptied after the run has ended, so that any request logged below could only come from the
  // cancel.
  notes.ops.clear();
  run(controller->streamFor(*recording)->cancel());
  EXPECT_EQ(controller->streamFor(*recording)->status(), "processing_complete");
  EXPECT_TRUE(notes.ops.empty());
}

TEST_F(RecordingProcessingTest, APausedRunKeepsItsProgressAndRetryGoesOnFromTheStoredCursor) {
  native.hold("transcribeRecordingWindow");
  const auto recording = saved();
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  const auto paused = controller->streamFor(*recording);
  // The pause comes while the first window is still being transcribed. The window is not thrown
  // away: its answer is checked and stored, and the run stops before asking for the next one.
  paused->pause();
  native.answerHeld();
  EXPECT_EQ(ended(recording), "processing_paused");
  // One window of 512000 samples out of 1200000, or about 0.427.
  EXPECT_NEAR(paused->progress(), 512000.0 / 1200000.0, 1e-9);
  EXPECT_EQ(progress(recording->id).at("next_sample"), Value(512000));

  run(controller->retryProcessing(recording));
  EXPECT_EQ(ended(recording), "processing_complete");
  EXPECT_NE(controller->streamFor(*recording), paused);
  // The list covers both runs: 0 belongs to the paused one, and the retry asked only for 512000
  // and 1024000. A second 0 would mean that stored work was done again.
  EXPECT_EQ(windowStarts(), (std::vector<std::int64_t>{0, 512000, 1024000}));
  EXPECT_EQ(progress(recording->id).at("generation"), Value(2));
}

TEST_F(RecordingProcessingTest, NativeFailuresLeaveTheRunInterruptedUntilARetry) {
  recorder.transcriptionReady = false;
  const auto unready = saved();
  EXPECT_EQ(ended(unready), "processing_interrupted");
  EXPECT_EQ(problemOf(unready), "processing_local_unavailable");
  // The readiness check comes before the resume, so an unready transcriber leaves the stored
  // progress untouched.
  EXPECT_TRUE(notes.sent("recording_local_resume").empty());

  // Another recording's window is being transcribed: the native side answers busy.
  recorder.transcriptionReady = true;
  // The single refusal is used up by the first window, which is why the retry below passes without
  // the list being cleared.
  recorder.windowRefusals = {"recording_busy"};
  const auto busy = saved();
  EXPECT_EQ(ended(busy), "processing_interrupted");
  EXPECT_EQ(problemOf(busy), "processing_local_unavailable");
  EXPECT_EQ(progress(busy->id).at("next_sample"), Value(0));
  run(controller->retryProcessing(busy));
  EXPECT_EQ(ended(busy), "processing_complete");

  // The stored generation moved under the run: another run resumed it.
  notes.editAnswer = [](const std::string& op, Value::Map& answer) {
    // Only status answers that show generation 1 are changed to 7. The store keeps its own number,
    // and the run sees a generation that differs from the one its resume gave it.
    if (op != "recording_local_status") return;
    Value::Map status = answer.at("status").asMap();
    if (status.at("generation") == Value(1)) status["generation"] = 7;
    answer["status"] = Value(std::move(status));
  };
  // Counted beforehand, since the earlier runs have already logged windows. An unchanged count
  // shows that the generation is compared before the first window is requested.
  const std::size_t windows = native.callsOf("transcribeRecordingWindow").size();
  const auto moved = saved();
  EXPECT_EQ(ended(moved), "processing_interrupted");
  EXPECT_EQ(problemOf(moved), "processing_conflict");
  EXPECT_EQ(native.callsOf("transcribeRecordingWindow").size(), windows);
}

class RecordingProcessingRefusalTest : public RecordingProcessingTest {
 protected:
  // Passing true opens the facade on the fake core library, where a script can refuse single store
  // requests.
  RecordingProcessingRefusalTest() : RecordingProcessingTest(true) {}
};

TEST_F(RecordingProcessingRefusalTest, AStoreRefusalOfAWindowIsAConflict) {
  native::testing::freshFakeCore().setScript(
      [](const native::testing::FakeCall& call) -> std::optional<native::testing::FakeReply> {
        // The operation is recognised by its quoted name in the request text. Returning no reply
        // lets a request through to the real store, so only checkpoints are refused.
        if (call.request.find("\"recording_local_checkpoint\"") == std::string::npos) {
          return std::nullopt;
        }
        return native::testing::FakeReply{std::nullopt, "local database error: rejected"};
      });
  const auto recording = saved();
  EXPECT_EQ(ended(recording), "processing_interrupted");
  EXPECT_EQ(problemOf(recording), "processing_conflict");
  // The run stops at the refused checkpoint and does not go on to the window at 512000.
  EXPECT_EQ(windowStarts(), std::vector<std::int64_t>{0});
  native::testing::freshFakeCore();
  // Read after the script is gone: revision 0 shows that the refused checkpoint left nothing
  // behind.
  EXPECT_EQ(progress(recording->id).at("revision"), Value(0));
}

TEST_F(RecordingProcessingTest, RetryNeedsASavedRecordingWithItsNote) {
  // Uses the start and save steps singly instead of saved(), because the retry has to be tried in
  // the middle of the capture and the save is meant to go wrong.
  RecordingController& made = initialized();
  run(made.start("en", false, std::nullopt, std::nullopt));
  const auto capturing = made.current();
  run(made.retryProcessing(capturing));
  EXPECT_EQ(made.problem(), "processing_waiting");
  // Applies to the next save only. The note is stored, but it is acknowledged under an id that is
  // not the recording's, so noteSaved stays false.
  notes.otherAcknowledgement = "rec-other";
  run(made.save());
  EXPECT_FALSE(capturing->noteSaved);
  run(made.retryProcessing(capturing));
  EXPECT_EQ(made.problem(), "processing_model_required");
  // No run exists at all: the save without its acknowledged note started none, and both retries
  // were turned down before making one.
  EXPECT_EQ(made.streamFor(*capturing), nullptr);
}

TEST_F(RecordingProcessingTest, TheNoteActionsLearnWhichListedRecordingsAreProcessedHere) {
  const auto recording = saved();
  EXPECT_EQ(controller->processedLocally(recording->id), true);
  // Changed on the recording object that the controller shares, so the answer changes at once
  // without a new save.
  recording->processingSource = "legacyCloud";
  EXPECT_EQ(controller->processedLocally(recording->id), false);
  // An id that is not listed gives no answer, which callers must keep apart from false.
  EXPECT_EQ(controller->processedLocally("rec-unknown"), std::nullopt);
  // A retry makes the recording's processing local again.
  run(controller->retryProcessing(recording));
  EXPECT_EQ(controller->processedLocally(recording->id), true);
  // The retry also writes the source to the session file, so it outlasts the controller.
  EXPECT_EQ(stored(recording->id).at("processingSource"), Value("local"));
}

TEST_F(RecordingProcessingTest, TheStartUpRestoreShowsEachStoredProgressWithoutTranscribing) {
  const auto complete = saved();
  ASSERT_EQ(ended(complete), "processing_complete");
  native.hold("transcribeRecordingWindow");
  const auto paused = saved();
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  controller->streamFor(*paused)->pause();
  native.answerHeld();
  ASSERT_EQ(ended(paused), "processing_paused");
  // The earlier hold ended with its answer, so it is set again to catch the third recording in its
  // first window.
  native.hold("transcribeRecordingWindow");
  const auto cancelled = saved();
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  // The resume has already been answered here, so the cancel can finish while the window is still
  // held. The window's late answer then finds the run stopped.
  run(controller->streamFor(*cancelled)->cancel());
  native.answerHeld();
  ASSERT_EQ(ended(cancelled), "processing_stopped");
  EXPECT_EQ(progress(cancelled->id).at("cancelled"), Value(true));

  // A second controller over the same folder and store, as after a restart; the first stays,
  // since its disposal would cancel the paused run's stored progress.
  const std::unique_ptr<RecordingController> first = std::move(controller);
  native.clearCalls();
  notes.ops.clear();
  RecordingController& again = initialized();
  // Looks a recording up by id, since the second controller lists recording objects of its own.
  // Gives null when the id is not listed or has no run, which the assertion below rules out before
  // anything is dereferenced.
  const auto restored = [&](const std::string& id) {
    for (const auto& item : again.items()) {
      if (item->id == id) return again.streamFor(*item);
    }
    return std::shared_ptr<LocalRecordingProcessing>();
  };
  ASSERT_TRUE(restored(complete->id) && restored(paused->id) && restored(cancelled->id));
  EXPECT_EQ(restored(complete->id)->status(), "processing_complete");
  EXPECT_EQ(restored(complete->id)->progress(), 1.0);
  // A paused run comes back as interrupted and without a problem, but its progress is still taken
  // from the stored cursor.
  EXPECT_EQ(restored(paused->id)->status(), "processing_interrupted");
  EXPECT_EQ(restored(paused->id)->problem(), std::nullopt);
  EXPECT_NEAR(restored(paused->id)->progress(), 512000.0 / 1200000.0, 1e-9);
  EXPECT_EQ(restored(cancelled->id)->status(), "processing_stopped");
  EXPECT_FALSE(restored(cancelled->id)->running());
  // The logs were emptied before the second controller was made, so these two checks show that the
  // restore only reads.
  EXPECT_TRUE(native.callsOf("transcribeRecordingWindow").empty());
  EXPECT_TRUE(notes.sent("recording_local_resume").empty());
  // Disposed by hand after the last check, then settled so that its closing requests are done
  // before the object is destroyed at the end of the test.
  first->dispose();
  settle();
}

}  // namespace
}  // namespace quendrile::ui::state::testing
