// Unicode helpers of the clean-up, which works on UTF-32: UTF-8 <-> UTF-32, full case mappings
// from ICU with the root locale (never the user's), and the shared character properties.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/unicode/properties.h"

namespace quendrile::cleanup {

// Decodes UTF-8; every ill-formed sequence (its maximal subpart) becomes one U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// Character properties: White_Space, Alphabetic, Alphabetic or general category N,
// Uppercase, Lowercase.
using unicode::is_alphabetic;
using unicode::is_alphanumeric;
using unicode::is_lowercase;
using unicode::is_uppercase;
using unicode::is_white_space;

// Full lowercase mapping of a whole text (context-sensitive, e.g. final sigma).
std::u32string to_lower(std::u32string_view text);
// The first character of the full lowercase mapping of `c` taken on its own.
char32_t first_of_lower(char32_t c);
// Full uppercase mapping of `c` taken on its own ("ß" becomes "SS").
std::u32string to_upper(char32_t c);

// `text` without leading and trailing white space.
std::u32string_view trim(std::u32string_view text);
// The runs of non-white-space characters of `text`, in order.
std::vector<std::u32string> split_words(std::u32string_view text);

}  // namespace quendrile::cleanup
