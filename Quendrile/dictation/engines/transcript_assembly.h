// How recognised segments become one dictation text, and how the user's vocabulary becomes
// the recogniser's initial prompt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::dictation {

struct TimedSegment {
  std::int64_t start = 0;  // hundredths of a second
  std::int64_t end = 0;
  std::string text;  // as the recogniser gave it, with its own leading space
  friend bool operator==(const TimedSegment&, const TimedSegment&) = default;
};

// Joins the segments in order, skipping empty ones; a pause of 1.6 s or more between two
// kept segments becomes a blank line. The result is trimmed of spaces and line breaks.
std::string joinSegments(const std::vector<TimedSegment>& segments);

// The terms joined by ", " in their order; nothing for an empty vocabulary.
std::optional<std::string> initialPrompt(const std::vector<std::string>& vocabulary);

}  // namespace quendrile::dictation
