// Reading UTF-8 one Unicode scalar value at a time, with the reading of ill-formed bytes
// always chosen by the caller, the well-formedness check and the one UTF-8 encoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendrile::unicode {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// How a reader takes bytes that do not form a well-formed UTF-8 sequence (overlong forms,
// encoded surrogates, values above U+10FFFF, stray or missing continuation bytes).
enum class IllFormed {
  // Each such byte is read on its own as U+FFFD, so the bytes after it are read afresh.
  each_byte,
  // The longest start of a well-formed sequence (at least one byte) is read as one U+FFFD,
  // as ICU and the Unicode Standard's "maximal subpart" practice do.
  maximal_subpart,
};

// One scalar value read from UTF-8. An ill-formed read has value U+FFFD and well_formed false.
struct Scalar {
  char32_t value = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  bool well_formed = true;
};

// Reads the scalar starting at byte `offset` of `text` (offset must be below text.size()).
// The length is never zero, so a walk always advances.
Scalar scalar_at(std::string_view text, std::size_t offset, IllFormed ill_formed);

// The scalar that ends at byte `end` (0 < end <= text.size()) as an IllFormed::each_byte
// walk from the start would read it: the well-formed sequence ending there, else the
// single byte before `end` as an ill-formed U+FFFD.
Scalar scalar_before(std::string_view text, std::size_t end);

// Number of scalars an IllFormed::each_byte walk reads (each ill-formed byte counts as one).
std::size_t scalar_count_each_byte(std::string_view text);

// Length of the well-formed UTF-8 sequence that starts at byte `offset` of `text` (offset
// must be below text.size()), or 0 when the bytes there are ill-formed. Inline and without
// decoding: readers that only check call it for every non-ASCII character.
inline std::size_t well_formed_length(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t k) -> unsigned {
    return offset + k < text.size() ? static_cast<unsigned char>(text[offset + k]) : 0u;
  };
  const auto in = [&](std::size_t k, unsigned low, unsigned high) {
    const unsigned b = byte(k);
    return b >= low && b <= high;
  };
  const auto continuation = [&](std::size_t k) { return in(k, 0x80, 0xBF); };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead == 0xE0) return in(1, 0xA0, 0xBF) && continuation(2) ? 3 : 0;
  if (lead == 0xED) return in(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return continuation(1) && continuation(2) ? 3 : 0;
  if (lead == 0xF0) return in(1, 0x90, 0xBF) && continuation(2) && continuation(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) {
    return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
  }
  if (lead == 0xF4) return in(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
  return 0;
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF, no cut sequences).
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of `c`. A value that is not a scalar (a surrogate, or above
// U+10FFFF) is written as U+FFFD, so the output is always well-formed.
void append_utf8(std::string& out, char32_t c);

}  // namespace quendrile::unicode
