// Transcription of one window of a recording with the lent on-device recogniser: the file is
// proven unchanged before decoding, after decoding and after recognition; one job at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Quendrile/dictation/engines/recording_cancellation.h"
#include "Quendrile/recording/recording_source_validator.h"
#include "core/note/recording/window.h"
#include "platform/media/audio_files.h"

namespace quendrile::dispatch {
class SerialQueue;
}
namespace quendrile::dictation {
class WhisperRecognizer;
}

namespace quendrile::recording {

class RecordingTranscriber {
 public:
  struct Request {
    std::string path;
    std::string recordingId;
    std::int64_t startSample = 0;
    std::optional<std::string> sourceVersion;
    std::string language;
  };
  struct Failure {
    std::string code;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  // The window answer or the failure.
  using Result = std::variant<note::local_recording::Window, Failure>;

  // Called once with the lent recogniser, or with nothing when none could be lent; main thread.
  using RecognizerCallback = std::function<void(std::shared_ptr<dictation::WhisperRecognizer>)>;
  using PrepareRecognizer = std::function<void(RecognizerCallback)>;
  // Called with the job's result and the continuation that completes it; main thread.
  using Finalize = std::function<void(const Result&, std::function<void()>)>;
  using Completion = std::function<void(Result)>;

  inline static const std::string kModelVersion = "ggml-large-v3-turbo-q5_0.bin";

  // `media` reads the recording files (the FFmpeg backend unless a test gives its own);
  // `open` opens them for reading (openRecordingFile unless a test gives its own).
  explicit RecordingTranscriber(const std::filesystem::path& recordingsRoot,
                                std::shared_ptr<platform::media::MediaFiles> media = nullptr,
                                OpenRecording open = nullptr);
  ~RecordingTranscriber();
  RecordingTranscriber(const RecordingTranscriber&) = delete;
  RecordingTranscriber& operator=(const RecordingTranscriber&) = delete;

  // Main thread only, like everything below.
  bool isBusy() const { return active_.has_value(); }
  // The running job's recording id and token.
  std::optional<std::pair<std::string, std::shared_ptr<dictation::RecordingCancellation>>> active()
      const;
  // Cancels the running job when it is `recordingId`'s; the job then ends by itself.
  void cancel(const std::string& recordingId);
  void start(Request request, PrepareRecognizer prepareRecognizer, Finalize finalize,
             Completion completion);

 private:
  struct Job;
  void decode(std::shared_ptr<Job> job, std::shared_ptr<dictation::WhisperRecognizer> recognizer);
  Result run(const Request& request, dictation::WhisperRecognizer& recognizer,
             dictation::RecordingCancellation& token);
  void finish(std::shared_ptr<Job> job, Result result);
  bool isActive(const Job& job) const;

  std::unique_ptr<dispatch::SerialQueue> queue_;
  RecordingSourceValidator validator_;
  std::shared_ptr<platform::media::MediaFiles> media_;
  OpenRecording open_;
  std::optional<std::pair<std::string, std::shared_ptr<Job>>> active_;
  // Outlives queued work that finishes after the transcriber is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quendrile::recording
