/*
 * Wraps ICU to read UTF-8 one code point at a time, classify characters and lower-case text.
 * next_code_point marks an ill-formed sequence with 0xFFFFFFFF, which lies above U+10FFFF and gets
 * false from the character tests, so callers need no special case for it. lower handles plain
 * ASCII itself and goes to ICU for other text, through a case map held per thread.
 */
#include "core/note/recording/src/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace quendrile::note::names::detail {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map per thread: a UCaseMap may not be shared between threads.
UCaseMap* root_case_map() {
  // Made on a thread's first call and closed when that thread ends. If opening fails, the
  // exception leaves the variable uninitialised and the next call tries again.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> made(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU case map unavailable");
    return made;
  }();
  return map.get();
}

// The range test has to come first, because 0xFFFFFFFF would become a negative UChar32.
bool has(char32_t c, UProperty property) {
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), property);
}

}  // namespace

// i must be below text.size() on entry. U8_NEXT works on int32_t offsets and moves at least one
// byte forward even on ill-formed input, so a loop over i comes to an end.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(bytes, at, length, c);
  i = static_cast<std::size_t>(at);
  return c < 0 ? char32_t{0xFFFFFFFF} : static_cast<char32_t>(c);
}

bool is_letter(char32_t c) { return has(c, UCHAR_ALPHABETIC); }

// Letter numbers and other numbers count as well as decimal digits, so U+2163 (Roman numeral four)
// and U+00BD (one half) are accepted.
bool is_digit(char32_t c) {
  if (c > 0x10FFFF) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return has(c, UCHAR_UPPERCASE);
}

bool is_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return c >= 0xAA && has(c, UCHAR_LOWERCASE);
}

bool is_white_space(char32_t c) { return has(c, UCHAR_WHITE_SPACE); }

bool is_cjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0x3130 && c <= 0x318F) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

std::string lower(std::string_view text) {
  bool ascii = true;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Full lower-casing can grow a text by at most three times.
  std::string out(text.size() * 3 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t written =
      ucasemap_utf8ToLower(root_case_map(), out.data(), static_cast<std::int32_t>(out.size()),
                           text.data(), static_cast<std::int32_t>(text.size()), &status);
  // written is the length ICU needs in this case. status has to be reset, since ICU functions
  // return at once when handed a failed status.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(written), '\0');
    status = U_ZERO_ERROR;
    ucasemap_utf8ToLower(root_case_map(), out.data(), static_cast<std::int32_t>(out.size()),
                         text.data(), static_cast<std::int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error("ICU lower-casing failed");
  // Cuts off the unused end of the buffer, which was sized for the largest growth.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace quendrile::note::names::detail
