/*
 * Plays the session's engines from scripted values: a test sets answers, errors and hooks, the
 * session calls the engine methods, and the test then reads back the recorded calls. The pipeline
 * runs off the main thread, so each fake guards its fields with its own mutex and its getters
 * return copies. That mutex is not recursive, which is why the recogniser and the polish client
 * run their hooks with it released. Scripted answers and errors stay set until replaced, while the
 * capture's samples for stopping are used up by one stop.
 */
#include "Quendrile/dictation/session/fake/session_fakes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quendrile::dictation::fake {

// --- FakeCapture ---

void FakeCapture::setStartError(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  startError_ = std::move(message);
}
void FakeCapture::deliver(const std::vector<float>& samples) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}
void FakeCapture::setDeliverOnStop(std::vector<float> samples) {
  std::lock_guard lock(mutex_);
  onStop_ = std::move(samples);
}
void FakeCapture::setLevel(float level) {
  std::lock_guard lock(mutex_);
  level_ = level;
}
void FakeCapture::start() {
  std::lock_guard lock(mutex_);
  // Counted before the error check, so a start that throws still shows in startCalls() and leaves
  // the running flag as it was.
  ++starts_;
  if (startError_) throw std::runtime_error(*startError_);
  // A second start while running keeps the samples collected so far; only a fresh start empties
  // the store.
  if (running_) return;
  samples_.clear();
  running_ = true;
}
std::vector<float> FakeCapture::stop() {
  std::lock_guard lock(mutex_);
  ++stops_;
  // Stopping an idle capture is no error: it answers an empty vector and leaves the samples queued
  // for stopping in place.
  if (!running_) return {};
  running_ = false;
  // The late samples join the store only here, so a samples() call made before the stop cannot
  // have seen them. With 3 delivered and 2 queued, stop returns 5.
  samples_.insert(samples_.end(), onStop_.begin(), onStop_.end());
  onStop_.clear();
  // The capture already counts as stopped when this throws, so a later start begins normally.
  if (samples_.empty()) throw std::runtime_error("noInput");
  // Like the real capture, the store is handed over and emptied.
  std::vector<float> all = std::move(samples_);
  samples_.clear();
  return all;
}
void FakeCapture::discard() {
  std::lock_guard lock(mutex_);
  ++discards_;
  // Unlike stop, this neither throws on an empty store nor touches the samples queued for
  // stopping, which wait for the next stop of a running capture.
  running_ = false;
  samples_.clear();
}
SessionCapture::SamplesAfter FakeCapture::samples(std::int64_t after) const {
  std::lock_guard lock(mutex_);
  SamplesAfter taken;
  const auto size = static_cast<std::int64_t>(samples_.size());
  // Clamping keeps the iterator arithmetic in range. With 5 samples held, after = 3 gives the last
  // 2, after = 9 gives none and after = -1 gives all 5; next is 5 each time.
  const std::int64_t from = std::clamp<std::int64_t>(after, 0, size);
  taken.samples.assign(samples_.begin() + from, samples_.end());
  taken.next = size;
  return taken;
}
float FakeCapture::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}
float FakeCapture::sessionRms() const {
  std::lock_guard lock(mutex_);
  // Avoids dividing by zero. Since stop and discard empty the store, the level of a recording has
  // to be read before either of them.
  if (samples_.empty()) return 0;
  double sum = 0;
  // Root of the mean square, summed in double to limit rounding over long recordings: samples 0.6
  // and 0.8 give sqrt(1.0 / 2), about 0.707.
  for (float s : samples_) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples_.size())));
}
void FakeCapture::setInputDeviceUID(const std::string& uid) {
  std::lock_guard lock(mutex_);
  uid_ = uid;
}
void FakeCapture::setInputDeviceFallbacks(const std::vector<std::string>& uids) {
  std::lock_guard lock(mutex_);
  fallbacks_ = uids;
}
bool FakeCapture::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}
int FakeCapture::startCalls() const {
  std::lock_guard lock(mutex_);
  return starts_;
}
int FakeCapture::stopCalls() const {
  std::lock_guard lock(mutex_);
  return stops_;
}
int FakeCapture::discardCalls() const {
  std::lock_guard lock(mutex_);
  return discards_;
}
std::string FakeCapture::inputDeviceUID() const {
  std::lock_guard lock(mutex_);
  return uid_;
}
std::vector<std::string> FakeCapture::inputDeviceFallbacks() const {
  std::lock_guard lock(mutex_);
  return fallbacks_;
}

// --- FakeRecognizer ---

void FakeRecognizer::setAnswer(std::string text) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(text);
}
void FakeRecognizer::setError(std::optional<std::string> message, std::string reason) {
  std::lock_guard lock(mutex_);
  error_ = std::move(message);
  errorReason_ = std::move(reason);
}
void FakeRecognizer::setResolvedLanguage(std::optional<std::string> language) {
  std::lock_guard lock(mutex_);
  resolved_ = std::move(language);
}
void FakeRecognizer::setOnTranscribe(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  onTranscribe_ = std::move(hook);
}
std::string FakeRecognizer::transcribe(std::span<const float> samples, const std::string& language,
                                       float rms) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({samples.size(), language, rms});
    // The hook is copied under the lock and called after it is released, so it can call this
    // fake's own methods without deadlocking.
    hook = onTranscribe_;
  }
  if (hook) hook();
  // Error and answer are read after the hook has run, so a hook may still change the outcome of
  // the call in progress. A set error wins over the answer.
  std::lock_guard lock(mutex_);
  if (error_) throw RecognizerFailure(*error_, errorReason_);
  return answer_;
}
std::string FakeRecognizer::transcribe(std::span<const float> samples, const std::string& language,
                                       float rms, const CurrencyTest& test) {
  // A missing test counts as current. The test is called without the lock held, as it is the
  // caller's code.
  const bool current = !test.isCurrent || test.isCurrent();
  {
    std::lock_guard lock(mutex_);
    lastCurrency_ = current;
  }
  // An outdated call answers an empty text without running the hook or appearing in calls(); only
  // lastCurrency() shows it.
  if (!current) return {};
  return transcribe(samples, language, rms);
}
std::string FakeRecognizer::transcribe(std::span<const float> samples, const std::string& language,
                                       float rms, const CurrencyTest& test,
                                       const std::vector<std::string>& vocabulary) {
  {
    std::lock_guard lock(mutex_);
    // Recorded before the currency test, so vocabularies() can hold more entries than calls(). The
    // call then passes through the two shorter overloads in turn.
    vocabularies_.push_back(vocabulary);
  }
  return transcribe(samples, language, rms, test);
}
std::optional<std::string> FakeRecognizer::resolvedLanguage() const {
  std::lock_guard lock(mutex_);
  return resolved_;
}
void FakeRecognizer::cancelCurrent() {
  std::lock_guard lock(mutex_);
  // Only counts: a transcription under way still finishes with its scripted outcome.
  ++cancels_;
}
std::vector<FakeRecognizer::Call> FakeRecognizer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
int FakeRecognizer::cancelCalls() const {
  std::lock_guard lock(mutex_);
  return cancels_;
}
std::optional<bool> FakeRecognizer::lastCurrency() const {
  std::lock_guard lock(mutex_);
  return lastCurrency_;
}
std::vector<std::vector<std::string>> FakeRecognizer::vocabularies() const {
  std::lock_guard lock(mutex_);
  return vocabularies_;
}

// --- FakeCleaner ---

void FakeCleaner::setTransform(std::function<std::string(const std::string&)> transform) {
  std::lock_guard lock(mutex_);
  transform_ = std::move(transform);
}
void FakeCleaner::setError(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  error_ = std::move(message);
}
std::string FakeCleaner::clean(const std::string& text, const std::string& language,
                               bool verbatim) {
  std::lock_guard lock(mutex_);
  // Recorded before the error check, so failed calls are listed too.
  calls_.push_back({text, language, verbatim});
  if (error_) throw std::runtime_error(*error_);
  // The transform runs with the lock held, so it must not call back into this cleaner.
  return transform_ ? transform_(text) : text;
}
std::vector<FakeCleaner::Call> FakeCleaner::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// --- FakeStreamer ---

void FakeStreamer::setFinalText(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  final_ = std::move(text);
}
void FakeStreamer::setLastRoute(DictationRoute route) {
  std::lock_guard lock(mutex_);
  route_ = route;
}
void FakeStreamer::begin(const std::string& language, const std::vector<std::string>& terms) {
  std::lock_guard lock(mutex_);
  // Languages and terms are appended together, so equal indexes in begins() and beginTerms()
  // belong to the same call. Samples fed earlier are kept.
  begins_.push_back(language);
  beginTerms_.push_back(terms);
}
void FakeStreamer::feed(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  ++feeds_;
  fed_.insert(fed_.end(), samples.begin(), samples.end());
}
std::optional<std::string> FakeStreamer::finish(double timeoutSeconds) {
  std::lock_guard lock(mutex_);
  // The timeout is noted, not waited for. The answer is a copy, so repeated calls give the same
  // text, even after a cancel.
  finishes_.push_back(timeoutSeconds);
  return final_;
}
void FakeStreamer::cancel() {
  std::lock_guard lock(mutex_);
  ++cancels_;
}
DictationRoute FakeStreamer::lastRoute() const {
  std::lock_guard lock(mutex_);
  return route_;
}
std::vector<std::string> FakeStreamer::begins() const {
  std::lock_guard lock(mutex_);
  return begins_;
}
std::vector<std::vector<std::string>> FakeStreamer::beginTerms() const {
  std::lock_guard lock(mutex_);
  return beginTerms_;
}
std::vector<float> FakeStreamer::fed() const {
  std::lock_guard lock(mutex_);
  return fed_;
}
int FakeStreamer::feedCalls() const {
  std::lock_guard lock(mutex_);
  return feeds_;
}
std::vector<double> FakeStreamer::finishTimeouts() const {
  std::lock_guard lock(mutex_);
  return finishes_;
}
int FakeStreamer::cancelCalls() const {
  std::lock_guard lock(mutex_);
  return cancels_;
}

// --- FakePolishClient ---

void FakePolishClient::setAnswer(std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}
void FakePolishClient::setOnPolish(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  onPolish_ = std::move(hook);
}
std::optional<std::string> FakePolishClient::polish(const std::string& text,
                                                    const std::string& language) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(text, language);
    hook = onPolish_;
  }
  if (hook) hook();
  std::lock_guard lock(mutex_);
  // Read after the hook, under a fresh lock, so an answer set by the hook applies to this call.
  // Without a set answer the result is nullopt.
  return answer_;
}
std::vector<std::pair<std::string, std::string>> FakePolishClient::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace quendrile::dictation::fake
