/*
 * Puts a length limit in front of the shared trimming helper; the blank check goes through the
 * same limit, so an oversized text never counts as blank.
 */
#include "core/app_context/unicode_space.h"

#include <cstdint>
#include <limits>

#include "core/unicode/white_space.h"

namespace quendrile {

std::string_view trim_white_space(std::string_view text) {
  constexpr auto kLongest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (text.size() > kLongest) return text;
  return unicode::trim_white_space(text);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace quendrile
