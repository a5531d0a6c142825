// The diarization helper's rules: its command line, the checks of the samples file on
// standard input, the pinning of the model files, the rendering of speaker turns, the parent
// watchdog, and the whole run over a diarizer given by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/diarization/speaker_diarizer.h"

namespace quendrile::helpers::diarization {

inline constexpr std::int64_t kMaxSamples = 43'200'000;  // 45 minutes at 16 kHz
inline constexpr std::int64_t kSegmentationBytes = 5'992'913;
inline constexpr std::int64_t kEmbeddingBytes = 26'530'550;
inline constexpr std::size_t kMaxOutputBytes = 1'048'576;
inline constexpr std::int32_t kMaxSegments = 8192;
inline constexpr std::int32_t kMaxSpeakers = 32;

// The expected SHA-256 digests (64 lower-case hexadecimal characters) of the two models.
struct Pins {
  std::string segmentation;
  std::string embedding;
};

// The sample count: a whole base-10 integer (strtoll's rules) from 1 to kMaxSamples.
std::optional<std::int64_t> parseCount(const char* text);

// A regular file owned by this user, mode exactly 0600, of exactly 4 × count bytes.
bool acceptableSamplesInput(int fd, std::int64_t count);

// The file at `path` (no link) has exactly `size` bytes and the digest `sha256`. The size is
// checked before anything is read.
bool isPinned(const std::string& path, std::int64_t size, std::string_view sha256);

// The answer object for `count` samples, or nothing when a segment breaks the rules.
std::optional<std::string> renderTurns(const std::vector<Segment>& segments, std::int64_t count);

// Ends the process with status 2 as soon as the parent ends; false when it cannot watch.
bool startParentWatchdog();

// The whole program; answers the exit status (0 or 1). A samples file cut short while it is
// read ends the process with status 1 and "diarization_samples_truncated" on standard error.
int runHelper(int argc, const char* const* argv, const Pins& pins, const DiarizerFactory& factory);

}  // namespace quendrile::helpers::diarization
