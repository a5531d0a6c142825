// Reading UTF-8 one Unicode scalar value at a time, with the reading of ill-formed bytes
// always chosen by the caller, and the well-formedness check.
#pragma once

#include <cstddef>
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

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF, no cut sequences).
bool is_valid_utf8(std::string_view bytes);

}  // namespace quendrile::unicode
