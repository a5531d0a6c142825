// Speaker identification: the snapshot reader and the result check as tables, then the
// controller against the scripted diarizer and the real store: identification to the store's
// speaker state, its limits and refusals, the channel's failure codes, and answers that come
// after a cancel or an account switch.
#include <functional>
#include <string>
#include <vector>

#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

// These builders nest: assignment() makes one entry, diarized() puts entries beside a speaker
// count, and transcript() wraps that as a finished transcript. The tests feed the result to
// SpeakerSnapshot::fromTranscript, or place it in a store answer for the controller to read. The
// speaker is a Value, so that Value() can stand for no speaker.
Value assignment(const char* kind, Value speaker) {
  return Value::map({{"segment_id", "s0"}, {"kind", kind}, {"speaker", std::move(speaker)}});
}

// A null diarization means that the transcript is finished but its speakers are not identified
// yet, which reads as "ready".
Value transcript(Value diarization) {
  return Value::map({{"done", true},
                     {"revision", 4},
                     {"summary_stale", true},
                     {"diarization", std::move(diarization)}});
}

// The count is given separately from the assignments, so a test can make them disagree: a count
// above the labels in use is accepted, a label above the count is not.
Value diarized(std::int64_t count, Value::List assignments) {
  return Value::map({{"speaker_count", count}, {"assignments", Value(std::move(assignments))}});
}

TEST(SpeakerSnapshot, ReadsWaitingReadyAndIdentifiedStates) {
  EXPECT_EQ(SpeakerSnapshot::fromTranscript(nullptr).status, "waiting");
  EXPECT_EQ(SpeakerSnapshot::fromTranscript(nullptr, false).status, "unavailable");
  // The revision is present but must not be taken over while the transcript is unfinished; the
  // snapshot's revision stays empty.
  const Value notDone = Value::map({{"done", false}, {"revision", 2}});
  EXPECT_EQ(SpeakerSnapshot::fromTranscript(&notDone).status, "waiting");
  EXPECT_EQ(SpeakerSnapshot::fromTranscript(&notDone).revision, std::nullopt);

  const Value ready = transcript(Value());
  const SpeakerSnapshot readySnapshot = SpeakerSnapshot::fromTranscript(&ready);
  EXPECT_EQ(readySnapshot.status, "ready");
  EXPECT_TRUE(readySnapshot.summaryStale);
  EXPECT_EQ(readySnapshot.revision, 4);
  EXPECT_FALSE(readySnapshot.identified);
  EXPECT_EQ(SpeakerSnapshot::fromTranscript(&ready, false).status, "unavailable");
  // A real number is no revision even when it is whole: 4.0 gives an empty revision. It does not
  // make the read fail, unlike a real speaker_count in the table below.
  const Value realRevision =
      Value::map({{"done", true}, {"revision", 4.0}, {"diarization", Value()}});
  EXPECT_EQ(SpeakerSnapshot::fromTranscript(&realRevision).revision, std::nullopt);

  // Three speakers listed although only two occur.
  const Value three =
      transcript(diarized(3, {assignment("speaker", "spk-1"), assignment("speaker", "spk-2"),
                              assignment("unknown", Value()), assignment("mixed", Value()),
                              assignment("mixed", Value())}));
  // Labels follow the count and not the assignments: a count of 3 gives spk-1 to spk-3 though
  // spk-3 has no segment. The remaining three entries are tallied by kind, one unknown and two
  // mixed.
  const SpeakerSnapshot identified = SpeakerSnapshot::fromTranscript(&three);
  EXPECT_EQ(identified.status, "complete");
  EXPECT_TRUE(identified.identified);
  EXPECT_EQ(identified.labels, (std::vector<std::string>{"spk-1", "spk-2", "spk-3"}));
  EXPECT_EQ(identified.speakerCount, 3);
  EXPECT_EQ(identified.unknownCount, 1);
  EXPECT_EQ(identified.mixedCount, 2);
  // withStatus changes the status and problem but carries the labels along, so a cancelled attempt
  // does not lose speakers that were already identified.
  EXPECT_EQ(identified.withStatus("failed", "cancelled").labels, identified.labels);
  EXPECT_EQ(identified.withStatus("failed", "cancelled").problem, "cancelled");
}

TEST(SpeakerSnapshot, MalformedDiarizationsAreProtocolFailures) {
  // Each row is a finished transcript, so reading goes on to the diarization and must fail there.
  // A label needs a number from 1 up to the count without a leading zero, and the count itself may
  // be at most 32: spk-3 fails with a count of 2, spk-33 with 32.
  const std::vector<std::pair<const char*, Value>> rows = {
      {"count 2 with spk-3", transcript(diarized(2, {assignment("speaker", "spk-3")}))},
      {"speaker 33", transcript(diarized(32, {assignment("speaker", "spk-33")}))},
      {"leading zero", transcript(diarized(2, {assignment("speaker", "spk-01")}))},
      {"speaker kind without a speaker", transcript(diarized(2, {assignment("speaker", Value())}))},
      {"unknown with a speaker", transcript(diarized(2, {assignment("unknown", "spk-1")}))},
      {"other kind", transcript(diarized(2, {assignment("other", Value())}))},
      {"kind as a number",
       transcript(diarized(2, {Value::map({{"kind", 1}, {"speaker", Value()}})}))},
      {"assignment not an object", transcript(diarized(2, {Value("spk-1")}))},
      {"count 33", transcript(diarized(33, {}))},
      {"negative count", transcript(diarized(-1, {}))},
      {"count as a real",
       transcript(Value::map({{"speaker_count", 2.0}, {"assignments", Value::List{}}}))},
      {"assignments missing", transcript(Value::map({{"speaker_count", 1}}))},
      {"diarization as a text", transcript(Value("spk-1"))},
  };
  for (const auto& [name, value] : rows) {
    SCOPED_TRACE(name);
    // EXPECT_THROW would check only the type; catching the failure by hand lets the test check its
    // code too. Reaching ADD_FAILURE means that the malformed value was accepted.
    try {
      SpeakerSnapshot::fromTranscript(&value);
      ADD_FAILURE() << "read";
    } catch (const SpeakerFailure& failure) {
      EXPECT_EQ(failure.code(), "protocol");
    }
  }
}

// 64 characters, the length of a SHA-256 digest in hexadecimal.
const std::string kDigest(64, 'a');

// A complete, valid result for the values that check() expects, so a test changes only what it is
// about. The default of 48,000 samples is exactly 3,000 ms, at 16 samples per millisecond.
Value::Map result(Value::List turns, std::int64_t total = 48000) {
  return Value::Map{{"schema", Value(1)},
                    {"recordingId", Value("rec-1")},
                    {"audioSha256", Value(kDigest)},
                    {"sourceVersion", Value("joined-1")},
                    {"algorithmVersion", Value("turns-1")},
                    {"modelVersion", Value("voices-1")},
                    {"totalSamples", Value(total)},
                    {"turns", Value(std::move(turns))}};
}

Value turn(std::int64_t start, std::int64_t end, const char* speaker) {
  return Value::map({{"startMs", start}, {"endMs", end}, {"speaker", speaker}});
}

TEST(DiarizationResult, EveryRuleIsCheckedAgainstTheStoredProgress) {
  // Digest, recording and source stay fixed as the expected side; only the total varies. A row
  // therefore fails because of what the given result says and not because the expectation moved.
  const auto check = [](const Value::Map& given, std::int64_t total = 48000) {
    return checkedDiarizationResult(given, kDigest, "rec-1", "joined-1", total);
  };
  // Overlapping turns, an end at the rounded-up length (48,001 samples: 3,001 ms).
  const Value::Map fine = result({turn(0, 2000, "spk-1"), turn(1000, 3001, "spk-32")}, 48001);
  // The checked result comes back equal to the input. 48,001 samples are 3,000.06 ms, rounded up
  // to 3,001, so the second turn's end is just allowed; with 48,000 samples the same end is
  // refused in the rows below.
  EXPECT_EQ(check(fine, 48001), fine);

  std::vector<std::pair<const char*, Value::Map>> rows = {
      {"unsorted turns", result({turn(1000, 2000, "spk-1"), turn(0, 500, "spk-2")})},
      {"end past the length", result({turn(0, 3001, "spk-1")})},
      {"speaker 33", result({turn(0, 100, "spk-33")})},
      {"empty turn", result({turn(100, 100, "spk-1")})},
      {"negative start", result({turn(-1, 100, "spk-1")})},
      {"start as a real",
       result({Value::map({{"startMs", 0.0}, {"endMs", 100}, {"speaker", "spk-1"}})})},
      {"8,193 turns", result(Value::List(8193, turn(0, 1, "spk-1")))},
      {"an unknown turn member",
       result({Value::map({{"startMs", 0}, {"endMs", 100}, {"speaker", "spk-1"}, {"score", 1}})})},
  };
  // Replaces a member of a valid result, or adds one if the key is new, as "speakers" does;
  // members that are not known are refused and not ignored.
  const auto changed = [](const char* key, Value value) {
    Value::Map given = result({turn(0, 100, "spk-1")});
    given[key] = std::move(value);
    return given;
  };
  rows.push_back({"schema 1.0", changed("schema", 1.0)});
  rows.push_back({"another recording", changed("recordingId", "rec-2")});
  rows.push_back({"another digest", changed("audioSha256", std::string(64, 'b'))});
  rows.push_back({"another source", changed("sourceVersion", "joined-2")});
  rows.push_back({"algorithm with a slash", changed("algorithmVersion", "a/b")});
  rows.push_back({"model of 161 characters", changed("modelVersion", std::string(161, 'm'))});
  rows.push_back({"another total", changed("totalSamples", 48001)});
  rows.push_back({"total as a real", changed("totalSamples", 48000.0)});
  rows.push_back({"an unknown member", changed("speakers", 2)});
  // Removing a member cannot be done through changed(), which only assigns, so this row is built
  // by a lambda that is called on the spot.
  rows.push_back({"turns missing", [] {
                    Value::Map given = result({});
                    given.erase("turns");
                    return given;
                  }()});
  for (const auto& [name, given] : rows) {
    SCOPED_TRACE(name);
    EXPECT_THROW(check(given), SpeakerFailure);
  }
  // The expected total itself is limited to 45 minutes.
  EXPECT_NO_THROW(check(result({turn(0, 1, "spk-1")}, 43200000), 43200000));
  // The given and expected totals agree here, so only the limit can refuse it: 45 minutes are
  // 2,700 seconds of 16,000 samples, or 43,200,000, and this is one sample more.
  EXPECT_THROW(check(result({turn(0, 1, "spk-1")}, 43200001), 43200001), SpeakerFailure);
}

class RecordingSpeakersTest : public RecordingFixture {
 protected:
  // A saved recording whose transcription has ended.
  RecordingController::Recording transcribed() {
    // The order matters: the recording has to be saved before its processing can end, and the
    // identification tests rely on a completed transcription.
    const auto recording = saved();
    EXPECT_EQ(ended(recording), "processing_complete");
    return recording;
  }

  // Returns a copy, so a snapshot kept in a variable does not change when the controller moves on.
  SpeakerSnapshot snapshotOf(const RecordingController::Recording& recording) const {
    return controller->speakersFor(*recording);
  }
};

TEST_F(RecordingSpeakersTest, IdentificationStoresTheTurnsAndAStoredOneIsReadWithoutADiarization) {
  const auto recording = transcribed();
  EXPECT_TRUE(controller->diarizationReady());
  // The completed transcription re-read the stored speaker state.
  EXPECT_TRUE(spinUntil([&] { return snapshotOf(recording).status == "ready"; }));
  // Waiting for "ready" first ensures that the re-read after the transcription is done; were it
  // still under way, it could overlap with the identification.
  run(controller->identifySpeakers(recording));
  const SpeakerSnapshot identified = snapshotOf(recording);
  EXPECT_EQ(identified.status, "complete") << identified.problem.value_or("");
  EXPECT_EQ(identified.labels, (std::vector<std::string>{"spk-1", "spk-2"}));
  EXPECT_TRUE(controller->identifying().empty());
  const Value diarize = native.callsOf("diarizeRecording").at(0);
  EXPECT_EQ(*diarize.find("sourceVersion"), Value("joined-1"));
  EXPECT_EQ(*diarize.find("path"), Value(controller->filePath(*recording)));
  // The store assigns the speakers itself.
  const Value::Map status = ask("recording_local_speaker_status", recording->id);
  const Value& stored = status.at("speaker_status");
  EXPECT_EQ(*stored.find("diarization")->find("speaker_count"), Value(2));
  EXPECT_EQ(SpeakerSnapshot::fromTranscript(&stored).labels, identified.labels);

  // Identified already: read back, nothing diarized or stored again.
  notes.ops.clear();
  run(controller->identifySpeakers(recording));
  EXPECT_EQ(snapshotOf(recording).status, "complete");
  EXPECT_EQ(native.callsOf("diarizeRecording").size(), 1u);
  EXPECT_TRUE(notes.sent("recording_local_diarization_apply").empty());
}

TEST_F(RecordingSpeakersTest, TheLimitsAndStatesRefuseBeforeAnyRequest) {
  // 2,700 seconds are 45 minutes, the longest length accepted; the next recording is half a second
  // longer and is refused.
  recorder.runSeconds = 2700.0;
  const auto longest = transcribed();
  EXPECT_EQ(longest->seconds, 2700.0);
  run(controller->identifySpeakers(longest));
  EXPECT_EQ(snapshotOf(longest).status, "complete");

  recorder.runSeconds = 2700.5;
  const auto tooLong = transcribed();
  // Drops the requests made while recording and transcribing, so an empty list proves that the
  // length is checked before the store is asked anything.
  notes.ops.clear();
  run(controller->identifySpeakers(tooLong));
  EXPECT_EQ(snapshotOf(tooLong).status, "failed");
  EXPECT_EQ(snapshotOf(tooLong).problem, "too_long");
  EXPECT_TRUE(notes.ops.empty());

  // A stored progress of more than 45 minutes of samples.
  recorder.runSeconds = 30;
  const auto manySamples = transcribed();
  // Changes the store's answer on its way to the controller, not the stored row. The 30 second
  // recording passes the check on its seconds, so only the sample count in the progress, one above
  // 43,200,000, can refuse it.
  notes.editAnswer = [](const std::string& op, Value::Map& answer) {
    if (op != "recording_local_status") return;
    Value::Map status = answer.at("status").asMap();
    status["total_samples"] = 43200001;
    answer["status"] = Value(std::move(status));
  };
  run(controller->identifySpeakers(manySamples));
  EXPECT_EQ(snapshotOf(manySamples).problem, "too_long");
  // The one call is that of the longest recording; neither refused recording reached the diarizer.
  EXPECT_EQ(native.callsOf("diarizeRecording").size(), 1u);
  // The hook applies to each later status answer until it is cleared.
  notes.editAnswer = nullptr;

  // A capture runs: busy; a recording still being captured: waiting.
  run(controller->start("en", false, std::nullopt, std::nullopt));
  const auto capturing = controller->current();
  // This recording is finished, so the refusal comes from the capture of another one.
  run(controller->identifySpeakers(manySamples));
  EXPECT_EQ(snapshotOf(manySamples).problem, "busy");
  run(controller->pause());
  // Pausing first ends the running capture that would answer "busy". What is left is the
  // recording's own state: paused and not saved, it has nothing to identify yet.
  run(controller->identifySpeakers(capturing));
  EXPECT_EQ(snapshotOf(capturing).problem, "waiting");
}

TEST_F(RecordingSpeakersTest, ChannelErrorsBecomeTheirProblemCodes) {
  const auto recording = transcribed();
  // Several codes share one problem: both busy codes become "busy", and a bad path counts as a
  // changed source. The last row is a code without a mapping of its own, which falls back to
  // "failed".
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"diarization_cancelled", "cancelled"}, {"diarization_unavailable", "unavailable"},
      {"diarization_busy", "busy"},           {"recording_busy", "busy"},
      {"diarization_too_long", "too_long"},   {"diarization_resource_limit", "resource_limit"},
      {"diarization_timeout", "timeout"},     {"source_changed", "source_changed"},
      {"bad_path", "source_changed"},         {"engine_crashed", "failed"},
  };
  for (const auto& [code, problem] : rows) {
    SCOPED_TRACE(code);
    // Replaced in each round, so each attempt meets its own refusal. Using one recording
    // throughout also shows that a failed identification can be tried again.
    recorder.diarizationRefusals = {code};
    run(controller->identifySpeakers(recording));
    EXPECT_EQ(snapshotOf(recording).status, "failed");
    EXPECT_EQ(snapshotOf(recording).problem, problem);
  }
  // A result that fails its check is stored nowhere.
  recorder.editDiarization = [](Value::Map& result) { result["totalSamples"] = 1; };
  // The diarizer answers normally, but its total of 1 sample does not match the stored progress,
  // so the result check refuses it before anything is sent to the store.
  run(controller->identifySpeakers(recording));
  EXPECT_EQ(snapshotOf(recording).problem, "protocol");
  EXPECT_TRUE(notes.sent("recording_local_diarization_apply").empty());
  // The native side not ready at all.
  recorder.diarizationAvailable = false;
  // Changing the recorder's flag does not reach the controller by itself; restoreSpeakers makes it
  // take up the new availability before the next attempt.
  run(controller->restoreSpeakers());
  run(controller->identifySpeakers(recording));
  EXPECT_EQ(snapshotOf(recording).problem, "unavailable");
}

TEST_F(RecordingSpeakersTest, AnAnswerAfterACancelOrAnAccountSwitchIsDropped) {
  const auto recording = transcribed();
  native.hold("diarizeRecording");
  auto identifying = start(controller->identifySpeakers(recording));
  // Waits until the request has reached the native side; a cancel before that would not test an
  // answer that is still on its way.
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  EXPECT_EQ(snapshotOf(recording).status, "processing");
  run(controller->cancelSpeakerIdentification(recording));
  // The cancellation shows at once, while the native answer is still held back.
  EXPECT_EQ(snapshotOf(recording).status, "failed");
  EXPECT_EQ(snapshotOf(recording).problem, "cancelled");
  EXPECT_EQ(native.callsOf("cancelRecordingDiarization").size(), 1u);
  // The held answer now arrives as a success. It must neither overwrite "cancelled" nor send its
  // turns to the store, so the checks wait until the coroutine has settled.
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return identifying->settled; }));
  EXPECT_EQ(snapshotOf(recording).problem, "cancelled");
  EXPECT_TRUE(notes.sent("recording_local_diarization_apply").empty());

  native.hold("diarizeRecording");
  identifying = start(controller->identifySpeakers(recording));
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  // Switching the account drops the snapshots and the running identification immediately, without
  // waiting for the native answer.
  controller->setProcessingAccount(std::string("user-1"));
  EXPECT_TRUE(controller->speakerSnapshots().empty());
  EXPECT_TRUE(controller->identifying().empty());
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return identifying->settled; }));
  // Lets remaining events run, because a wrongly sent apply request might otherwise come after the
  // check that there is none.
  settle();
  EXPECT_TRUE(notes.sent("recording_local_diarization_apply").empty());
  // One cancel call from the explicit cancellation above and one from the account switch, which
  // also stops the native work.
  EXPECT_EQ(native.callsOf("cancelRecordingDiarization").size(), 2u);
  // The device's recording is read again for the new account, as the store holds it.
  EXPECT_TRUE(spinUntil([&] { return snapshotOf(recording).status == "ready"; }));
}

TEST_F(RecordingSpeakersTest, AMalformedSpeakerStatusLeavesThePreviousSnapshot) {
  const auto recording = transcribed();
  run(controller->identifySpeakers(recording));
  ASSERT_EQ(snapshotOf(recording).status, "complete");
  // Taken before the refresh, to tell a refresh that ran and kept the old snapshot from one that
  // did nothing.
  const std::int64_t generation = controller->speakerGeneration(recording->id);
  notes.ops.clear();
  notes.editAnswer = [](const std::string& op, Value::Map& answer) {
    if (op != "recording_local_speaker_status") return;
    // A count of 2 with spk-3 is refused by the snapshot reader, so the refresh fails after the
    // store has answered.
    answer["speaker_status"] = transcript(diarized(2, {assignment("speaker", "spk-3")}));
  };
  run(controller->refreshSpeakersSnapshot(recording));
  EXPECT_EQ(snapshotOf(recording).status, "complete");
  EXPECT_EQ(snapshotOf(recording).speakerCount, 2);
  // The generation goes up by one although the snapshot stays the same, and the single status
  // request shows that a malformed answer is not asked for again.
  EXPECT_EQ(controller->speakerGeneration(recording->id), generation + 1);
  EXPECT_EQ(notes.sent("recording_local_speaker_status").size(), 1u);

  // This time the status is a text instead of an object; the snapshot from before must survive
  // that as well.
  notes.editAnswer = [](const std::string& op, Value::Map& answer) {
    if (op == "recording_local_speaker_status") answer["speaker_status"] = "complete";
  };
  run(controller->refreshSpeakersSnapshot(recording));
  EXPECT_EQ(snapshotOf(recording).status, "complete");
  // Cancelling with nothing running still shows the cancellation.
  run(controller->cancelSpeakerIdentification(recording));
  // The cancellation replaces the status "complete" even though no work was running, but the
  // labels identified earlier stay available.
  EXPECT_EQ(snapshotOf(recording).status, "failed");
  EXPECT_EQ(snapshotOf(recording).problem, "cancelled");
  EXPECT_EQ(snapshotOf(recording).labels, (std::vector<std::string>{"spk-1", "spk-2"}));
}

}  // namespace
}  // namespace quendrile::ui::state::testing
