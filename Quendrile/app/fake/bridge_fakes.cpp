/*
 * Stands in for the ports and engines the bridge is built over, keeping calls as counters, flags
 * and stored requests that a caller can inspect. Many fakes also write to an optional CallLog, so
 * those given the same log leave one ordered trace across them. Outcomes are set beforehand, such
 * as a failure for a model key or an answer for a state word. Transcription and diarization never
 * finish by themselves: start stores the callbacks and leaves the job active. Only the log and the
 * engines take a lock.
 */
#include "Quendrile/app/fake/bridge_fakes.h"

#include <stdexcept>
#include <thread>

#include "Quendrile/dictation/session/fake/session_fakes.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app::fake {

void CallLog::add(std::string entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

// Returns a copy, so the caller can read it while other threads go on adding entries.
std::vector<std::string> CallLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void CallLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// Serves as the key for failures and disposal counts as well as log text. A Whisper key with path
// "a.bin" gives "whisper:a.bin", while Qwen keys share "qwen" whatever their path.
std::string describe(const ModelKey& key) {
  return key.kind == ModelKey::Kind::qwen ? "qwen" : "whisper:" + key.path;
}

void FakeEngines::failFor(const ModelKey& key, std::string message) {
  std::lock_guard lock(mutex_);
  failures_[describe(key)] = std::move(message);
}

void FakeEngines::setOnCreate(std::function<void(const ModelKey&)> hook) {
  std::lock_guard lock(mutex_);
  onCreate_ = std::move(hook);
}

// The hook and the failure are copied under the lock and used after it is released, so a hook may
// block or call back into this object without deadlock. A failure set from inside the hook
// therefore applies only to the next create. Failed attempts count too.
LocalRecognizer FakeEngines::create(const ModelKey& key) {
  std::function<void(const ModelKey&)> hook;
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    ++creates_;
    hook = onCreate_;
    if (auto it = failures_.find(describe(key)); it != failures_.end()) failure = it->second;
  }
  if (log_) log_->add("create " + describe(key));
  if (hook) hook(key);
  if (failure) throw std::runtime_error(*failure);
  return LocalRecognizer{key.kind, std::make_shared<dictation::fake::FakeRecognizer>(), key.path};
}

void FakeEngines::dispose(LocalRecognizer& recognizer) {
  // Rebuilt from the kind and path that create stored, so disposesOf finds the count under the
  // same key.
  const ModelKey key{recognizer.kind, recognizer.modelPath};
  {
    std::lock_guard lock(mutex_);
    ++disposes_;
    ++disposedByKey_[describe(key)];
  }
  if (log_) log_->add("dispose " + describe(key));
}

int FakeEngines::creates() const {
  std::lock_guard lock(mutex_);
  return creates_;
}

int FakeEngines::disposes() const {
  std::lock_guard lock(mutex_);
  return disposes_;
}

int FakeEngines::disposesOf(const ModelKey& key) const {
  std::lock_guard lock(mutex_);
  auto it = disposedByKey_.find(describe(key));
  return it == disposedByKey_.end() ? 0 : it->second;
}

// Each activation gets a fresh cancellation, so an earlier job's cancel cannot carry over; no ID
// clears both.
void FakeTranscriber::setActive(std::optional<std::string> recordingID) {
  recordingID_ = std::move(recordingID);
  cancellation_ = recordingID_ ? std::make_shared<dictation::RecordingCancellation>() : nullptr;
}

std::optional<ActiveTranscription> FakeTranscriber::active() const {
  if (!recordingID_) return std::nullopt;
  return ActiveTranscription{*recordingID_, cancellation_};
}

void FakeTranscriber::start(
    TranscriptionRequest request, std::function<void(LendRecognizer)> prepare,
    std::function<void(const RecordingJobResult&, std::function<void()>)> finalizeWith,
    std::function<void(RecordingJobResult)> completeWith) {
  // A second start is answered at once through its own completion, and the first job's stored
  // callbacks stay untouched.
  if (recordingID_) return completeWith(RecordingJobFailure{"recording_busy"});
  // Must precede the move below, which empties the request.
  setActive(request.recordingID);
  requests_.push_back(std::move(request));
  prepareRecognizer = std::move(prepare);
  finalize = std::move(finalizeWith);
  completion = std::move(completeWith);
}

// Only marks the cancellation; the job stays active until setActive changes it.
void FakeTranscriber::cancel(const std::string& recordingID) {
  if (recordingID_ == recordingID && cancellation_) cancellation_->cancel();
}

void FakeDiarizer::start(DiarizationRequest request,
                         std::function<void(RecordingJobResult)> completion) {
  if (busy_) return completion(RecordingJobFailure{"diarization_busy"});
  busy_ = true;
  recordingID_ = request.recordingID;
  requests_.push_back(std::move(request));
  completion_ = std::move(completion);
}

void FakeDiarizer::cancel(const std::string& recordingID) {
  if (busy_ && recordingID_ == recordingID) cancelActive();
}

// Frees the fake for another start without calling the stored completion. The count rises even
// when nothing was running.
void FakeDiarizer::cancelActive() {
  ++cancels_;
  busy_ = false;
  if (log_) log_->add("diarizer cancelActive");
}

bool FakeQwenModels::remove() {
  ++removals_;
  if (log_) log_->add("qwen remove");
  if (removeSucceeds_) folder_ = false;
  return removeSucceeds_;
}

void FakeMeetingCapture::start(const std::filesystem::path& dir, int chunkSeconds,
                               bool processingPCM) {
  if (log_) log_->add("capture start");
  starts_.push_back({dir, chunkSeconds, processingPCM});
  // The attempt is already recorded, but recording_ stays false, so a following stop returns
  // nothing.
  if (failure_) std::rethrow_exception(failure_);
  recording_ = true;
}

std::optional<CaptureResult> FakeMeetingCapture::stop() {
  ++stops_;
  if (log_) log_->add("capture stop");
  if (!recording_) return std::nullopt;
  recording_ = false;
  return CaptureResult{{"chunk-0.m4a"}, 1.5, true};
}

void FakeMeetingCapture::raise(const recording::CaptureEvent& event) const {
  if (!hook_) return;
  // The capture's threads are not the main thread.
  std::thread([hook = hook_, event] { hook(event); }).join();
}

bool FakePlayback::play() {
  ++plays_count_;
  if (log_) log_->add("playback play");
  // A refused play counts as ended, so a later stop reports no end.
  if (!plays_) ended_ = true;
  return plays_;
}

void FakePlayback::stop() {
  ++stops_;
  if (log_) log_->add("playback stop");
  if (!ended_) end("stopped");
}

void FakePlayback::end(const std::string& reason) {
  if (ended_) return;
  ended_ = true;
  // Queued with its own copy of the hook, so the report arrives after this call returns and does
  // not need the player to be alive.
  if (onEnd_) dispatch::mainQueue().async([onEnd = onEnd_, reason] { onEnd(reason); });
}

bool FakeQwenModels::install(std::function<void(std::int64_t, std::int64_t)>,
                             std::function<void(bool)>) {
  if (log_) log_->add("qwen install");
  return false;
}

void FakeQwenModels::cancelInstall() {
  ++cancels_;
  installing_ = false;
  if (log_) log_->add("qwen cancelInstall");
}

void FakeShortcuts::note(const std::string& entry) {
  if (log_) log_->add(entry);
}

void FakeShortcuts::registerDictation() {
  dictation_ = true;
  ++registrations_;
  note("register dictation");
}

void FakeShortcuts::registerQuicknote() {
  quicknote_ = true;
  note("register quicknote");
}

void FakeShortcuts::unregisterDictation() {
  dictation_ = false;
  note("unregister dictation");
}

void FakeShortcuts::unregisterQuicknote() {
  quicknote_ = false;
  note("unregister quicknote");
}

void FakeShortcuts::publishSessionLive(bool live) { live_.push_back(live); }

void FakeShortcuts::resetPress() { ++resets_; }

std::optional<Cue> FakeCues::select(std::string_view previous, const dictation::SessionState& state,
                                    bool cancelled) {
  // Recorded before the lookup, so selections without a prepared answer are listed too.
  selections_.push_back({std::string(previous), std::string(state.word()), cancelled});
  auto it = answers_.find(std::string(state.word()));
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void FakeAppActivation::becomeActive() const {
  for (const auto& observer : observers_) observer();
}

}  // namespace quendrile::app::fake
