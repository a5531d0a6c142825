/*
 * Adapts the recording library's transcriber, diarizer and capture session to the types the
 * application layer uses. Requests are moved field by field into the library's form, and results
 * come back through one conversion as either a channel value or a failure code. It also works out
 * where the diarization helper, its models and the user's recordings live.
 */
#include "Quendrile/app/recording_jobs.h"

#include <cstdlib>

#include "Quendrile/recording/recording_answers.h"
#include "platform/process/running_program.h"

namespace quendrile::app {

namespace {

// One conversion for both jobs: the record becomes its channel map, a failure its code.
template <class Result>
RecordingJobResult jobResult(const Result& result) {
  // The library's result is a variant with the record at index 0 and the failure at index 1; just
  // the failure's code is passed on.
  if (const auto* failure = std::get_if<1>(&result)) return RecordingJobFailure{failure->code};
  return recording::answerValue(std::get<0>(result));
}

}  // namespace

std::optional<ActiveTranscription> RecordingTranscription::active() const {
  auto running = transcriber_->active();
  if (!running) return std::nullopt;
  return ActiveTranscription{std::move(running->first), std::move(running->second)};
}

void RecordingTranscription::start(
    TranscriptionRequest request, std::function<void(LendRecognizer)> prepareRecognizer,
    std::function<void(const RecordingJobResult&, std::function<void()>)> finalize,
    std::function<void(RecordingJobResult)> completion) {
  // The initializer is positional, so its order must match the library's request fields. The
  // result is converted twice, once for finalize and once for completion, and finalize gets the
  // library's done callback to call when it has finished.
  transcriber_->start(
      {std::move(request.path), std::move(request.recordingID), request.startSample,
       std::move(request.sourceVersion), std::move(request.language)},
      std::move(prepareRecognizer),
      [finalize = std::move(finalize)](const recording::RecordingTranscriber::Result& result,
                                       std::function<void()> done) {
        finalize(jobResult(result), std::move(done));
      },
      [completion = std::move(completion)](recording::RecordingTranscriber::Result result) {
        completion(jobResult(result));
      });
}

void RecordingDiarization::start(DiarizationRequest request,
                                 std::function<void(RecordingJobResult)> completion) {
  diarizer_->start(
      {std::move(request.path), std::move(request.recordingID), std::move(request.sourceVersion)},
      [completion = std::move(completion)](recording::RecordingDiarizer::Result result) {
        completion(jobResult(result));
      });
}

// session_ is built from *media_, so media_ must be declared before it in the class; members are
// initialized in declaration order, not in the order written here.
MeetingCapture::MeetingCapture(std::shared_ptr<platform::media::MediaFiles> media,
                               recording::CaptureDevices devices)
    : media_(std::move(media)),
      session_(recording::CaptureSession::make(*media_, std::move(devices))) {}

std::optional<CaptureResult> MeetingCapture::stop() {
  // No result means there was nothing to stop, which callers see as nullopt instead of an empty
  // capture.
  auto stopped = session_->stop();
  if (!stopped) return std::nullopt;
  return CaptureResult{std::move(stopped->chunks), stopped->durationSeconds, stopped->aecEnabled};
}

std::filesystem::path installedDiarizationHelper() {
  return platform::process::installPrefix() / "libexec" / "quendrile" /
         "quendrile-diarization-helper";
}

std::filesystem::path installedDiarizationModels() {
  return platform::process::installPrefix() / "share" / "quendrile" / "diarization-models";
}

std::filesystem::path recordingsFolder(std::filesystem::path home) {
  // HOME is a fallback for an empty argument; a home given by the caller takes precedence.
  if (home.empty()) {
    const char* variable = std::getenv("HOME");
    if (variable) home = variable;
  }
  std::error_code error;
  // Links in the home path are resolved so that later containment checks compare real locations;
  // if that fails, the path is used as given.
  if (auto resolved = std::filesystem::weakly_canonical(home, error); !error) home = resolved;
  return home / ".quendrile" / "recordings";
}

}  // namespace quendrile::app
