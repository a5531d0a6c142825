/*
 * Converts text between UTF-8, UTF-32 and UTF-16 and changes its case through ICU. ICU's string
 * mappings take UTF-16, so map_case turns UTF-32 into UTF-16, runs the mapping and converts the
 * result back. The public case functions answer ASCII input themselves and go to map_case for the
 * rest. Trimming and word splitting work directly on UTF-32, one character per element, so an
 * index never falls inside a character.
 */
#include "core/cleanup/src/lib/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>

#include "core/unicode/utf8.h"

namespace quendrile::cleanup {
namespace {

// The root locale: "" (a null pointer would mean the process's default locale).
constexpr const char* kRootLocale = "";

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 0x20 : c; }

std::u16string to_utf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // Characters above U+FFFF take two units: U+1F600 becomes 0xD83D 0xDE00.
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::u32string from_utf16(const std::u16string& text) {
  std::u32string out;
  out.reserve(text.size());
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    // U16_NEXT moves i on by one unit, or by two for a surrogate pair; an unpaired surrogate comes
    // out as its own value.
    U16_NEXT(text.data(), i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

enum class CaseDirection { Lower, Upper };

// Runs one of ICU's full case mappings over `text` with the root locale.
std::u32string map_case(std::u32string_view text, CaseDirection direction) {
  const std::u16string source = to_utf16(text);
  // The slack covers small growth, such as one "ß" becoming "SS", without a second pass.
  std::u16string dest(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const auto capacity = static_cast<int32_t>(dest.size());
    const auto src_len = static_cast<int32_t>(source.size());
    auto* out = reinterpret_cast<UChar*>(dest.data());
    const auto* in = reinterpret_cast<const UChar*>(source.data());
    const int32_t needed = direction == CaseDirection::Lower
                               ? u_strToLower(out, capacity, in, src_len, kRootLocale, &status)
                               : u_strToUpper(out, capacity, in, src_len, kRootLocale, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // ICU reports the full length it needs even when the buffer is too small, so the second
      // attempt has room for the whole result.
      dest.assign(static_cast<size_t>(needed), u'\0');
      continue;
    }
    // Any other failure gives the text back unchanged. A result that exactly fills the buffer
    // raises only a warning about the missing terminator, which U_FAILURE does not count.
    if (U_FAILURE(status)) return std::u32string(text);
    dest.resize(static_cast<size_t>(needed));
    return from_utf16(dest);
  }
  return std::u32string(text);
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const unicode::Scalar s = unicode::scalar_at(text, at, unicode::IllFormed::maximal_subpart);
    out.push_back(s.value);
    at += s.length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // The low six bits go into the continuation byte and the rest into the lead byte: "é",
      // U+00E9, becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u32string to_lower(std::u32string_view text) {
  // In the root locale ASCII letters map one to one, so ICU and both conversions can be skipped.
  if (is_ascii(text)) {
    std::u32string out(text);
    for (char32_t& c : out) c = ascii_lower(c);
    return out;
  }
  return map_case(text, CaseDirection::Lower);
}

char32_t first_of_lower(char32_t c) {
  if (c < 0x80) return ascii_lower(c);
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED)) return c;
  const char32_t single[1] = {c};
  const std::u32string lower = map_case(std::u32string_view(single, 1), CaseDirection::Lower);
  // "İ" (U+0130) lowercases to "i" plus U+0307, so the result is "i" and the combining dot is
  // dropped.
  return lower.empty() ? c : lower.front();
}

std::u32string to_upper(char32_t c) {
  if (c < 0x80) return std::u32string(1, (c >= U'a' && c <= U'z') ? c - 0x20 : c);
  const char32_t single[1] = {c};
  return map_case(std::u32string_view(single, 1), CaseDirection::Upper);
}

// The result points into the caller's characters and must not outlive them. Text that is all white
// space gives an empty view.
std::u32string_view trim(std::u32string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::vector<std::u32string> split_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_white_space(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_white_space(text[i])) ++i;
    // White space at the end of the text leaves start equal to i, so no empty word is added.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace quendrile::cleanup
