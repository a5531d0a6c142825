/*
 * Reads and writes single scalars of UTF-8 text. Forward decoding goes through scalar_at, on which
 * backward reading and counting are built, so they agree on what is well formed.
 */
#include "core/unicode/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace quendrile::unicode {

// The offset must lie before the end of the text, as at least one byte is read.
Scalar scalar_at(std::string_view text, std::size_t offset, IllFormed ill_formed) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + offset);
  // A sequence is at most four bytes long, which also keeps ICU's 32-bit lengths safe.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - offset, 4));
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  if (c >= 0) return {static_cast<char32_t>(c), offset, static_cast<std::size_t>(i), true};
  // ICU has moved i past the maximal subpart: for E2 82 followed by "a" that is 2 bytes, while
  // each_byte takes 1.
  const std::size_t taken = ill_formed == IllFormed::each_byte ? 1 : static_cast<std::size_t>(i);
  return {kReplacementCharacter, offset, taken, false};
}

// Needs an end of at least 1; at 0 the fallback's end - 1 would wrap around.
Scalar scalar_before(std::string_view text, std::size_t end) {
  // A lead byte fixes its sequence's length, so at most one well-formed sequence ends here.
  for (std::size_t k = 1; k <= 4 && k <= end; ++k) {
    const Scalar s = scalar_at(text, end - k, IllFormed::each_byte);
    // The length must reach exactly to the end. For "a" followed by a stray 80, k = 2 finds "a"
    // with length 1, so the stray byte is reported as ill-formed.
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
    const std::size_t length = well_formed_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  // Done before the length is chosen, so surrogates and values out of range are written as the
  // three bytes of U+FFFD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
  if (c < 0x800) {
    // Five bits go into the lead byte and six into the next: U+00E9 becomes C3 A9.
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {
        static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

}  // namespace quendrile::unicode
