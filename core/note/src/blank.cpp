/*
 * Trims Unicode white space from UTF-8 text and tests whether text is blank or well formed.
 * Trimming and the validity check share one decoder, which also reports how many bytes it read so
 * that callers can step by that length. Malformed bytes count as content, so they stop the
 * trimming and are kept.
 */
#include "core/note/blank.h"

#include <cstddef>
#include <cstdint>

namespace quendrile::note {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one well-formed UTF-8 sequence starting at `pos`; gives kInvalid and
// length 1 for anything malformed.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto b0 = static_cast<std::uint8_t>(s[pos]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return kInvalid;
  }
  // The last byte of the sequence sits at pos + need, so a sequence cut off by the end of the text
  // is refused before it is read.
  if (pos + need >= s.size()) return kInvalid;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches overlong forms: E0 80 80 decodes to 0, below the three-byte minimum of 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  length = need + 1;
  return cp;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  // Leading side: decode forward.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const char32_t c = decode_at(text, begin, length);
    if (c == kInvalid || !is_white_space(c)) break;
    begin += length;
  }
  // Trailing side: step back to the start of the last sequence and decode it.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    // Steps over at most three continuation bytes. For a trailing E3 80 80 (U+3000), start moves
    // back two bytes to E3.
    while (start > begin && end - start < 4 &&
           (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t length = 0;
    const char32_t c = decode_at(text, start, length);
    // The sequence must end exactly at `end`. For 20 80 the space decodes with length 1 and leaves
    // a stray byte, so nothing is cut.
    if (c == kInvalid || start + length != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t length = 0;
    if (decode_at(bytes, pos, length) == kInvalid) return false;
    pos += length;
  }
  return true;
}

}  // namespace quendrile::note
