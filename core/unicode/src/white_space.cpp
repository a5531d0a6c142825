/*
 * Trims UTF-8 text from both ends, one scalar at a time, and returns a view into the caller's
 * bytes. An ill-formed byte counts as content, so trimming stops there and such text is not blank.
 */
#include "core/unicode/white_space.h"

#include "core/unicode/properties.h"
#include "core/unicode/utf8.h"

namespace quendrile::unicode {

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Scalar s = scalar_at(text, begin, IllFormed::each_byte);
    if (!s.well_formed || !is_white_space(s.value)) break;
    begin += s.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const Scalar s = scalar_before(text, end);
    if (!s.well_formed || s.offset < begin || !is_white_space(s.value)) break;
    end = s.offset;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace quendrile::unicode
