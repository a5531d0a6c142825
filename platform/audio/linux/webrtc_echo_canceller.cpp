#include "platform/audio/linux/webrtc_echo_canceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <string>

namespace quendrile::platform {
namespace {

class WebRtcEchoCanceller final : public EchoCanceller {
 public:
  WebRtcEchoCanceller() {
    webrtc::Config config;
    // The longer filter (128 ms) and the library's own delay estimate: what plays reaches the
    // microphone after a delay known only roughly (the output's buffering, the room).
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    processing_.reset(webrtc::AudioProcessing::Create(config));
    if (!processing_) throw EchoCancellerError("the audio processing could not be created");
    webrtc::EchoCancellation& aec = *processing_->echo_cancellation();
    check(aec.enable_drift_compensation(false), "drift compensation");
    // The gentlest suppressor: the filter takes the echo out, and a stronger suppressor takes
    // the local voice with it whenever both sides speak (a recording loses those words).
    check(aec.set_suppression_level(webrtc::EchoCancellation::kLowSuppression),
          "suppression level");
    check(aec.Enable(true), "echo cancellation");
    webrtc::ProcessingConfig streams{{stream_, stream_, stream_, stream_}};
    check(processing_->Initialize(streams), "initialisation");
  }

  void render(const float* frame) override {
    const float* source[] = {frame};
    float* dest[] = {renderScratch_};
    check(processing_->ProcessReverseStream(source, stream_, stream_, dest), "far-end frame");
  }

  void capture(float* frame, int delayMs) override {
    processing_->set_stream_delay_ms(delayMs);
    float* channel[] = {frame};
    check(processing_->ProcessStream(channel, stream_, stream_, channel), "near-end frame");
  }

 private:
  static void check(int status, const char* what) {
    // The one warning (a delay out of range, clamped) is no failure.
    if (status != webrtc::AudioProcessing::kNoError &&
        status != webrtc::AudioProcessing::kBadStreamParameterWarning) {
      throw EchoCancellerError(std::string("WebRTC audio processing refused the ") + what + " (" +
                               std::to_string(status) + ")");
    }
  }

  const webrtc::StreamConfig stream_{kSampleRate, 1};
  std::unique_ptr<webrtc::AudioProcessing> processing_;
  float renderScratch_[kFrameSamples] = {};
};

}  // namespace

std::unique_ptr<EchoCanceller> makeWebRtcEchoCanceller() {
  return std::make_unique<WebRtcEchoCanceller>();
}

}  // namespace quendrile::platform
