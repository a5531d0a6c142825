/*
 * Normalises white space line by line in UTF-32, with a UTF-8 wrapper around it. Lines are
 * trimmed, inner runs shrink to one character, and line_breaks carries the count of consecutive
 * line feeds from one line to the next.
 */
#include "core/cleanup/cleanup.h"
#include "core/cleanup/src/lib/steps.h"
#include "core/cleanup/src/lib/unicode.h"

namespace quendrile::cleanup {

std::u32string normalize_whitespace_u32(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  int line_breaks = 0;
  size_t start = 0;
  std::u32string collapsed;
  while (start < text.size()) {
    const size_t newline = text.find(U'\n', start);
    const bool ended_with_newline = newline != std::u32string_view::npos;
    const size_t end = ended_with_newline ? newline : text.size();
    const std::u32string_view piece = text.substr(start, end - start);
    start = ended_with_newline ? newline + 1 : text.size();

    // Every run of white space shrinks to its first character; the ends are trimmed.
    collapsed.clear();
    bool previous_space = false;
    for (char32_t c : piece) {
      const bool space = is_whitespace(c);
      if (!(space && previous_space)) collapsed.push_back(c);
      previous_space = space;
    }
    // The view points into collapsed, so it must be appended before the next line clears that
    // buffer.
    const std::u32string_view line = trim(collapsed);

    if (!line.empty()) {
      out.append(line);
      if (ended_with_newline) {
        out.push_back(U'\n');
        line_breaks = 1;
      } else {
        line_breaks = 0;
      }
    } else if (ended_with_newline) {
      ++line_breaks;
      // Two line feeds in a row make one blank line, so "a\n\n\n\nb" becomes "a\n\nb".
      if (line_breaks < 3) out.push_back(U'\n');
    }
  }
  const size_t first = out.find_first_not_of(U'\n');
  // Nothing but line feeds was written, so the text had no visible line.
  if (first == std::u32string::npos) return {};
  const size_t last = out.find_last_not_of(U'\n');
  return out.substr(first, last - first + 1);
}

std::string normalize_whitespace(std::string_view text) {
  return encode_utf8(normalize_whitespace_u32(decode_utf8(text)));
}

}  // namespace quendrile::cleanup
