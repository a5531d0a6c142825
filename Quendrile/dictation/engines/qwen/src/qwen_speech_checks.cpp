/*
 * Decides whether audio contains enough speech to be worth transcribing. QwenSpeechGate looks only
 * at frame levels relative to the session's level. QwenVoiceActivity feeds blocks to an analysis
 * from a SpeechClassifier and stops once speech is found; the WebRTC version judges a sliding
 * window of voiced frames.
 */
#include "Quendrile/dictation/engines/qwen/qwen_speech_checks.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace quendrile::dictation {

bool QwenSpeechGate::accepts(std::span<const float> samples, float rms) {
  if (!std::isfinite(rms) || rms < minimumSessionRms || samples.size() < minimumSamples) {
    return false;
  }
  // A quarter of the session level, but at least 0.004: an rms of 0.1 gives 0.025, while 0.01
  // would give 0.0025 and is raised.
  const float threshold = std::max(0.25f * rms, 0.004f);
  int voiced = 0;
  int run = 0;
  int longestRun = 0;
  // Only whole frames are measured; a shorter rest at the end is ignored.
  for (std::size_t start = 0; start + frameSamples <= samples.size(); start += frameSamples) {
    double sum = 0;
    for (std::size_t i = start; i < start + frameSamples; ++i) {
      if (!std::isfinite(samples[i])) return false;
      sum += double(samples[i]) * double(samples[i]);
    }
    if (std::sqrt(sum / frameSamples) >= threshold) {
      ++voiced;
      longestRun = std::max(longestRun, ++run);
    } else {
      run = 0;
    }
  }
  // Both are needed: one unbroken stretch, which scattered clicks do not give, and enough voiced
  // frames overall.
  return longestRun >= minimumRun && voiced >= minimumVoiced;
}

bool QwenVoiceActivity::accepts(std::span<const float> samples, SpeechClassifier& classifier) {
  if (samples.empty()) return false;
  const std::unique_ptr<SpeechAnalysis> analysis = classifier.start();
  std::vector<float> block;
  for (std::size_t position = 0; position < samples.size();) {
    if (analysis->speechFound()) break;
    const std::size_t remaining = samples.size() - position;
    // A short rest is padded with zeros to the minimum. With limits of 4 and 10, 23 samples go out
    // as 10, 10 and then 3 with one zero. The position advances by real samples only.
    const std::size_t capacity = std::clamp(remaining, minimumBlock, maximumBlock);
    const std::size_t real = std::min(remaining, maximumBlock);
    block.assign(capacity, 0.0f);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(position), real, block.begin());
    analysis->analyze(block, position);
    position += real;
  }
  // Also called after an early stop, so an analysis can finish its work before the final question.
  analysis->complete();
  return analysis->speechFound();
}

namespace {

class WebRtcAnalysis final : public SpeechAnalysis {
 public:
  WebRtcAnalysis() : processing_(webrtc::AudioProcessing::Create()) {
    if (!processing_ || processing_->voice_detection()->Enable(true) != 0 ||
        processing_->voice_detection()->set_likelihood(
            webrtc::VoiceDetection::kModerateLikelihood) != 0 ||
        processing_->voice_detection()->set_frame_size_ms(10) != 0) {
      throw ClassifierUnavailable();
    }
  }

  void analyze(std::span<const float> block, std::size_t) override {
    // Ten milliseconds at 16 kHz are 160 samples, and ProcessStream expects exactly that many per
    // call. An incomplete frame at the end of a block is not carried into the next.
    const webrtc::StreamConfig config(16'000, 1);
    std::vector<float> frame(WebRtcSpeechClassifier::frameSamples);
    for (std::size_t at = 0; at + frame.size() <= block.size(); at += frame.size()) {
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at), frame.size(), frame.begin());
      float* channel = frame.data();
      if (processing_->ProcessStream(&channel, config, config, &channel) != 0) {
        throw ClassifierUnavailable();
      }
      addFrame(processing_->voice_detection()->stream_has_voice());
    }
  }

  void complete() override {}
  bool speechFound() const override { return found_; }

 private:
  void addFrame(bool voiced) {
    window_.push_back(voiced);
    if (window_.size() > WebRtcSpeechClassifier::windowFrames) window_.pop_front();
    ++frames_;
    // The window is first judged when full, then once per step: with a window of 10 and a step of
    // 5, after frames 10, 15 and 20. Testing the size first also keeps the unsigned subtraction
    // from wrapping.
    if (window_.size() == WebRtcSpeechClassifier::windowFrames &&
        (frames_ - WebRtcSpeechClassifier::windowFrames) %
                WebRtcSpeechClassifier::windowStepFrames ==
            0) {
      const auto voicedFrames = std::count(window_.begin(), window_.end(), true);
      // A confidence of at least one half: half of the window's frames voiced.
      if (2 * static_cast<std::size_t>(voicedFrames) >= WebRtcSpeechClassifier::windowFrames) {
        // Never cleared again, so later silence does not undo it.
        found_ = true;
      }
    }
  }

  std::unique_ptr<webrtc::AudioProcessing> processing_;
  std::deque<bool> window_;
  std::size_t frames_ = 0;
  bool found_ = false;
};

}  // namespace

// Each call gives a new analysis, so no window or result carries over between recordings.
std::unique_ptr<SpeechAnalysis> WebRtcSpeechClassifier::start() {
  return std::make_unique<WebRtcAnalysis>();
}

}  // namespace quendrile::dictation
