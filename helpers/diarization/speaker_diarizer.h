// What the diarization helper needs of a diarizer: the library's speaker segments of one
// recording, behind an interface so the helper's rules also run on a scripted backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::helpers::diarization {

// One segment as the library returns it, times in seconds.
struct Segment {
  float start = 0;
  float end = 0;
  std::int32_t speaker = 0;
  float confidence = 1;
};

// One processed recording; released before the diarizer that made it.
class Diarization {
 public:
  virtual ~Diarization() = default;
  virtual std::int32_t segmentCount() const = 0;
  virtual std::int32_t speakerCount() const = 0;
  // The segments sorted by start time; nothing when the library gave no array.
  virtual std::optional<std::vector<Segment>> sortedByStart() = 0;
};

class SpeakerDiarizer {
 public:
  virtual ~SpeakerDiarizer() = default;
  virtual std::int32_t sampleRate() const = 0;
  // Nothing when processing failed.
  virtual std::unique_ptr<Diarization> process(const float* samples, std::int32_t count) = 0;
};

// Creates the diarizer over the models folder; nothing when the library refuses.
using DiarizerFactory = std::function<std::unique_ptr<SpeakerDiarizer>(const std::string& models)>;

// The sherpa-onnx backend with the fixed configuration (sherpa_diarizer.cpp).
std::unique_ptr<SpeakerDiarizer> makeSherpaDiarizer(const std::string& models);

}  // namespace quendrile::helpers::diarization
