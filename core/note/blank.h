// White-space trimming and blank tests for note texts, and a UTF-8 check.
// White space is every character with the Unicode White_Space property.
#pragma once

#include <string_view>

namespace quendrile::note {

// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without leading and trailing White_Space characters. Bytes that are
// not valid UTF-8 count as ordinary (non-space) characters.
std::string_view trim_white_space(std::string_view text);

// True when the text is empty after trimming white space.
bool is_blank(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace quendrile::note
