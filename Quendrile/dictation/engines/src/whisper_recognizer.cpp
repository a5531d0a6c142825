/*
 * Runs whisper.cpp over dictations and recording windows, one at a time on a serial queue, because
 * all runs share one context and leave their results in it. The constructor checks the file, loads
 * the backend, creates the context and may queue a warm-up, which gives way as soon as real work
 * arrives. Each run carries a WhisperRun with its deadline, step bound and stop test; how it ended
 * is judged before segments are read from the context. Cancelling and releasing work through flags
 * set outside the queue, so they reach a run in progress.
 */
#include "Quendrile/dictation/engines/whisper_recognizer.h"

#include <sched.h>
#include <unistd.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>

#include "Quendrile/dictation/engines/model_file_check.h"
#include "Quendrile/dictation/engines/speech_backend.h"
#include "Quendrile/dictation/engines/src/whisper_run.h"
#include "platform/dispatch/guarded.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::dictation {
namespace {

using RecognizerError = WhisperRecognizer::RecognizerError;

// An empty sink means no logging, and callers test for it before use.
platform::LogSink defaultDebugLog() {
  const char* setting = std::getenv("QUENDRILE_DEBUG");
  if (setting == nullptr || setting[0] == '\0') return {};
  return platform::standardErrorLog();
}

// whisper.cpp and ggml write their own progress (model sizes, buffers, backends) with
// fragments that end a line only at '\n': each complete line goes to the debug log, so a
// normal start stays quiet and QUENDRILE_DEBUG shows them.
void forwardWhisperLog(ggml_log_level, const char* text, void*) {
  // One per thread, so fragments from different threads do not mix. After "load" and "ing\nsize",
  // "loading" is forwarded and "size" waits for its line end.
  thread_local std::string pending;
  if (text == nullptr) return;
  pending += text;
  std::size_t end;
  while ((end = pending.find('\n')) != std::string::npos) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (line.empty()) continue;
    if (auto log = defaultDebugLog()) log("[whisper] " + line);
  }
}

void routeWhisperLog() {
  // The log callback belongs to the whole process, so it is set once however many recognisers are
  // made.
  static std::once_flag routed;
  std::call_once(routed, [] { whisper_log_set(forwardWhisperLog, nullptr); });
}

int sampleCount(std::span<const float> samples) {
  // whisper takes the count as an int; a larger one would wrap, so it is refused with code -1.
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw RecognizerError::transcriptionFailed(-1);
  }
  return static_cast<int>(samples.size());
}

}  // namespace

RecognizerError RecognizerError::modelMissing(const std::string& path) {
  return RecognizerError(Kind::modelMissing, "Speech model not found at " + path, path, 0);
}
RecognizerError RecognizerError::modelUnreadable(const std::string& path) {
  return RecognizerError(Kind::modelUnreadable, "Speech model could not be loaded from " + path,
                         path, 0);
}
RecognizerError RecognizerError::transcriptionFailed(std::int32_t code) {
  return RecognizerError(Kind::transcriptionFailed,
                         "Recognition failed (whisper code " + std::to_string(code) + ")", {},
                         code);
}
RecognizerError RecognizerError::recordingCancelled() {
  return RecognizerError(Kind::recordingCancelled, "Recording recognition cancelled", {}, 0);
}
RecognizerError RecognizerError::unfinished(const std::string& why) {
  return RecognizerError(Kind::unfinished, "Recognition did not finish: " + why, {}, 0,
                         "unfinished");
}

WhisperRecognizer::WhisperRecognizer(std::string modelPath)
    : WhisperRecognizer(std::move(modelPath), WhisperRecognizerOptions{}) {}

// Passing `languages` lets several recognisers share what they remember; without it this one keeps
// its own.
WhisperRecognizer::WhisperRecognizer(std::string modelPath, WhisperRecognizerOptions options,
                                     std::shared_ptr<DetectedLanguages> languages)
    : queue_(std::make_unique<dispatch::SerialQueue>("com.zembo.quendrile.whisper")),
      modelPath_(std::move(modelPath)),
      debugLog_(options.debugLog ? std::move(options.debugLog) : defaultDebugLog()),
      sizedWindow_(options.sizedWindow),
      limits_(options.limits),
      languages_(languages ? std::move(languages) : std::make_shared<DetectedLanguages>()) {
  std::error_code ec;
  if (!std::filesystem::exists(modelPath_, ec)) throw RecognizerError::modelMissing(modelPath_);
  // whisper.cpp aborts the process on some malformed headers and loads a file cut short in
  // its vocabulary as an empty model: such files are refused before it sees them.
  if (!isCompleteWhisperModel(modelPath_)) throw RecognizerError::modelUnreadable(modelPath_);
  // Set before the context is created, so that whisper's messages about loading the model pass
  // through it too.
  routeWhisperLog();
  // Must come before the context: the hook that lets a run stop inside a graph is added when
  // whisper creates its CPU backend.
  const auto& cpu = speech_backend::load();
  if (!cpu) {
    debug("[quendrile] no speech backend could be loaded from " + speech_backend::moduleFolder());
    throw RecognizerError::modelUnreadable(modelPath_);
  }
  std::string features;
  for (const auto& feature : cpu->features) features += " " + feature;
  // Each feature was added with a leading space, and substr(1) drops the first one; an empty list
  // has none to drop.
  debug("[quendrile] whisper runs on " + cpu->module + " (" +
        (features.empty() ? features : features.substr(1)) + ")");
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = true;
  params.flash_attn = true;
  context_ = whisper_init_from_file_with_params(modelPath_.c_str(), params);
  if (context_ == nullptr) throw RecognizerError::modelUnreadable(modelPath_);
  if (options.warmUp) {
    // Cleared before the job is queued, so a request that arrives at once sees a warm-up it has to
    // stop.
    warmUpOver_ = false;
    queue_->async([this] { warmUp(); });
  }
}

// The queued warm-up holds `this`; release() waits for the queue, so the object outlives it.
WhisperRecognizer::~WhisperRecognizer() { release(); }

void WhisperRecognizer::debug(const std::string& line) const {
  if (debugLog_) debugLog_(line);
}

void WhisperRecognizer::stopWarmUp(const char* by) {
  // The exchange lets one caller win, so the message appears once even when requests arrive
  // together; after the warm-up there is nothing left to stop.
  if (warmUpOver_ || warmUpStop_.exchange(true)) return;
  debug(std::string("[quendrile] whisper warm-up superseded by ") + by);
}

// One second of silence through the dictation's own parameters, once with each window size
// dictations use: whisper touches its compute buffers, caches and thread pool here instead of
// in the first dictation.
void WhisperRecognizer::warmUp() {
  // A request or a release may have come between queuing the job and running it.
  if (freed_ || warmUpStop_) {
    warmUpOver_ = true;
    debug("[quendrile] whisper warm-up skipped");
    return;
  }
  debug("[quendrile] whisper warm-up started");
  const auto start = std::chrono::steady_clock::now();
  const std::vector<float> silence(16000, 0.0f);
  // 0 stands for whisper's full window, the only size used when sized windows are off.
  std::vector<int> contexts{0};
  if (sizedWindow_) {
    const auto sized = dictationAudioContexts();
    contexts.assign(sized.begin(), sized.end());
  }
  int code = 0;
  for (const int context : contexts) {
    // A new run for each size, so one slow size does not use up the time and steps of the next.
    WhisperRun run(std::chrono::steady_clock::now() + limits_.deadlineFor(silence.size()),
                   limits_.decoderStepsFor(silence.size()),
                   [this] { return warmUpStop_.load() || releasing_.load(); });
    whisper_full_params params = baseParams();
    // A fixed language leaves detection out of the warm-up.
    params.language = "en";
    params.detect_language = false;
    params.audio_ctx = context;
    runWhisper(silence, params, run);
    code = run.code;
    if (run.stop() != WhisperRun::Stop::none || code != 0) break;
  }
  warmUpOver_ = true;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // Tested before the code, because a run that was told to stop can also return a failure code.
  if (warmUpStop_) {
    debug("[quendrile] whisper warm-up stopped after " + std::to_string(ms) + " ms");
  } else if (code != 0) {
    debug("[quendrile] whisper warm-up failed (whisper code " + std::to_string(code) + ") after " +
          std::to_string(ms) + " ms");
  } else {
    debug("[quendrile] whisper warm-up took " + std::to_string(ms) + " ms");
  }
}

// Can be called more than once: `freed_` lets only the first call free the context, and the
// destructor's own call then finds nothing to do.
void WhisperRecognizer::release() {
  stopWarmUp("release");
  // Set before waiting on the queue, so a run in progress sees it and ends early instead of
  // running to its bound.
  releasing_ = true;
  queue_->sync([this] {
    if (freed_) return;
    freed_ = true;
    whisper_free(context_);
    context_ = nullptr;
  });
}

// Shared by warm-up, dictations and recording windows, so a change here reaches all three.
whisper_full_params WhisperRecognizer::baseParams() {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = threadCount();
  params.translate = false;
  // Text from an earlier run must not steer this one, as unrelated recordings share the context.
  params.no_context = true;
  params.single_segment = false;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.suppress_blank = true;
  return params;
}

int WhisperRecognizer::threadCount() {
  // The processors this process may run on (its affinity mask), as `nproc` counts them.
  long processors = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails when the machine has more processors than the fixed-size set can hold; the count of
  // online processors then steps in.
  if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
  if (processors <= 0) processors = sysconf(_SC_NPROCESSORS_ONLN);
  return threadCountFor(processors);
}

int WhisperRecognizer::threadCountFor(long processors) {
  // Leaves two processors free and stays between 1 and 8: 2 gives 1, 6 gives 4, 16 gives 8, and a
  // failed count of -1 gives 1.
  return static_cast<int>(std::min<long>(std::max<long>(processors - 2, 1), 8));
}

std::string WhisperRecognizer::transcribe(std::span<const float> samples,
                                          const std::string& language, float rms) {
  return transcribe(samples, language, rms, CancellationTest{});
}

std::string WhisperRecognizer::transcribe(std::span<const float> samples,
                                          const std::string& language, float rms,
                                          const CancellationTest& test,
                                          const std::vector<std::string>& vocabulary) {
  // Written as a negation so that a NaN level counts as silence as well.
  if (!(rms >= silenceRms)) return {};
  // An empty std::function throws when called, so it is passed on as a null pointer.
  return recognize(samples, language, test.shouldCancel ? &test.shouldCancel : nullptr, vocabulary);
}

std::string WhisperRecognizer::transcribe(std::span<const float> samples,
                                          const std::string& language, float rms,
                                          const CurrencyTest& test,
                                          const std::vector<std::string>& vocabulary) {
  // Asked once, before queuing; after that the dictation is stopped by cancelCurrent(), its bounds
  // or release(), not by this test.
  if (test.isCurrent && !test.isCurrent()) return {};
  return transcribe(samples, language, rms, CancellationTest{}, vocabulary);
}

// Cancels the dictations that noted the older number, waiting ones included, but none that begin
// later: one that noted 4 stops when the epoch becomes 5. Recording windows do not look at it.
void WhisperRecognizer::cancelCurrent() { ++dictationEpoch_; }

// Takes `params` by value, so the hooks attached for this run do not remain in the caller's copy.
void WhisperRecognizer::runWhisper(std::span<const float> samples, whisper_full_params params,
                                   WhisperRun& run) {
  run.attachTo(params);
  // Must live until whisper_full() returns; it makes the backend ask `run` between graph nodes on
  // this thread.
  speech_backend::StopScope stoppable(WhisperRun::abortAsked, &run);
  run.code = whisper_full(context_, params, samples.data(), sampleCount(samples));
}

// Returns an empty text when cancelCurrent() ended the dictation, and throws for a cancelling
// test, a release, a passed bound or a whisper failure.
std::string WhisperRecognizer::recognize(std::span<const float> samples,
                                         const std::string& language,
                                         const std::function<bool()>* shouldCancel,
                                         const std::vector<std::string>& vocabulary) {
  // With "auto" the language is noted later, in settle(), and only if the detection is confident.
  if (language != "auto") languages_->noteAsked(language);
  stopWarmUp("a dictation");
  // Taken before queuing, so time spent waiting behind another run counts towards the deadline.
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t epoch = dictationEpoch_.load();
  // The caller waits here until the work is done, which is why the lambda may capture the
  // arguments by reference.
  return queue_->syncResult([&]() -> std::string {
    const auto ownerCancelled = [&] { return dictationEpoch_.load() != epoch; };
    const auto testCancelled = [&] { return shouldCancel != nullptr && (*shouldCancel)(); };
    // Asked again on the queue, since the wait may have been long enough for a release or a
    // cancellation.
    if (freed_ || testCancelled()) throw RecognizerError::recordingCancelled();
    if (ownerCancelled()) return {};
    WhisperRun run(started + limits_.deadlineFor(samples.size()),
                   limits_.decoderStepsFor(samples.size()),
                   [&] { return releasing_.load() || ownerCancelled() || testCancelled(); });
    // How the last run ended: "" when the owner cancelled it, else the error it makes.
    const auto finish = [&]() -> std::optional<std::string> {
      // Comes first, so a dictation its owner gave up ends quietly even if it also failed or ran
      // out of time.
      if (ownerCancelled()) return std::string();
      if (testCancelled() || run.stop() == WhisperRun::Stop::cancelled) {
        throw RecognizerError::recordingCancelled();
      }
      // Goes before the code, so a run stopped at a bound is reported as unfinished and not as a
      // whisper failure.
      run.throwIfPastBounds(started);
      if (run.code != 0) throw RecognizerError::transcriptionFailed(run.code);
      return std::nullopt;
    };

    whisper_full_params params = baseParams();
    // Kept in a local because params holds only a pointer to its characters; the same goes for
    // `decoding`. Both must outlive the second run.
    const std::optional<std::string> prompt = initialPrompt(vocabulary);
    params.initial_prompt = prompt ? prompt->c_str() : nullptr;
    const std::string decoding = language == "auto" ? detectLanguage(samples, "en", run) : language;
    if (run.stop() != WhisperRun::Stop::none) {
      // A stop during detection already settles the outcome, so no decoding is started.
      if (auto answer = finish()) return *answer;
    }
    params.language = decoding.c_str();
    params.detect_language = false;
    params.audio_ctx = sizedWindow_ ? dictationAudioContext(samples.size()) : 0;
    runWhisper(samples, params, run);

    // The guard of the sized window: a run that reached its step bound, went round in circles
    // or was refused at every temperature is run again over the full window.
    const bool looped = run.stop() == WhisperRun::Stop::steps ||
                        (run.stop() == WhisperRun::Stop::none && run.code == 0 &&
                         (run.reachedLastTemperature() || repeatsItself(textTokens())));
    // Happens at most once: a run that already had the full window is not repeated, and its
    // outcome stands.
    if (params.audio_ctx != 0 && looped) {
      debug("[quendrile] whisper run with a " + std::to_string(params.audio_ctx) +
            "-position window looped; again with the full window");
      params.audio_ctx = 0;
      run.again(limits_.decoderStepsFor(samples.size()));
      runWhisper(samples, params, run);
    }
    // Judges the last run only, so a successful second run hides the bound reached by the first.
    if (auto answer = finish()) return *answer;

    std::vector<TimedSegment> segments;
    const int count = whisper_full_n_segments(context_);
    segments.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
      const char* text = whisper_full_get_segment_text(context_, i);
      // A null text becomes an empty one, which joinSegments() passes over.
      segments.push_back(TimedSegment{whisper_full_get_segment_t0(context_, i),
                                      whisper_full_get_segment_t1(context_, i),
                                      text != nullptr ? text : ""});
    }
    return joinSegments(segments);
  });
}

std::vector<int> WhisperRecognizer::textTokens() const {
  std::vector<int> tokens;
  const whisper_token endOfText = whisper_token_eot(context_);
  for (int i = 0; i < whisper_full_n_segments(context_); ++i) {
    for (int j = 0; j < whisper_full_n_tokens(context_, i); ++j) {
      const whisper_token id = whisper_full_get_token_id(context_, i, j);
      // Special tokens and timestamps have ids from end-of-text upwards; timestamps keep changing
      // and would hide a repetition from repeatsItself().
      if (id < endOfText) tokens.push_back(id);
    }
  }
  return tokens;
}

std::string WhisperRecognizer::detectLanguage(std::span<const float> samples,
                                              const std::string& fallback, WhisperRun& run) {
  const int threads = threadCount();
  // Detection runs the encoder without runWhisper(), so it needs its own scope to be stoppable.
  speech_backend::StopScope stoppable(WhisperRun::abortAsked, &run);
  // The size is tested first, so the cast to int is reached only with a count that fits.
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      whisper_pcm_to_mel(context_, samples.data(), static_cast<int>(samples.size()), threads) !=
          0) {
    return fallback;
  }
  // whisper_lang_max_id() is the highest id and not a count, hence one more entry.
  std::vector<float> probabilities(static_cast<std::size_t>(whisper_lang_max_id()) + 1, 0.0f);
  const int id = whisper_lang_auto_detect(context_, 0, threads, probabilities.data());
  std::optional<std::string> code;
  float probability = 0;
  // A failed detection gives a negative id; `code` then stays empty and settle() returns the
  // fallback.
  if (id >= 0 && static_cast<std::size_t>(id) < probabilities.size()) {
    if (const char* text = whisper_lang_str(id)) {
      code = text;
      probability = probabilities[static_cast<std::size_t>(id)];
    }
  }
  return languages_->settle(code, probability, fallback);
}

std::optional<std::string> DetectedLanguages::lastDetected() const {
  return state_.with([](const State& s) { return s.lastDetected; });
}

std::optional<std::string> DetectedLanguages::settledLanguage() const {
  return state_.with([](const State& s) { return s.settledLanguage; });
}

void DetectedLanguages::reset() {
  state_.with([](State& s) {
    s.lastDetected.reset();
    s.settledLanguage.reset();
  });
}

void DetectedLanguages::noteAsked(const std::string& language) {
  // Leaves the settled language alone, so asking for a language by name does not change what an
  // unsure detection falls back to.
  state_.with([&](State& s) { s.lastDetected = language; });
}

// An unsure detection yields to the last confident one: after a confident "de", an unsure "nl"
// gives "de". Without a confident one so far, the fallback is returned, and nothing is stored.
std::string DetectedLanguages::settle(const std::optional<std::string>& code, float probability,
                                      const std::string& fallback) {
  return state_.with([&](State& s) -> std::string {
    if (!code) return fallback;
    if (probability >= confidentDetection) {
      s.settledLanguage = *code;
      s.lastDetected = *code;
      return *code;
    }
    return s.settledLanguage.value_or(fallback);
  });
}

std::optional<std::string> WhisperRecognizer::resolvedLanguage() const {
  return languages_->lastDetected();
}

// Differs from a dictation: no vocabulary, no sized window, no second run and no use of the
// remembered languages. Its own cancellation flag stops it, so cancelCurrent() leaves it running.
RecordingWindowResult WhisperRecognizer::transcribeRecordingWindow(
    std::span<const float> samples, const std::string& language,
    RecordingCancellation& cancellation) {
  stopWarmUp("a recording window");
  const auto started = std::chrono::steady_clock::now();
  return queue_->syncResult([&]() -> RecordingWindowResult {
    if (freed_ || cancellation.isCancelled()) throw RecognizerError::recordingCancelled();
    WhisperRun run(started + limits_.deadlineFor(samples.size()),
                   limits_.decoderStepsFor(samples.size()),
                   [&] { return releasing_.load() || cancellation.isCancelled(); });
    whisper_full_params params = baseParams();
    params.initial_prompt = nullptr;
    params.language = language.c_str();
    // With "auto" whisper still detects the language and goes on to decode; true would end the run
    // right after detection.
    params.detect_language = false;
    runWhisper(samples, params, run);
    // Cancellation wins even over a run that finished, so no result is delivered for a cancelled
    // job.
    if (cancellation.isCancelled() || run.stop() == WhisperRun::Stop::cancelled) {
      throw RecognizerError::recordingCancelled();
    }
    run.throwIfPastBounds(started);
    if (run.code != 0) throw RecognizerError::transcriptionFailed(run.code);

    RecordingWindowResult result;
    const int count = whisper_full_n_segments(context_);
    for (int i = 0; i < count; ++i) {
      if (cancellation.isCancelled()) throw RecognizerError::recordingCancelled();
      const char* text = whisper_full_get_segment_text(context_, i);
      // Empty segments are dropped here, while the rest keep their times in hundredths of a
      // second.
      if (text == nullptr || text[0] == '\0') continue;
      result.segments.push_back(TimedSegment{whisper_full_get_segment_t0(context_, i),
                                             whisper_full_get_segment_t1(context_, i), text});
    }
    result.language = language;
    if (language == "auto") {
      // Without a name for the detected id the result keeps "auto".
      if (const char* detected = whisper_lang_str(whisper_full_lang_id(context_))) {
        result.language = detected;
      }
    }
    return result;
  });
}

}  // namespace quendrile::dictation
