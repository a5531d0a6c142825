// The recording controller's speaker identification: snapshots read from the store, one
// identification per recording with its checks, cancellation and the re-reads after a run or
// an account switch.
#include "interface/native/channel_call.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/recording/src/map_members.h"

namespace quendrile::ui::state {

using channel::Value;

namespace {

// 45 minutes. The test is strictly greater, so a recording of exactly 2700 seconds is accepted.
constexpr double kMaxSpeakerSeconds = 2700;

// The fields shared by the store operations here; identifySteps adds its expected values to this
// base before applying a result.
native::StoreRequest speakerRequest(const LocalRecording& recording, const char* op) {
  return native::StoreRequest{
      {"op", op}, {"scope", recording.scope().toJson()}, {"note_id", recording.id}};
}

// The stored progress an identification starts from.
struct SpeakerSource {
  std::int64_t generation = 0;
  std::int64_t revision = 0;
  std::string audioSha256;
  std::string sourceVersion;
  std::int64_t totalSamples = 0;
};

// Throws "waiting" unless the store reports a finished, uncancelled transcription of this very
// recording with every needed field present in the right type.
SpeakerSource speakerSource(const Value::Map& answer, const std::string& id) {
  const Value* status = member(answer, "status");
  if (!status || !status->isMap()) throw SpeakerFailure("waiting");
  const Value::Map& map = status->asMap();
  // A missing key counts as a failed test, so absent and mistyped fields are treated alike.
  const auto is = [&](const char* key, auto test) {
    const Value* value = member(map, key);
    return value && test(*value);
  };
  const bool done = is("done", [](const Value& v) { return v.isBool() && v.asBool(); });
  const bool cancelled = is("cancelled", [](const Value& v) { return v.isBool() && v.asBool(); });
  const bool sameId = is("recording_id", [&](const Value& v) { return v == Value(id); });
  const auto integer = [](const Value& v) { return v.isInt(); };
  const auto text = [](const Value& v) { return v.isText(); };
  if (!done || cancelled || !sameId || !is("generation", integer) || !is("revision", integer) ||
      !is("audio_sha256", text) || !is("source_version", text) || !is("total_samples", integer)) {
    throw SpeakerFailure("waiting");
  }
  // The at() and typed reads rely on the checks above having covered each of these keys.
  SpeakerSource source{map.at("generation").asInt(), map.at("revision").asInt(),
                       map.at("audio_sha256").asText(), map.at("source_version").asText(),
                       map.at("total_samples").asInt()};
  if (source.totalSamples < 1 || source.totalSamples > kMaxDiarizationSamples) {
    throw SpeakerFailure("too_long");
  }
  return source;
}

}  // namespace

// Counts the changes that make earlier speaker work on a recording stale. An id never touched
// reads as 0, so its first identification gets token 1.
std::int64_t RecordingController::speakerGeneration(const std::string& id) const {
  const auto found = speakerGenerations_.find(id);
  return found == speakerGenerations_.end() ? 0 : found->second;
}

// The fallback is built for each call and not stored, so it follows diarizationReady_ as that
// changes.
SpeakerSnapshot RecordingController::speakersFor(const LocalRecording& recording) const {
  if (const auto found = speakerSnapshots_.find(recording.id); found != speakerSnapshots_.end()) {
    return found->second;
  }
  SpeakerSnapshot fallback;
  fallback.status = diarizationReady_ ? "waiting" : "unavailable";
  return fallback;
}

void RecordingController::setSnapshot(const std::string& id, SpeakerSnapshot snapshot) {
  speakerSnapshots_.insert_or_assign(id, std::move(snapshot));
}

// Does nothing for a recording no longer listed, so late failures cannot bring back the snapshot
// of a removed one.
void RecordingController::speakerFailure(const Recording& recording, std::string code) {
  if (disposed_ || !listed(recording)) return;
  setSnapshot(recording->id, speakersFor(*recording).withStatus("failed", std::move(code)));
  notify();
}

// Refuses early with a code, or claims the recording, runs identifySteps and turns whatever it
// throws into a failure code for the snapshot.
QCoro::Task<> RecordingController::identifySpeakers(Recording recording) {
  if (!recording) co_return;
  const std::string id = recording->id;
  std::optional<std::string> refusal;
  if (disposed_ || !diarizationReady_) {
    refusal = "unavailable";
  } else if (busy_ || capturing() || identifying_.contains(id)) {
    refusal = "busy";
  } else if (!listed(recording) || recording->phase != RecordingPhase::saved ||
             !recording->noteSaved) {
    refusal = "waiting";
  } else if (recording->ownerAccount && recording->ownerAccount != account_) {
    refusal = "account_changed";
  } else if (recording->seconds > kMaxSpeakerSeconds) {
    refusal = "too_long";
  }
  if (refusal) {
    speakerFailure(recording, *refusal);
    co_return;
  }
  const std::int64_t generation = accountGeneration_;
  // The token ties this attempt to the recording. With token 3, a cancellation moves the counter
  // to 4 and current() is false from then on.
  const std::int64_t token = ++speakerGenerations_[id];
  // While the id is in this set, a second identification is refused and restoreSpeakersFor does
  // not read over the "processing" snapshot.
  identifying_.insert(id);
  setSnapshot(id, speakersFor(*recording).withStatus("processing"));
  notify();
  const auto current = [this, recording, id, generation, token] {
    return !disposed_ && accountGeneration_ == generation && speakerGeneration(id) == token &&
           listed(recording) && visibleTo(*recording);
  };
  std::optional<std::string> failure;
  try {
    co_await identifySteps(recording, token, generation);
  } catch (const SpeakerFailure& failed) {
    failure = failed.code();
  } catch (const native::PlatformError& failed) {
    failure = speakerProblemOf(failed.code());
  } catch (const std::exception&) {
    failure = "failed";
  }
  // A failure of an outdated attempt is dropped, so the "cancelled" status set by
  // cancelSpeakerIdentification stays.
  if (failure && current()) speakerFailure(recording, *failure);
  // Only the attempt that still holds the token clears the entry. If attempt 1 was cancelled (2)
  // and a new one started (3), the end of attempt 1 must not release the entry of attempt 3.
  if (speakerGeneration(id) == token) identifying_.erase(id);
  // Covers an attempt that returned without an error but left the snapshot at "processing", which
  // would otherwise stay on the screen.
  if (current() && speakersFor(*recording).status == "processing") {
    speakerFailure(recording, "failed");
  }
}

// Reads the status and transcript, diarizes the file, and applies the result to the store.
// Account, token and listing can change during any await, so current() is tested after each one,
// and a stale attempt returns without touching the snapshot.
QCoro::Task<> RecordingController::identifySteps(Recording recording, std::int64_t token,
                                                 std::int64_t accountGeneration) {
  const std::string id = recording->id;
  const auto current = [&] {
    return !disposed_ && accountGeneration_ == accountGeneration &&
           speakerGeneration(id) == token && listed(recording) && visibleTo(*recording);
  };
  const Value::Map status = co_await live(
      api_.localRecordingOperation(speakerRequest(*recording, "recording_local_status")));
  if (!current()) co_return;
  const SpeakerSource source = speakerSource(status, id);

  const Value::Map read = co_await live(
      api_.localRecordingOperation(speakerRequest(*recording, "recording_local_transcript_get")));
  if (!current()) co_return;
  const Value* transcript = member(read, "transcript");
  // The two reads are separate, so they must agree: a status at revision 7 with a transcript at
  // revision 8 ends in "protocol" before any diarization starts.
  if (!transcript || !transcript->isMap() || transcript->find("done") == nullptr ||
      *transcript->find("done") != Value(true) || transcript->find("revision") == nullptr ||
      *transcript->find("revision") != Value(source.revision) ||
      transcript->find("source_version") == nullptr ||
      *transcript->find("source_version") != Value(source.sourceVersion)) {
    throw SpeakerFailure("protocol");
  }
  // A diarization already stored with the transcript is shown as it is, and the diarizer is not
  // run again.
  if (const Value* stored = transcript->find("diarization"); stored && !stored->isNull()) {
    setSnapshot(id, SpeakerSnapshot::fromTranscript(transcript, true));
    notify();
    co_return;
  }

  const Value::Map result =
      co_await live(diarizer_.diarize(filePath(*recording), id, source.sourceVersion));
  if (!current()) co_return;
  // Compared with the values from the status read, so the result has to be for the same audio and
  // transcript before it is sent to the store.
  Value::Map checked = checkedDiarizationResult(result, source.audioSha256, id,
                                                source.sourceVersion, source.totalSamples);
  native::StoreRequest apply = speakerRequest(*recording, "recording_local_diarization_apply");
  // These are the values read before the diarization, not fresh ones: they name the state the
  // result was computed from.
  apply.set("expected_generation", source.generation);
  apply.set("expected_revision", source.revision);
  apply.set("expected_audio_sha256", source.audioSha256);
  apply.set("expected_source_version", source.sourceVersion);
  apply.set("now", nowMilliseconds());
  apply.set("result", Value(std::move(checked)));
  const Value::Map answer = co_await live(api_.localRecordingOperation(std::move(apply)));
  if (!current()) co_return;
  const Value* applied = member(answer, "applied");
  const Value* updated = member(answer, "transcript");
  // Either value of applied is accepted; the snapshot comes from the transcript in the answer.
  if (!applied || !applied->isBool() || !updated || !updated->isMap()) {
    throw SpeakerFailure("protocol");
  }
  setSnapshot(id, SpeakerSnapshot::fromTranscript(updated, true));
  notify();
}

// The counter is raised before the diarizer is told to stop, so the error this causes in the
// waiting attempt is already stale. A failing cancel is ignored, which lets removal continue.
QCoro::Task<> RecordingController::cancelSpeakerIdentification(Recording recording) {
  if (!recording) co_return;
  const std::string id = recording->id;
  ++speakerGenerations_[id];
  identifying_.erase(id);
  speakerFailure(recording, "cancelled");
  try {
    co_await live(diarizer_.cancel(id));
  } catch (const std::exception&) {
  }
}

// Reads the stored speaker status into the snapshot. It does not raise the counter, so it never
// invalidates other work, but its own answer is dropped if the counter moves meanwhile.
QCoro::Task<> RecordingController::restoreSpeakersFor(Recording recording,
                                                      std::int64_t accountGeneration) {
  const std::string id = recording->id;
  const std::int64_t generation = speakerGeneration(id);
  if (recording->phase != RecordingPhase::saved || !recording->noteSaved ||
      (recording->ownerAccount && recording->ownerAccount != account_)) {
    co_return;
  }
  // One read per recording and generation. A read pending at generation 2 blocks another at 2, but
  // not one at 3, which takes over the entry.
  if (const auto inFlight = speakerRestores_.find(id);
      (inFlight != speakerRestores_.end() && inFlight->second == generation) ||
      identifying_.contains(id)) {
    co_return;
  }
  speakerRestores_[id] = generation;
  try {
    const Value::Map answer = co_await live(
        api_.localRecordingOperation(speakerRequest(*recording, "recording_local_speaker_status")));
    // An identification may have begun during the read; its "processing" snapshot must not be
    // overwritten.
    if (accountGeneration_ == accountGeneration && speakerGeneration(id) == generation &&
        listed(recording) && !identifying_.contains(id)) {
      // A missing object is passed on as null, while one that is not a map throws and keeps the
      // previous snapshot.
      const Value* stored = member(answer, "speaker_status");
      if (stored && !stored->isMap()) throw SpeakerFailure("protocol");
      setSnapshot(id, SpeakerSnapshot::fromTranscript(stored, diarizationReady_));
      notify();
    }
  } catch (const std::exception&) {
    // A failed read or a malformed object leaves the previous snapshot.
  }
  // Leaves the entry alone when a read of a newer generation has replaced it.
  if (const auto inFlight = speakerRestores_.find(id);
      inFlight != speakerRestores_.end() && inFlight->second == generation) {
    speakerRestores_.erase(inFlight);
  }
}

// Settles diarizationReady_ first, because the snapshots read afterwards are built with it, then
// reads the recordings one after another.
QCoro::Task<> RecordingController::restoreSpeakers() {
  const std::int64_t generation = accountGeneration_;
  bool ready = false;
  try {
    ready = co_await live(diarizer_.ready());
  } catch (const std::exception&) {
  }
  if (generation != accountGeneration_) co_return;
  // During the start-up scan its own announcement at the end covers the change.
  if (std::exchange(diarizationReady_, ready) != ready && ready_) notify();
  const std::vector<Recording> copy = items_;
  for (const Recording& item : copy) {
    if (disposed_ || generation != accountGeneration_) break;
    co_await restoreSpeakersFor(item, generation);
  }
}

// Raising the counter discards a pending read and forces a new one. It is skipped during an
// identification, whose token the increase would make stale.
QCoro::Task<> RecordingController::refreshSpeakersSnapshot(Recording recording) {
  if (!recording || identifying_.contains(recording->id)) co_return;
  ++speakerGenerations_[recording->id];
  co_await restoreSpeakersFor(recording, accountGeneration_);
}

}  // namespace quendrile::ui::state
