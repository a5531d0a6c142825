// Unicode helpers of the title-name search (ICU character properties, root-locale full
// lower-casing) over UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace quendrile::note::names::detail {

// The code point starting at `i`, moving `i` past it; an ill-formed byte is taken alone
// and given as 0xFFFFFFFF, which has none of the properties below.
char32_t next_code_point(std::string_view text, std::size_t& i);

bool is_letter(char32_t c);       // Alphabetic
bool is_digit(char32_t c);        // general category Nd, Nl or No
bool is_upper(char32_t c);        // A-Z, or a non-ASCII character with Uppercase
bool is_lower(char32_t c);        // a-z, or U+00AA and up with Lowercase
bool is_white_space(char32_t c);  // White_Space
bool is_cjk(char32_t c);          // Hangul jamo, kana, CJK ideographs, Hangul syllables

// Full lower-case mapping of the whole text (root locale).
std::string lower(std::string_view text);

}  // namespace quendrile::note::names::detail
