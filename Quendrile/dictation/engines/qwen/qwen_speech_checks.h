// The two cheap checks that keep silence, breathing and room noise away from the Qwen helper:
// a loudness gate over 20-ms frames and a voice detector fed in half-second to one-second
// blocks.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace quendrile::dictation {

namespace QwenSpeechGate {
inline constexpr float minimumSessionRms = 0.004f;
inline constexpr std::size_t minimumSamples = 2'880;  // 0.18 s
inline constexpr std::size_t frameSamples = 320;      // 20 ms
inline constexpr int minimumRun = 5;                  // 100 ms of consecutive voiced frames
inline constexpr int minimumVoiced = 9;               // 180 ms of voiced frames in all
// Whether the capture is loud enough, long enough and voiced long enough to hold speech.
bool accepts(std::span<const float> samples, float rms);
}  // namespace QwenSpeechGate

// The voice detector could not be used or its analysis failed.
class ClassifierUnavailable : public std::runtime_error {
 public:
  ClassifierUnavailable() : std::runtime_error("The speech classifier is not available") {}
};

// One analysis: blocks of 16 kHz samples in order, each analysed at its start position.
class SpeechAnalysis {
 public:
  virtual ~SpeechAnalysis() = default;
  // Analyses a block that starts `position` samples into the capture. Throws
  // ClassifierUnavailable when the analysis fails.
  virtual void analyze(std::span<const float> block, std::size_t position) = 0;
  // Delivers what is outstanding.
  virtual void complete() = 0;
  // A window so far was speech with a confidence of at least one half.
  virtual bool speechFound() const = 0;
};

// Makes analyses; each call shares nothing with another.
class SpeechClassifier {
 public:
  virtual ~SpeechClassifier() = default;
  // Throws ClassifierUnavailable when no analysis can be made.
  virtual std::unique_ptr<SpeechAnalysis> start() = 0;
};

// WebRTC audio processing's voice detection over 10-ms frames: a half-second window (windows
// every quarter second) is speech when at least half of its frames are voiced.
class WebRtcSpeechClassifier final : public SpeechClassifier {
 public:
  static constexpr std::size_t frameSamples = 160;
  static constexpr std::size_t windowFrames = 50;
  static constexpr std::size_t windowStepFrames = 25;
  std::unique_ptr<SpeechAnalysis> start() override;
};

namespace QwenVoiceActivity {
inline constexpr std::size_t minimumBlock = 8'000;   // 0.5 s
inline constexpr std::size_t maximumBlock = 16'000;  // 1 s
// Feeds the capture block by block until speech is found; false for no samples. Throws
// ClassifierUnavailable.
bool accepts(std::span<const float> samples, SpeechClassifier& classifier);
}  // namespace QwenVoiceActivity

}  // namespace quendrile::dictation
