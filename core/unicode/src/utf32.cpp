/*
 * Converts between UTF-8 and UTF-32 and cuts UTF-32 text at white space. Decoding never fails:
 * ill-formed sequences become U+FFFD, so converting back need not give the original bytes.
 */
#include "core/unicode/utf32.h"

#include "core/unicode/properties.h"
#include "core/unicode/utf8.h"

namespace quendrile::unicode {

std::u32string to_utf32(std::string_view text) {
  std::u32string out;
  // One slot per byte is always enough, since a scalar takes at least one byte.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      out.push_back(c);
      ++at;
      continue;
    }
    const Scalar s = scalar_at(text, at, IllFormed::maximal_subpart);
    out.push_back(s.value);
    at += s.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::u32string_view trim_white_space(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  // The result points into the caller's text and must not outlive it. Blank text gives an empty
  // view.
  return text.substr(begin, end - begin);
}

std::vector<std::u32string> split_at_white_space(std::u32string_view text) {
  std::vector<std::u32string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_white_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_white_space(text[i])) ++i;
    // White space at the end leaves start equal to i, so no empty word is added: " ab c " gives
    // "ab" and "c".
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace quendrile::unicode
