#include "core/cleanup/cleanup.h"
#include "core/cleanup/src/steps.h"
#include "core/unicode/properties.h"
#include "core/unicode/utf32.h"

namespace quendrile::cleanup {
namespace {

// Produces the normalised form of `text` character by character into `sink`, which returns
// false to stop early. Line feeds are held back until a following line is written, so the
// result never starts or ends with one.
template <typename Sink>
void normalize_into(std::u32string_view text, Sink&& sink) {
  bool wrote_line = false;
  int pending_newlines = 0;
  int line_breaks = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find(U'\n', start);
    const bool ended_with_newline = newline != std::u32string_view::npos;
    const size_t end = ended_with_newline ? newline : text.size();
    const std::u32string_view line = unicode::trim_white_space(text.substr(start, end - start));
    start = ended_with_newline ? newline + 1 : text.size();

    if (!line.empty()) {
      if (wrote_line) {
        for (; pending_newlines > 0; --pending_newlines) {
          if (!sink(U'\n')) return;
        }
      }
      pending_newlines = 0;
      // Every run of white space inside the line shrinks to its first character.
      bool previous_space = false;
      for (char32_t c : line) {
        const bool space = unicode::is_white_space(c);
        if (!(space && previous_space) && !sink(c)) return;
        previous_space = space;
      }
      wrote_line = true;
      if (ended_with_newline) {
        pending_newlines = 1;
        line_breaks = 1;
      } else {
        line_breaks = 0;
      }
    } else if (ended_with_newline) {
      // Runs of blank lines shrink to one blank line.
      ++line_breaks;
      if (line_breaks < 3) ++pending_newlines;
    }
  }
}

}  // namespace

std::u32string normalize_whitespace_u32(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  normalize_into(text, [&](char32_t c) {
    out.push_back(c);
    return true;
  });
  return out;
}

bool is_whitespace_normalized(std::u32string_view text) {
  size_t position = 0;
  bool equal = true;
  normalize_into(text, [&](char32_t c) {
    equal = position < text.size() && text[position] == c;
    ++position;
    return equal;
  });
  return equal && position == text.size();
}

std::string normalize_whitespace(std::string_view text) {
  return unicode::to_utf8(normalize_whitespace_u32(unicode::to_utf32(text)));
}

}  // namespace quendrile::cleanup
