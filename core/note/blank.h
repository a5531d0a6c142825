// White-space trimming and blank tests for note texts, and a UTF-8 check, from the shared
// Unicode basics. White space is every character with the Unicode White_Space property.
#pragma once

#include "core/unicode/properties.h"
#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"

namespace quendrile::note {

// True for the code points with the Unicode White_Space property.
using unicode::is_white_space;

// The text without leading and trailing White_Space characters. Bytes that are
// not valid UTF-8 count as ordinary (non-space) characters.
using unicode::trim_white_space;

// True when the text is empty after trimming white space.
using unicode::is_blank;

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
using unicode::is_valid_utf8;

}  // namespace quendrile::note
