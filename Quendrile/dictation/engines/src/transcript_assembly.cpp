#include "Quendrile/dictation/engines/transcript_assembly.h"

#include <algorithm>

namespace quendrile::dictation {
namespace {

constexpr std::int64_t kParagraphGap = 160;  // hundredths of a second

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the UTF-8 sequence starting at `i`, and its code point (U+FFFD when malformed).
std::size_t decodeAt(const std::string& s, std::size_t i, char32_t& c) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  if (n == 0 || i + n > s.size()) {
    c = 0xFFFD;
    return 1;
  }
  c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      c = 0xFFFD;
      return 1;
    }
    c = (c << 6) | (t & 0x3F);
  }
  return n;
}

// Unicode white space and line breaks off both ends.
std::string trimmed(const std::string& text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t n = decodeAt(text, i, c);
    if (!isWhiteSpace(c)) {
      begin = std::min(begin, i);
      end = i + n;
    }
    i += n;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string();
}

}  // namespace

std::string joinSegments(const std::vector<TimedSegment>& segments) {
  std::string text;
  const TimedSegment* previous = nullptr;
  for (const auto& segment : segments) {
    if (segment.text.empty()) continue;
    if (previous != nullptr && segment.start - previous->end >= kParagraphGap) text += "\n\n";
    text += segment.text;
    previous = &segment;
  }
  return trimmed(text);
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
