// Windows of recording transcription: the 16 kHz sample clock of a recording, the decoding of
// one span through the media reader, the plan of where a window ends, and the mapping of
// the recogniser's segments onto the whole recording with stable ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/names/names.h"
#include "platform/media/audio_files.h"

namespace quendrile::recording::RecordingWindow {

inline constexpr std::int64_t sampleRate = 16000;
inline constexpr std::int64_t nominalSamples = 480000;
inline constexpr std::int64_t maxSamples = 512000;
inline constexpr float silenceRMS = 0.004f;
inline constexpr const char* algorithmVersion = "local-whisper-window-v1";

// Why a window ended.
enum class Boundary : std::uint8_t { silence, window, end };
constexpr auto name_table(names::Of<Boundary>) {
  return names::table<Boundary>(
      {{Boundary::silence, "silence"}, {Boundary::window, "window"}, {Boundary::end, "end"}});
}

struct Plan {
  std::int64_t startSample = 0;
  std::int64_t nextSample = 0;
  std::int64_t totalSamples = 0;
  Boundary boundary = Boundary::window;
  float rms = 0;

  bool done() const { return nextSample == totalSamples; }
  std::int64_t decodeCount() const { return nextSample - startSample; }
  friend bool operator==(const Plan&, const Plan&) = default;
};

struct Segment {
  std::string id;  // 32 lower-case hexadecimal digits
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string text;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// One segment as the recogniser reports it: hundredths of a second from the window start.
struct RawSegment {
  std::int64_t t0 = 0;
  std::int64_t t1 = 0;
  std::string text;
};

// 16 kHz samples in a file of `length` native frames at `nativeRate` (rounded down).
std::int64_t totalSamples(std::int64_t length, double nativeRate);

// The loudest 300 ms of the samples on a 100-ms grid (root mean square).
float maxSustainedRMS(const std::vector<float>& samples);

// Where the window that begins at startSample ends, given its decoded samples; nothing for
// an unusable request.
std::optional<Plan> plan(const std::vector<float>& samples, std::int64_t startSample,
                         std::int64_t totalSamples);

// The recogniser's segments as segments of the whole recording, in their order; blank ones
// are dropped but still count in the ids of those after them.
std::vector<Segment> segments(const std::vector<RawSegment>& raw, const std::string& sourceVersion,
                              const Plan& plan);

// Decoding one span of a recording file.
struct Span {
  std::vector<float> samples;  // 16 kHz mono, at most maxSamples
  std::int64_t totalSamples = 0;
};
// The file cannot be a recording of this system.
struct Unusable {};
// The file no longer matches what was validated.
struct Changed {};
// The reader failed; its text.
struct ReaderFailure {
  std::string message;
};
using SpanResult = std::variant<Span, Unusable, Changed, ReaderFailure>;

// The samples from startSample: up to maxSamples, fewer at the end of the recording.
SpanResult decodeSpan(platform::media::AudioFileReader& reader, std::int64_t startSample);

}  // namespace quendrile::recording::RecordingWindow
