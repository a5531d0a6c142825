// Whether a dictated text needs a space in front of it to stand apart from the text before the
// caret: two sentences dictated one after the other must not run together.
#pragma once

#include <string_view>

namespace quendrile::desktop {

// True when `before` (the field's text before the caret, or its end) ends in a letter, a digit
// or sentence punctuation and `text` begins with a letter, a digit or an opening quote or
// bracket; false after white space, at the start of a field, and where either side is written
// without spaces (Chinese, Japanese, Thai, ...).
bool needsSpaceBetween(std::string_view before, std::string_view text);

}  // namespace quendrile::desktop
