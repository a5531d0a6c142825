// UTF-32 text for code that works on one scalar value per element: conversion from and to
// UTF-8, White_Space trimming and splitting, and full case mappings with the root locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrile::unicode {

// Reads UTF-8; each ill-formed sequence (its maximal subpart) becomes one U+FFFD.
std::u32string to_utf32(std::string_view text);
// Writes UTF-8; values that are not scalars become U+FFFD.
std::string to_utf8(std::u32string_view text);

// `text` without leading and trailing White_Space characters; a view into the argument.
std::u32string_view trim_white_space(std::u32string_view text);
// The runs of characters that are not White_Space, in order.
std::vector<std::u32string> split_at_white_space(std::u32string_view text);

// Full lower-case mapping of a whole text (context-sensitive, e.g. final sigma).
std::u32string lower_case(std::u32string_view text);
// The first character of the full lower-case mapping of `c` taken on its own.
char32_t first_of_lower_case(char32_t c);
// Full upper-case mapping of `c` taken on its own ("ß" becomes "SS").
std::u32string upper_case(char32_t c);

}  // namespace quendrile::unicode
