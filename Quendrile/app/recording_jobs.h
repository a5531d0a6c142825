// The bridge's recording-job ports over the real jobs: window transcription with the lent
// Whisper model and diarization through the helper program, their answers as channel maps.
#pragma once

#include <filesystem>
#include <memory>

#include "Quendrile/app/bridge_ports.h"
#include "Quendrile/recording/capture_session.h"
#include "Quendrile/recording/recording_diarizer.h"
#include "Quendrile/recording/recording_transcriber.h"

namespace quendrile::app {

class RecordingTranscription final : public RecordingTranscriberPort {
 public:
  explicit RecordingTranscription(std::unique_ptr<recording::RecordingTranscriber> transcriber)
      : transcriber_(std::move(transcriber)) {}
  std::optional<ActiveTranscription> active() const override;
  void start(TranscriptionRequest request, std::function<void(LendRecognizer)> prepareRecognizer,
             std::function<void(const RecordingJobResult&, std::function<void()>)> finalize,
             std::function<void(RecordingJobResult)> completion) override;
  void cancel(const std::string& recordingID) override { transcriber_->cancel(recordingID); }

 private:
  std::unique_ptr<recording::RecordingTranscriber> transcriber_;
};

class RecordingDiarization final : public RecordingDiarizerPort {
 public:
  explicit RecordingDiarization(std::unique_ptr<recording::RecordingDiarizer> diarizer)
      : diarizer_(std::move(diarizer)) {}
  bool isBusy() const override { return diarizer_->isBusy(); }
  void cancelActive() override { diarizer_->cancelActive(); }
  bool isAvailable() const override { return diarizer_->isAvailable(); }
  void start(DiarizationRequest request,
             std::function<void(RecordingJobResult)> completion) override;
  void cancel(const std::string& recordingID) override { diarizer_->cancel(recordingID); }

 private:
  std::unique_ptr<recording::RecordingDiarizer> diarizer_;
};

// The meeting capture over a capture session; keeps the media library the session writes
// its chunks through.
class MeetingCapture final : public MeetingCapturePort {
 public:
  MeetingCapture(std::shared_ptr<platform::media::MediaFiles> media,
                 recording::CaptureDevices devices);
  void setOnEvent(EventHook hook) override { session_->setOnEvent(std::move(hook)); }
  void start(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM) override {
    session_->start(dir, chunkSeconds, processingPCM);
  }
  std::optional<CaptureResult> stop() override;
  bool isRecording() const override { return session_->isRecording(); }

 private:
  std::shared_ptr<platform::media::MediaFiles> media_;
  std::shared_ptr<recording::CaptureSession> session_;
};

// The installed helper and models beside the running executable (bin/): the helper in
// libexec/quendrile/, the models in share/quendrile/diarization-models/.
std::filesystem::path installedDiarizationHelper();
std::filesystem::path installedDiarizationModels();
// The recordings folder of the data folder, "<home>/.quendrile/recordings", with the links of
// the home folder resolved as the data folder answers it; an empty `home` is $HOME.
std::filesystem::path recordingsFolder(std::filesystem::path home);

}  // namespace quendrile::app
