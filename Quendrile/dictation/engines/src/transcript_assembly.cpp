/*
 * Joins timed segments into one trimmed text with paragraph breaks at long pauses, and turns a
 * vocabulary into a comma-separated prompt.
 */
#include "Quendrile/dictation/engines/transcript_assembly.h"

#include "core/unicode/white_space.h"

namespace quendrile::dictation {
namespace {

constexpr std::int64_t kParagraphGap = 160;  // hundredths of a second

}  // namespace

std::string joinSegments(const std::vector<TimedSegment>& segments) {
  std::string text;
  const TimedSegment* previous = nullptr;
  for (const auto& segment : segments) {
    // Skipped before `previous` is set, so a pause is measured across an empty segment.
    if (segment.text.empty()) continue;
    // After an end at 500, a start at 660 opens a paragraph and one at 659 does not.
    if (previous != nullptr && segment.start - previous->end >= kParagraphGap) text += "\n\n";
    text += segment.text;
    previous = &segment;
  }
  return std::string(unicode::trim_white_space(text));
}

std::optional<std::string> initialPrompt(const std::vector<std::string>& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  std::string prompt;
  for (std::size_t i = 0; i < vocabulary.size(); ++i) {
    if (i > 0) prompt += ", ";
    prompt += vocabulary[i];
  }
  return prompt;
}

}  // namespace quendrile::dictation
