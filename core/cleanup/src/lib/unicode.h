// Unicode helpers of the clean-up: UTF-8 <-> UTF-32, character properties and full case
// mappings from ICU, always with the root locale so results never depend on the user's locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrile::cleanup {

// Decodes UTF-8; every ill-formed sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

bool is_whitespace(char32_t c);    // White_Space
bool is_alphabetic(char32_t c);    // Alphabetic
bool is_alphanumeric(char32_t c);  // Alphabetic or a number (general category N)
bool is_uppercase(char32_t c);     // Uppercase
bool is_lowercase(char32_t c);     // Lowercase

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
