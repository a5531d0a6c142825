// Speaker turns of one finished recording through the diarization helper program: the file
// is proven unchanged, decoded to 16 kHz mono samples in a nameless private file, and the
// helper runs on them under a deadline, a resident-memory ceiling and cancellation; only an
// answer that passes every rule is used. One attempt at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Quendrile/recording/recording_source_validator.h"
#include "core/note/recording/window.h"
#include "platform/media/audio_files.h"

namespace quendrile::dispatch {
class SerialQueue;
}

namespace quendrile::recording {

class RecordingDiarizer {
 public:
  struct Request {
    std::string path;
    std::string recordingId;
    std::optional<std::string> sourceVersion;
  };
  struct Failure {
    std::string code;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  using Result = std::variant<note::local_recording::DiarizationResult, Failure>;
  using Completion = std::function<void(Result)>;

  // The limits of one helper run and where its samples go; tests shorten them.
  struct Limits {
    std::function<std::chrono::milliseconds(std::int64_t samples)> deadline = standardDeadline;
    std::int64_t residentBytes = 1'073'741'824;
    std::chrono::milliseconds pollInterval{100};
    std::chrono::milliseconds terminateGrace{1000};
    std::chrono::milliseconds outputWait{2000};
    // The resident size of a running, unreaped child; nothing when it cannot be read.
    std::function<std::optional<std::int64_t>(pid_t)> residentSize = procfsResidentSize;
    // Where the samples file is made: $TMPDIR, else /tmp, when empty.
    std::filesystem::path temporaryFolder;
    // Makes the samples file by name, then unlinks it, as where nameless files are refused.
    bool namedSamplesFile = false;
    // Opens the recording for reading once it is proven unchanged.
    OpenRecording openRecording = openRecordingFile;
  };

  inline static const std::string kAlgorithmVersion =
      "sherpa-onnx-1.13.8-pyannote3-wespeaker-resnet34-1s45m-v1";
  static constexpr std::int64_t kMaxSamples = 43'200'000;
  static constexpr std::int64_t kSegmentationBytes = 5'992'913;
  static constexpr std::int64_t kEmbeddingBytes = 26'530'550;
  static constexpr std::size_t kMaxOutputBytes = 1'048'576;

  // 3 s per minute of audio (3 × N / 16,000 s), at least 90 s and at most 1,800 s.
  static std::chrono::milliseconds standardDeadline(std::int64_t samples);
  // Resident pages × page size, from /proc/<pid>/statm.
  static std::optional<std::int64_t> procfsResidentSize(pid_t pid);
  // The "seg-…+emb-…" label of the pinned models.
  static std::string modelVersion();

  // The turns of a helper's answer for `totalSamples`, or the failure "diarization_protocol".
  static std::variant<std::vector<note::local_recording::DiarizationTurn>, Failure>
  validateHelperResult(std::string_view bytes, std::int64_t totalSamples);

  RecordingDiarizer(const std::filesystem::path& recordingsRoot, std::filesystem::path helper,
                    std::filesystem::path models);
  // `media` reads the recording files (the FFmpeg backend unless a test gives its own).
  RecordingDiarizer(const std::filesystem::path& recordingsRoot, std::filesystem::path helper,
                    std::filesystem::path models, Limits limits,
                    std::shared_ptr<platform::media::MediaFiles> media = nullptr);
  ~RecordingDiarizer();
  RecordingDiarizer(const RecordingDiarizer&) = delete;
  RecordingDiarizer& operator=(const RecordingDiarizer&) = delete;

  // The helper is an executable file and both models are regular files (no links) of their
  // exact sizes. Nothing is hashed.
  bool isAvailable() const;
  // Main thread only, like everything below.
  bool isBusy() const { return active_.has_value(); }
  // The completion runs on the main thread, exactly once.
  void start(Request request, Completion completion);
  void cancel(const std::string& recordingId);
  void cancelActive();

 private:
  class Attempt;
  Result run(const Request& request, Attempt& attempt);
  std::string execute(int input, std::int64_t samples, Attempt& attempt);

  std::unique_ptr<dispatch::SerialQueue> queue_;
  RecordingSourceValidator validator_;
  std::filesystem::path helper_;
  std::filesystem::path models_;
  Limits limits_;
  std::shared_ptr<platform::media::MediaFiles> media_;
  std::optional<std::pair<std::string, std::shared_ptr<Attempt>>> active_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quendrile::recording
