#include "core/commands/text_form.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace quendrile::text {

Scalar scalar_at(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(
      text.size() - offset > INT32_MAX ? INT32_MAX : text.size() - offset);
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes + offset, i, length, c);
  if (c < 0) {
    // Malformed: consume one byte only, so that the following bytes are read on their own.
    return {U'\uFFFD', offset, 1};
  }
  return {static_cast<char32_t>(c), offset, static_cast<std::size_t>(i)};
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += scalar_at(text, at).length) {
    ++count;
  }
  return count;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

namespace {

// Offset of the scalar that ends at byte `end` (end > 0).
std::size_t previous_scalar(std::string_view text, std::size_t end) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = static_cast<std::int32_t>(end);
  UChar32 c = 0;
  U8_PREV(bytes, 0, i, c);
  // U8_PREV steps back over one malformed byte at a time, like scalar_at; make sure the
  // scalar read forward from there really ends at `end`.
  const auto start = static_cast<std::size_t>(i);
  if (scalar_at(text, start).length != end - start) {
    return end - 1;
  }
  return start;
}

bool is_trailing_mark(char32_t c) {
  switch (c) {
    case U'!':
    case U',':
    case U'.':
    case U'?':
    case U'\uFF01':
    case U'\uFF0C':
    case U'\uFF1F':
    case U'\u3001':
    case U'\u3002':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Scalar s = scalar_at(text, begin);
    if (!is_white_space(s.value)) break;
    begin += s.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_scalar(text, end);
    if (!is_white_space(scalar_at(text, start).value)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string lower_case(std::string_view text) {
  // ICU counts string lengths in 32 bits: very long texts are mapped in pieces that end on
  // a scalar boundary.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t take = text.size();
    if (take > kPiece) {
      take = kPiece;
      while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
      if (take == 0) take = kPiece;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(take)));
    unicode.toLower(icu::Locale::getRoot());
    unicode.toUTF8String(out);
    text.remove_prefix(take);
  }
  return out;
}

std::string comparison_form(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  while (!rest.empty()) {
    const std::size_t start = previous_scalar(rest, rest.size());
    if (!is_trailing_mark(scalar_at(rest, start).value)) break;
    rest = rest.substr(0, start);
  }
  return lower_case(trim_white_space(rest));
}

}  // namespace quendrile::text
