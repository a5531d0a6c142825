// Full Unicode lower-casing of UTF-8 text with ICU and the root locale, so results never
// depend on the user's locale (final sigma and U+0130 are mapped by the standard rules).
#pragma once

#include <string>
#include <string_view>

namespace quendrile::unicode {

// Full lower-case mapping of the whole text. Each ill-formed sequence (its maximal subpart)
// becomes U+FFFD. Texts beyond 32-bit lengths are mapped in pieces ending on a scalar.
std::string lower_case(std::string_view text);

// Full lower-case mapping of the whole text that copies ill-formed bytes through unchanged.
// Throws std::runtime_error when ICU fails, which includes texts beyond 32-bit lengths.
std::string lower_case_keeping_ill_formed(std::string_view text);

}  // namespace quendrile::unicode
