// The transcription run of one recording, its progress record and the checks of every window
// before it is stored.
#include "interface/state/recording/local_recording_processing.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/note/recording/limits.h"
#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"
#include "interface/native/core_exception.h"
#include "interface/state/recording/src/map_members.h"

namespace quendrile::ui::state {

using channel::Value;
namespace limits = note::local_recording;

namespace {

// 512000 samples at 16000 Hz are 32 seconds, the longest stretch one window may cover.
constexpr std::int64_t kWindowSamples = 512000;
constexpr std::int64_t kSampleRate = 16000;
constexpr std::size_t kMaxVersion = limits::kMaxTokenBytes;

// The members of a window answer and of its segments, as the store reads them: a map with any
// other member is refused there, so it is refused here before it is sent.
constexpr std::array<std::string_view, 15> kWindowMembers = {
    "schema",       "recordingId", "audioSha256", "sourceVersion", "algorithmVersion",
    "modelVersion", "sampleRate",  "startSample", "nextSample",    "totalSamples",
    "done",         "language",    "boundary",    "segments",      "diarization"};
constexpr std::array<std::string_view, 6> kSegmentMembers = {"id",   "startMs", "endMs",
                                                             "text", "speaker", "channel"};

// The code ends up as the problem shown with "processing_interrupted", because run() and restore()
// catch this failure.
[[noreturn]] void protocolFailure() { throw LocalRecordingFailure("processing_protocol"); }

// Takes both letter cases, but digests are later compared as exact text, so the same digest in
// another case counts as different.
bool isDigest(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// An absent member gives empty text, which must then pass readCheckpoint's tests like any other
// value; an empty digest never does.
std::string textOr(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (!value) return {};
  if (!value->isText()) protocolFailure();
  return value->asText();
}

// The -1 for an absent member fails readCheckpoint's tests for generation, revision and cursor,
// none of which may be negative.
std::int64_t integerOr(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (!value) return -1;
  if (!value->isInt()) protocolFailure();
  return value->asInt();
}

// Absent and null both mean that the value is not known yet; only a wrong type is a failure.
std::optional<std::int64_t> optionalInteger(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (!value || value->isNull()) return std::nullopt;
  if (!value->isInt()) protocolFailure();
  return value->asInt();
}

std::optional<std::string> optionalText(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (!value || value->isNull()) return std::nullopt;
  if (!value->isText()) protocolFailure();
  return value->asText();
}

bool flag(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (!value) return false;
  if (!value->isBool()) protocolFailure();
  return value->asBool();
}

// The window checks built on this answer false instead of throwing; the loop turns that one answer
// into the protocol failure.
const Value* integerMember(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  return value && value->isInt() ? value : nullptr;
}

bool equalsText(const Value* value, std::string_view expected) {
  return value && value->isText() && value->asText() == expected;
}

// A version member: valid, and equal to the checkpoint's value when that is known.
bool versionMatches(const Value::Map& window, std::string_view key,
                    const std::optional<std::string>& known) {
  // While the checkpoint has no version, any well-formed one is taken. Once a window is stored,
  // its version is the one later windows must repeat.
  const Value* value = member(window, key);
  if (!value || !validVersionText(*value, kMaxVersion)) return false;
  return !known || value->asText() == *known;
}

bool validSegmentId(const Value* value) {
  return value && value->isText() && limits::is_segment_id(value->asText());
}

// Counted in bytes, as the store stores it.
bool validSegmentText(const Value* value) {
  if (!value || !value->isText()) return false;
  const std::string& text = value->asText();
  // Tested before the blank check, so that is_blank only sees well-formed text.
  if (!unicode::is_valid_utf8(text)) return false;
  return text.size() <= limits::kMaxSegmentTextBytes && !unicode::is_blank(text);
}

bool absentOrNull(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  return !value || value->isNull();
}

// Checks the segments against the window's span in milliseconds, at 16 samples each. The start
// rounds down and the end rounds up, so samples 100 to 1000 allow 6 to 63 ms. An empty list
// passes.
bool validSegments(const Value* list, std::int64_t startSample, std::int64_t nextSample) {
  if (!list || !list->isList() || list->asList().size() > limits::kMaxWindowSegments) return false;
  std::set<std::string> ids;
  std::int64_t previousEnd = startSample / 16;
  const std::int64_t lastMs = (nextSample + 15) / 16;
  for (const Value& entry : list->asList()) {
    if (!entry.isMap() || !onlyMembers(entry.asMap(), kSegmentMembers)) return false;
    const Value::Map& segment = entry.asMap();
    const Value* id = member(segment, "id");
    // insert reports a repeated id, so ids are unique within the window; earlier windows are not
    // looked at here.
    if (!validSegmentId(id) || !ids.insert(id->asText()).second) return false;
    const Value* start = integerMember(segment, "startMs");
    const Value* end = integerMember(segment, "endMs");
    if (!start || !end) return false;
    // Segments must be in time order without overlap. After one that ends at 40 ms the next may
    // start at 40 but not at 39, and a segment of zero length is allowed.
    if (start->asInt() < previousEnd || end->asInt() < start->asInt() || end->asInt() > lastMs) {
      return false;
    }
    previousEnd = end->asInt();
    if (!validSegmentText(member(segment, "text"))) return false;
    // The member names are allowed but must carry no value, in line with validWindow, which
    // demands that "diarization" is false.
    if (!absentOrNull(segment, "speaker") || !absentOrNull(segment, "channel")) return false;
  }
  return true;
}

}  // namespace

// Allows printable ASCII without spaces or slashes: "v1.2-b" passes, while "v 1", "a/b" and an
// empty text do not.
bool validVersionText(const Value& value, std::size_t maxLength) {
  if (!value.isText()) return false;
  const std::string& text = value.asText();
  return !text.empty() && text.size() <= maxLength &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '!' && c <= '~' && c != '/' && c != '\\'; });
}

// Reads the "status" map that the status, resume and checkpoint answers share. A checkpoint that
// is returned has passed every test below, so the loop compares its fields without testing their
// ranges again.
LocalRecordingCheckpoint readCheckpoint(const Value::Map& answer, std::string_view recordingId) {
  const Value* status = member(answer, "status");
  if (!status || !status->isMap()) protocolFailure();
  const Value::Map& map = status->asMap();
  LocalRecordingCheckpoint checkpoint;
  checkpoint.noteId = textOr(map, "note_id");
  checkpoint.recordingId = textOr(map, "recording_id");
  checkpoint.audioSha256 = textOr(map, "audio_sha256");
  checkpoint.generation = integerOr(map, "generation");
  checkpoint.revision = integerOr(map, "revision");
  checkpoint.nextSample = integerOr(map, "next_sample");
  checkpoint.totalSamples = optionalInteger(map, "total_samples");
  checkpoint.sourceVersion = optionalText(map, "source_version");
  checkpoint.algorithmVersion = optionalText(map, "algorithm_version");
  checkpoint.modelVersion = optionalText(map, "model_version");
  checkpoint.done = flag(map, "done");
  checkpoint.cancelled = flag(map, "cancelled");
  // An unknown total never equals the cursor, so "done" needs a known total that the cursor has
  // reached: 1000 of 1000 passes, but done at 900 of 1000 or with no total is refused.
  const bool valid =
      checkpoint.noteId == recordingId && checkpoint.recordingId == recordingId &&
      isDigest(checkpoint.audioSha256) && checkpoint.generation >= 0 && checkpoint.revision >= 0 &&
      checkpoint.nextSample >= 0 &&
      (!checkpoint.totalSamples || *checkpoint.totalSamples >= checkpoint.nextSample) &&
      (!checkpoint.done || checkpoint.totalSamples == checkpoint.nextSample);
  if (!valid) protocolFailure();
  return checkpoint;
}

// Tests a window against the checkpoint it was asked for, before anything is sent to the store.
// The loop relies on a true answer when it later reads members with at() and converts them without
// further tests.
bool validWindow(const Value::Map& window, const LocalRecordingCheckpoint& checkpoint,
                 std::string_view recordingId) {
  if (!onlyMembers(window, kWindowMembers)) return false;
  const Value* start = integerMember(window, "startSample");
  const Value* next = integerMember(window, "nextSample");
  const Value* total = integerMember(window, "totalSamples");
  if (!start || !next || !total) return false;
  const std::int64_t startSample = start->asInt();
  const std::int64_t nextSample = next->asInt();
  const std::int64_t totalSamples = total->asInt();
  // The window must begin exactly at the stored cursor, so that no audio is skipped or transcribed
  // twice.
  if (startSample < 0 || startSample != checkpoint.nextSample) return false;
  // At least one sample of advance is required, which keeps the loop from repeating the same
  // window. From cursor 512000 the window may end anywhere from 512001 to 1024000.
  if (nextSample <= startSample || nextSample - startSample > kWindowSamples) return false;
  if (totalSamples < nextSample) return false;
  // Once a total is stored, a window may not change the length of the recording.
  if (checkpoint.totalSamples && totalSamples != *checkpoint.totalSamples) return false;
  if (!versionMatches(window, "sourceVersion", checkpoint.sourceVersion) ||
      !versionMatches(window, "algorithmVersion", checkpoint.algorithmVersion) ||
      !versionMatches(window, "modelVersion", checkpoint.modelVersion)) {
    return false;
  }
  const Value* schema = integerMember(window, "schema");
  const Value* rate = integerMember(window, "sampleRate");
  if (!schema || schema->asInt() != 1 || !rate || rate->asInt() != kSampleRate) return false;
  if (!equalsText(member(window, "recordingId"), recordingId) ||
      !equalsText(member(window, "audioSha256"), checkpoint.audioSha256)) {
    return false;
  }
  const Value* done = member(window, "done");
  // The flag has to agree with the numbers: true exactly when the window reaches the total. The
  // "end" boundary below is tied to it in the same way.
  if (!done || !done->isBool() || done->asBool() != (nextSample == totalSamples)) return false;
  const Value* diarization = member(window, "diarization");
  if (!diarization || !diarization->isBool() || diarization->asBool()) return false;
  const Value* boundary = member(window, "boundary");
  if (!boundary || !boundary->isText()) return false;
  const std::string& kind = boundary->asText();
  if (kind != "silence" && kind != "window" && kind != "end") return false;
  if ((kind == "end") != done->asBool()) return false;
  static constexpr std::array<std::string_view, 6> kLanguages{"ko", "en", "ja", "zh", "es", "auto"};
  const Value* language = member(window, "language");
  if (!language || !language->isText() ||
      std::find(kLanguages.begin(), kLanguages.end(), language->asText()) == kLanguages.end()) {
    return false;
  }
  return validSegments(member(window, "segments"), startSample, nextSample);
}

// The result is set before any waiter resumes, because resume() runs the waiting coroutine right
// here. The list is moved out first, so a waiter that touches it cannot disturb the iteration. No
// generation means that the resume request failed.
void LocalRecordingProcessing::PendingResume::settle(std::optional<std::int64_t> answered) {
  settled = true;
  generation = answered;
  for (std::coroutine_handle<> waiting : std::exchange(waiters, {})) waiting.resume();
}

LocalRecordingProcessing::LocalRecordingProcessing(LocalRecordingRunSetup setup)
    : setup_(std::move(setup)) {}

// Needed after a suspension, since cancel() may have run meanwhile or the recording may no longer
// be current. cancel() trips the first two tests, as it sets stopped_ and raises runSerial_.
void LocalRecordingProcessing::check(std::int64_t serial) const {
  if (stopped_ || runSerial_ != serial || !setup_.isCurrent()) {
    throw LocalRecordingFailure("processing_stopped");
  }
}

// Gives the stored share of the audio: a cursor of 512000 in a total of 2048000 is 0.25. An
// unknown or zero total gives 0, which also avoids dividing by zero.
void LocalRecordingProcessing::setProgress(const LocalRecordingCheckpoint& checkpoint) {
  double progress = 0;
  if (checkpoint.done) {
    progress = 1;
  } else if (checkpoint.totalSamples && *checkpoint.totalSamples != 0) {
    progress = std::clamp(
        static_cast<double>(checkpoint.nextSample) / static_cast<double>(*checkpoint.totalSamples),
        0.0, 1.0);
  }
  // An unchanged value does not call the listener.
  if (progress == progress_) return;
  progress_ = progress;
  if (setup_.onChanged) setup_.onChanged();
}

// Both fields are replaced before the listener is called, so it never sees a new status with the
// previous problem.
void LocalRecordingProcessing::changed(std::string status, std::optional<std::string> problem) {
  status_ = std::move(status);
  problem_ = std::move(problem);
  if (setup_.onChanged) setup_.onChanged();
}

native::StoreRequest LocalRecordingProcessing::request(const char* op) const {
  return native::StoreRequest{
      {"op", op}, {"scope", setup_.scope.toJson()}, {"note_id", setup_.noteId}};
}

QCoro::Task<LocalRecordingCheckpoint> LocalRecordingProcessing::readStatus() {
  const Value::Map answer =
      co_await setup_.store->localRecordingOperation(request("recording_local_status"));
  co_return readCheckpoint(answer, setup_.noteId);
}

// A failed query counts as not ready, so the run ends with "processing_local_unavailable" and the
// original error is dropped.
QCoro::Task<bool> LocalRecordingProcessing::ready() {
  if (!setup_.isCurrent()) co_return false;
  try {
    co_return co_await setup_.transcriber->ready();
  } catch (const std::exception&) {
    co_return false;
  }
}

// Starts or continues the transcription and returns when it is complete, paused, stopped or
// failed. A call during a run does nothing. Failures derived from std::exception become a problem
// code here and do not reach the caller.
QCoro::Task<> LocalRecordingProcessing::run() {
  if (running_) co_return;
  // Keeps the object alive across the suspensions even if its owner lets go, so it must be held by
  // a shared_ptr.
  const std::shared_ptr<LocalRecordingProcessing> self = shared_from_this();
  running_ = true;
  stopped_ = false;
  paused_ = false;
  engaged_ = false;
  generation_.reset();
  const std::int64_t serial = ++runSerial_;
  changed("processing_connecting");
  std::optional<std::string> failure;
  try {
    co_await loop(serial);
  } catch (const LocalRecordingFailure& ended) {
    failure = ended.code();
  } catch (const native::CoreException&) {
    failure = "processing_conflict";
  } catch (const std::exception&) {
    failure = "processing_local_unavailable";
  }
  // After cancel() the status is already "processing_stopped", and the failure that check() then
  // throws must not replace it.
  if (failure && !stopped_) changed("processing_interrupted", failure);
  pendingResume_.reset();
  // running_ stays true until the release is over, so a new run cannot start while the transcriber
  // is still being told to stop.
  if (engaged_) co_await releaseTranscriber();
  engaged_ = false;
  running_ = false;
  if (setup_.onChanged) setup_.onChanged();
}

// Works in three steps: read the stored checkpoint, resume it under a higher generation, then
// transcribe and store window after window until the audio is done or a pause is seen.
QCoro::Task<> LocalRecordingProcessing::loop(std::int64_t serial) {
  const LocalRecordingCheckpoint first = co_await readStatus();
  check(serial);
  // A finished recording needs neither the transcriber nor a new generation.
  if (first.done) {
    setProgress(first);
    changed("processing_complete");
    co_return;
  }
  const bool isReady = co_await ready();
  if (!isReady) throw LocalRecordingFailure("processing_local_unavailable");
  check(serial);

  // Published before the request goes out, so that a cancel() arriving while it is in flight can
  // wait for the new generation.
  auto pending = std::make_shared<PendingResume>();
  pendingResume_ = pending;
  LocalRecordingCheckpoint resumed;
  try {
    native::StoreRequest resume = request("recording_local_resume");
    resume.set("expected_generation", first.generation);
    resume.set("now", setup_.nowMilliseconds());
    const Value::Map answer = co_await setup_.store->localRecordingOperation(std::move(resume));
    resumed = readCheckpoint(answer, setup_.noteId);
    generation_ = resumed.generation;
  } catch (...) {
    // Settling without a generation wakes a waiting cancel, which would otherwise stay suspended
    // for good.
    pendingResume_.reset();
    pending->settle(std::nullopt);
    throw;
  }
  // Must come before check(): if the run was cancelled meanwhile, check() throws, and the waiting
  // cancel needs this generation for its own request.
  pendingResume_.reset();
  pending->settle(generation_);
  check(serial);
  // Resuming may raise only the generation, for example from 3 to 4. The cursor, digest, revision,
  // total and versions must be as first read.
  if (resumed.generation <= first.generation || resumed.cancelled ||
      resumed.nextSample != first.nextSample || resumed.audioSha256 != first.audioSha256 ||
      resumed.revision != first.revision || resumed.totalSamples != first.totalSamples ||
      resumed.sourceVersion != first.sourceVersion ||
      resumed.algorithmVersion != first.algorithmVersion ||
      resumed.modelVersion != first.modelVersion) {
    protocolFailure();
  }
  setProgress(resumed);
  changed("processing_live");

  for (;;) {
    check(serial);
    // A pause takes effect between windows, so a window already asked for is still checked and
    // stored.
    if (paused_) {
      changed("processing_paused");
      co_return;
    }
    // The checkpoint is read again in each round. A generation other than this run's own means
    // that something else has resumed or changed the recording, and the run gives way with
    // "processing_conflict".
    const LocalRecordingCheckpoint at = co_await readStatus();
    check(serial);
    if (at.generation != generation_ || at.cancelled || at.audioSha256 != first.audioSha256) {
      throw LocalRecordingFailure("processing_conflict");
    }
    setProgress(at);
    if (at.done) {
      changed("processing_complete");
      co_return;
    }
    // Set before the call, so that a cancel() during the window also releases the transcriber.
    engaged_ = true;
    const Value::Map window = co_await setup_.channel->transcribeRecordingWindow(
        setup_.language, setup_.path, setup_.noteId, at.sourceVersion, at.nextSample);
    check(serial);
    if (!validWindow(window, at, setup_.noteId)) protocolFailure();
    // Sends the generation, revision, cursor and digest the window was made from, which lets the
    // store tell whether the checkpoint has moved since.
    native::StoreRequest checkpoint = request("recording_local_checkpoint");
    checkpoint.set("expected_generation", at.generation);
    checkpoint.set("expected_revision", at.revision);
    checkpoint.set("expected_cursor", at.nextSample);
    checkpoint.set("expected_audio_sha256", at.audioSha256);
    checkpoint.set("now", setup_.nowMilliseconds());
    // Passed as a copy, because the window is compared with the answer below.
    checkpoint.set("window", Value(window));
    const Value::Map answer = co_await setup_.store->localRecordingOperation(std::move(checkpoint));
    check(serial);
    const LocalRecordingCheckpoint stored = readCheckpoint(answer, setup_.noteId);
    const Value* applied = member(answer, "applied");
    const auto windowText = [&window](const std::string& key) -> std::optional<std::string> {
      return window.at(key).asText();
    };
    // "applied" must be a boolean, but either value is accepted. What decides is that the stored
    // checkpoint has a higher revision and otherwise matches the window just sent.
    if (!applied || !applied->isBool() || stored.generation != at.generation ||
        stored.audioSha256 != at.audioSha256 || stored.revision <= at.revision ||
        stored.nextSample != window.at("nextSample").asInt() ||
        stored.totalSamples != window.at("totalSamples").asInt() ||
        stored.sourceVersion != windowText("sourceVersion") ||
        stored.algorithmVersion != windowText("algorithmVersion") ||
        stored.modelVersion != windowText("modelVersion") ||
        stored.done != window.at("done").asBool()) {
      protocolFailure();
    }
    setProgress(stored);
    if (stored.done) {
      changed("processing_complete");
      co_return;
    }
    if (stored.nextSample == window.at("startSample").asInt()) protocolFailure();
  }
}

// Shows the stored state without starting a run. Work that is neither done nor cancelled shows as
// "processing_interrupted".
QCoro::Task<> LocalRecordingProcessing::restore() {
  if (running_ || !setup_.isCurrent()) co_return;
  const std::shared_ptr<LocalRecordingProcessing> self = shared_from_this();
  const std::int64_t serial = runSerial_;
  // run() and cancel() both raise runSerial_, so a status read before either of them is dropped
  // and does not overwrite theirs.
  const auto stillShown = [&] { return !running_ && runSerial_ == serial && setup_.isCurrent(); };
  std::optional<std::string> failure;
  try {
    const LocalRecordingCheckpoint stored = co_await readStatus();
    if (!stillShown()) co_return;
    setProgress(stored);
    changed(stored.done        ? "processing_complete"
            : stored.cancelled ? "processing_stopped"
                               : "processing_interrupted");
    co_return;
  } catch (const LocalRecordingFailure& ended) {
    failure = ended.code();
  } catch (const std::exception&) {
    failure = "processing_local_unavailable";
  }
  if (stillShown()) changed("processing_interrupted", failure);
}

// Stops the run and tells both the transcriber and the store. A finished recording that is not
// running is left as it is.
QCoro::Task<> LocalRecordingProcessing::cancel() {
  if (!running_ && status_ == "processing_complete") co_return;
  const std::shared_ptr<LocalRecordingProcessing> self = shared_from_this();
  // Set before anything is awaited, so the loop fails at its next check() and stores no further
  // window.
  stopped_ = true;
  ++runSerial_;
  changed("processing_stopped");
  // Both start at once; the release is a no-op unless a window was asked for.
  QCoro::Task<> released = engaged_ ? releaseTranscriber() : []() -> QCoro::Task<> { co_return; }();
  // Both arguments are handed over by value, because the run may reset its own fields while this
  // request is waiting.
  QCoro::Task<> cancelled = cancelCore(generation_, pendingResume_);
  co_await std::move(released);
  co_await std::move(cancelled);
}

// A failure is ignored so that run() can still clear running_ and cancel() can still wait for the
// store request.
QCoro::Task<> LocalRecordingProcessing::releaseTranscriber() {
  try {
    co_await setup_.transcriber->cancel(setup_.noteId);
  } catch (const std::exception&) {
  }
}

// With a known generation the request goes out at once; with a resume in flight it waits for that
// answer first. If neither exists, or the resume failed, nothing is sent, because the request must
// name a generation.
QCoro::Task<> LocalRecordingProcessing::cancelCore(std::optional<std::int64_t> generation,
                                                   std::shared_ptr<PendingResume> pending) {
  try {
    if (!generation && pending) {
      // The wait holds only a raw pointer; the shared_ptr parameter keeps its target alive until
      // the coroutine resumes.
      co_await PendingResume::Wait{pending.get()};
      generation = pending->generation;
    }
    if (!generation) co_return;
    native::StoreRequest cancel = request("recording_local_cancel");
    cancel.set("expected_generation", *generation);
    cancel.set("now", setup_.nowMilliseconds());
    co_await setup_.store->localRecordingOperation(std::move(cancel));
  } catch (const std::exception&) {
  }
}

}  // namespace quendrile::ui::state
