// Case mappings of UTF-32 text: ICU maps UTF-16, so the text passes through it.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>

#include "core/unicode/utf32.h"

namespace quendrile::unicode {
namespace {

// The root locale: "" (a null pointer would mean the process's default locale).
constexpr const char* kRootLocale = "";

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The two ASCII cases lie 0x20 apart: 'A' is 0x41 and 'a' is 0x61.
char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 0x20 : c; }

// Scalars above U+FFFF become a surrogate pair: U+1F600 turns into D83D DE00. A lone surrogate
// value is copied as it stands.
std::u16string to_utf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::u32string from_utf16(const std::u16string& text) {
  std::u32string out;
  out.reserve(text.size());
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    // Moves i on by one unit, or by two for a pair. An unpaired surrogate comes out as its own
    // value, so the loop always advances.
    U16_NEXT(text.data(), i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

enum class CaseDirection { Lower, Upper };

// Runs one of ICU's full case mappings over `text` with the root locale; on failure the
// text comes back unchanged.
std::u32string map_case(std::u32string_view text, CaseDirection direction) {
  const std::u16string source = to_utf16(text);
  // A mapping can lengthen the text. The eight spare units let small growth succeed at the first
  // attempt.
  std::u16string dest(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset for each attempt, because ICU functions do nothing when they are handed a status that
    // already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const auto capacity = static_cast<std::int32_t>(dest.size());
    const auto source_length = static_cast<std::int32_t>(source.size());
    auto* out = reinterpret_cast<UChar*>(dest.data());
    const auto* in = reinterpret_cast<const UChar*>(source.data());
    const std::int32_t needed =
        direction == CaseDirection::Lower
            ? u_strToLower(out, capacity, in, source_length, kRootLocale, &status)
            : u_strToUpper(out, capacity, in, source_length, kRootLocale, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still reports the full length needed, so the second attempt gets a buffer
      // that fits.
      dest.assign(static_cast<std::size_t>(needed), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::u32string(text);
    dest.resize(static_cast<std::size_t>(needed));
    return from_utf16(dest);
  }
  return std::u32string(text);
}

}  // namespace

std::u32string lower_case(std::u32string_view text) {
  if (is_ascii(text)) {
    std::u32string out(text);
    for (char32_t& c : out) c = ascii_lower(c);
    return out;
  }
  return map_case(text, CaseDirection::Lower);
}

// Keeps only the first scalar of the mapping: U+0130 lower-cases to "i" and a combining dot, and
// "i" is returned. Use lower_case where the whole mapping matters.
char32_t first_of_lower_case(char32_t c) {
  if (c < 0x80) return ascii_lower(c);
  // Characters without a different lower case skip the trip through UTF-16.
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED)) return c;
  const char32_t single[1] = {c};
  const std::u32string lower = map_case(std::u32string_view(single, 1), CaseDirection::Lower);
  return lower.empty() ? c : lower.front();
}

// Returns a string because one character can map to several: "ß" becomes "SS".
std::u32string upper_case(char32_t c) {
  if (c < 0x80) return std::u32string(1, (c >= U'a' && c <= U'z') ? c - 0x20 : c);
  const char32_t single[1] = {c};
  return map_case(std::u32string_view(single, 1), CaseDirection::Upper);
}

}  // namespace quendrile::unicode
