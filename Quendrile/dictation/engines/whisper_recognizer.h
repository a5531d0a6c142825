// The on-device speech recogniser: one loaded whisper.cpp model, used one call at a time on
// its own queue for dictations (samples in, text out) and meeting-recording windows (timed
// segments and the language out). Every recognition is bounded in time and decoder steps and
// can be stopped within a graph node; a short dictation is encoded with a window sized to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quendrile/dictation/engines/recognition_limits.h"
#include "Quendrile/dictation/engines/recognizer.h"
#include "Quendrile/dictation/engines/recording_cancellation.h"
#include "Quendrile/dictation/engines/transcript_assembly.h"
#include "platform/dispatch/guarded.h"
#include "platform/log/log_sink.h"

struct whisper_context;
struct whisper_full_params;

namespace quendrile::dispatch {
class SerialQueue;
}

namespace quendrile::dictation {

class WhisperRun;

// A test asked before and during a dictation transcription; true stops it.
struct CancellationTest {
  std::function<bool()> shouldCancel;
};

// Segments of one recording window (times in hundredths of a second from the window's first
// sample, text exactly as recognised) and the language they were recognised in.
struct RecordingWindowResult {
  std::vector<TimedSegment> segments;
  std::string language;
};

// The languages dictations detected, shared by the recognisers of one owner (the engines of a
// bridge), so that a new model starts from what the last one settled. Any thread.
class DetectedLanguages {
 public:
  // A detected language is trusted from this probability on.
  static constexpr float confidentDetection = 0.85f;

  // The language of the last dictation: the one asked for, or the last confident detection.
  std::optional<std::string> lastDetected() const;
  std::optional<std::string> settledLanguage() const;
  // Forgets both (a new user session starts from nothing).
  void reset();
  // A dictation asked for `language` (not "auto").
  void noteAsked(const std::string& language);
  // The language a dictation decodes in after a detection of `code` (nothing when the
  // detection failed) with `probability`: a confident detection settles the language, an
  // unconfident one keeps the settled language, else `fallback`.
  std::string settle(const std::optional<std::string>& code, float probability,
                     const std::string& fallback);

 private:
  struct State {
    std::optional<std::string> lastDetected;
    std::optional<std::string> settledLanguage;
  };
  dispatch::Guarded<State> state_;
};

struct WhisperRecognizerOptions {
  // Silent recognitions on the recogniser's queue right after loading, one with each window
  // size dictations use, smallest first. A dictation or window that arrives meanwhile stops
  // them and runs next; release() stops them too.
  bool warmUp = true;
  // Debug-level lines (the warm-up's time). Empty: standard error when the environment sets
  // QUENDRILE_DEBUG to a non-empty value, nowhere otherwise.
  platform::LogSink debugLog;
  // A dictation shorter than whisper's 30-s window is encoded with a window sized to it (see
  // dictationAudioContext); false: every recognition encodes the full window.
  bool sizedWindow = true;
  // The deadline and decoder-step bound of every recognition.
  RecognitionLimits limits = {};
};

class WhisperRecognizer final : public Recognizer {
 public:
  class RecognizerError : public RecognizerFailure {
   public:
    enum class Kind {
      modelMissing,
      modelUnreadable,
      transcriptionFailed,
      recordingCancelled,
      unfinished
    };

    static RecognizerError modelMissing(const std::string& path);
    static RecognizerError modelUnreadable(const std::string& path);
    static RecognizerError transcriptionFailed(std::int32_t code);
    static RecognizerError recordingCancelled();
    // Past its deadline or its token bound; `why` says which. Its reason word is "unfinished".
    static RecognizerError unfinished(const std::string& why);

    Kind kind() const { return kind_; }
    // The model path of the model errors, empty otherwise.
    const std::string& path() const { return path_; }
    // whisper.cpp's result code of transcriptionFailed, 0 otherwise.
    std::int32_t code() const { return code_; }

   private:
    RecognizerError(Kind kind, const std::string& description, std::string path, std::int32_t code,
                    std::string reason = {})
        : RecognizerFailure(description, std::move(reason)),
          kind_(kind),
          path_(std::move(path)),
          code_(code) {}
    Kind kind_;
    std::string path_;
    std::int32_t code_;
  };

  // Captures quieter than this (root mean square) are silence and are not recognised.
  static constexpr float silenceRms = 0.004f;
  static constexpr float confidentDetection = DetectedLanguages::confidentDetection;

  // Loads the model; throws RecognizerError (modelMissing, modelUnreadable).
  explicit WhisperRecognizer(std::string modelPath);
  // `languages`: where dictations note and settle their languages; empty: the recogniser's own.
  WhisperRecognizer(std::string modelPath, WhisperRecognizerOptions options,
                    std::shared_ptr<DetectedLanguages> languages = {});
  // Stops the warm-up and releases the model (waiting for a running call).
  ~WhisperRecognizer() override;
  WhisperRecognizer(const WhisperRecognizer&) = delete;
  WhisperRecognizer& operator=(const WhisperRecognizer&) = delete;

  const std::string& modelPath() const { return modelPath_; }

  // Dictation recognition of one whole capture. Throws RecognizerError; a dictation stopped by
  // cancelCurrent() answers "".
  std::string transcribe(std::span<const float> samples, const std::string& language,
                         float rms) override;
  // With `vocabulary` as the prompt (none when it is empty).
  std::string transcribe(std::span<const float> samples, const std::string& language, float rms,
                         const CancellationTest& test,
                         const std::vector<std::string>& vocabulary = {});
  // The session's form: the currency test asked once before, the owner's vocabulary as the
  // prompt.
  std::string transcribe(std::span<const float> samples, const std::string& language, float rms,
                         const CurrencyTest& test,
                         const std::vector<std::string>& vocabulary) override;
  using Recognizer::transcribe;
  std::optional<std::string> resolvedLanguage() const override;
  // Stops the dictation recognition running now (within a graph node) and any that has already
  // asked for the queue; dictations asked for later run as usual. Recording windows go on.
  void cancelCurrent() override;

  // Recognition of one window of a meeting recording. Throws RecognizerError.
  RecordingWindowResult transcribeRecordingWindow(std::span<const float> samples,
                                                  const std::string& language,
                                                  RecordingCancellation& cancellation);

  // Stops the warm-up, then frees the model once; later calls do nothing, later recognition fails
  // with recordingCancelled (silent captures still answer "").
  void release();

  // The detected languages this recogniser notes and settles (see the options).
  DetectedLanguages& languages() const { return *languages_; }

  // The whisper.cpp parameters every recognition starts from: greedy sampling on threadCount()
  // threads, no translation, no context carried between calls, no single-segment mode, nothing
  // printed, blank suppression. Callers set the language, prompt and callbacks.
  static whisper_full_params baseParams();

  // Worker threads for one call: all processors but two, at least one, at most eight.
  static int threadCount();
  static int threadCountFor(long processors);

 private:
  std::string recognize(std::span<const float> samples, const std::string& language,
                        const std::function<bool()>* shouldCancel,
                        const std::vector<std::string>& vocabulary);
  // One whisper_full over `samples` with `params` and `run`'s bounds; the run tells how it ended.
  void runWhisper(std::span<const float> samples, whisper_full_params params, WhisperRun& run);
  std::string detectLanguage(std::span<const float> samples, const std::string& fallback,
                             WhisperRun& run);
  // The text tokens of the last run's segments, in order.
  std::vector<int> textTokens() const;
  void warmUp();
  // Makes a warm-up that has not finished stop at its next check; `by` names who asked.
  void stopWarmUp(const char* by);
  void debug(const std::string& line) const;

  whisper_context* context_ = nullptr;
  std::unique_ptr<dispatch::SerialQueue> queue_;
  std::string modelPath_;
  bool freed_ = false;  // only on the queue
  platform::LogSink debugLog_;
  bool sizedWindow_ = true;
  RecognitionLimits limits_;
  std::shared_ptr<DetectedLanguages> languages_;
  // Moved on by cancelCurrent(); a dictation stops when it differs from the value it began with.
  std::atomic<std::uint64_t> dictationEpoch_{0};
  std::atomic<bool> releasing_{false};
  std::atomic<bool> warmUpStop_{false};
  std::atomic<bool> warmUpOver_{true};
};

}  // namespace quendrile::dictation
