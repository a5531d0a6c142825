// The text forms the spoken-command tools compare: White_Space trimming, scalar counts and
// full lower-casing from core/unicode, and the comparison form of an utterance.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/unicode/lower_case.h"
#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"

namespace quendrile::text {

// `text` without leading and trailing White_Space characters.
using unicode::trim_white_space;

// Full Unicode lower-case mapping, independent of the user's locale (final sigma included);
// ill-formed sequences become U+FFFD.
using unicode::lower_case;

// Number of scalar values in `text` (each malformed byte counts as one).
inline std::size_t scalar_count(std::string_view text) {
  return unicode::scalar_count_each_byte(text);
}

// The comparison form of an utterance: trim, drop the trailing run of the marks
// ! , . ? U+FF01 U+FF0C U+FF1F U+3001 U+3002, trim again, lower-case.
std::string comparison_form(std::string_view text);

}  // namespace quendrile::text
