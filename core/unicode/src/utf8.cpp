#include "core/unicode/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace quendrile::unicode {

Scalar scalar_at(std::string_view text, std::size_t offset, IllFormed ill_formed) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + offset);
  // A sequence is at most four bytes long, which also keeps ICU's 32-bit lengths safe.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - offset, 4));
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  if (c >= 0) return {static_cast<char32_t>(c), offset, static_cast<std::size_t>(i), true};
  const std::size_t taken = ill_formed == IllFormed::each_byte ? 1 : static_cast<std::size_t>(i);
  return {kReplacementCharacter, offset, taken, false};
}

Scalar scalar_before(std::string_view text, std::size_t end) {
  // A lead byte fixes its sequence's length, so at most one well-formed sequence ends here.
  for (std::size_t k = 1; k <= 4 && k <= end; ++k) {
    const Scalar s = scalar_at(text, end - k, IllFormed::each_byte);
    if (s.well_formed && s.length == k) return s;
  }
  return {kReplacementCharacter, end - 1, 1, false};
}

std::size_t scalar_count_each_byte(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();
       at += scalar_at(text, at, IllFormed::each_byte).length) {
    ++count;
  }
  return count;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Scalar s = scalar_at(bytes, at, IllFormed::each_byte);
    if (!s.well_formed) return false;
    at += s.length;
  }
  return true;
}

}  // namespace quendrile::unicode
