/*
 * Splits text into trimmed, non-empty lines; the views point into the caller's text, which must
 * outlive them.
 */
#include "core/storage/src/text.h"

namespace quendrile::storage::text {

std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The last line needs no line feed: end becomes the size, and start then passes it.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace quendrile::storage::text
