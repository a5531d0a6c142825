#include "core/app_context/unicode_space.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace quendrile {
namespace {

// Byte length of a white space character starting at `i`, or 0.
int32_t space_at(std::string_view text, int32_t i) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t next = i;
  UChar32 c = 0;
  U8_NEXT(s, next, length, c);
  if (c < 0 || !u_isUWhiteSpace(c)) return 0;
  return next - i;
}

// Byte length of a white space character ending just before `end`, or 0.
int32_t space_before(std::string_view text, int32_t end) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t start = end;
  UChar32 c = 0;
  U8_PREV(s, 0, start, c);
  if (c < 0 || !u_isUWhiteSpace(c)) return 0;
  return end - start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  // Texts that reach here are settings values; anything longer than int32 is not one of them.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return text;
  int32_t begin = 0;
  auto end = static_cast<int32_t>(text.size());
  while (begin < end) {
    const int32_t n = space_at(text.substr(0, static_cast<size_t>(end)), begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    const int32_t n = space_before(text.substr(0, static_cast<size_t>(end)), end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace quendrile
