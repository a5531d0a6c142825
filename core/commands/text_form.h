// Unicode helpers shared by the text tools: UTF-8 scalar walking, White_Space trimming,
// full lower-casing and the comparison form of an utterance.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendrile::text {

// One Unicode scalar value read from UTF-8. A byte that does not start a well-formed
// sequence is read as U+FFFD of length one, so the walk always advances.
struct Scalar {
  char32_t value = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Reads the scalar starting at byte `offset` of `text` (offset must be below text.size()).
Scalar scalar_at(std::string_view text, std::size_t offset);

// Number of scalar values in `text` (each malformed byte counts as one).
std::size_t scalar_count(std::string_view text);

// True for characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-case mapping, independent of the user's locale (final sigma included).
std::string lower_case(std::string_view text);

// The comparison form of an utterance: trim, drop the trailing run of the marks
// ! , . ? U+FF01 U+FF0C U+FF1F U+3001 U+3002, trim again, lower-case.
std::string comparison_form(std::string_view text);

}  // namespace quendrile::text
