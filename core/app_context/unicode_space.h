// Unicode white space helpers for settings values in UTF-8 (the White_Space property: tab,
// line breaks, no-break space, ideographic space, ...). Invalid bytes never count as space.
#pragma once

#include <string_view>

namespace quendrile {

// The text without white space at either end; a view into the argument. Texts longer than
// INT32_MAX bytes are never settings values and come back untouched.
std::string_view trim_white_space(std::string_view text);

// True when the text is empty or holds only white space (false beyond INT32_MAX bytes).
bool is_blank(std::string_view text);

}  // namespace quendrile
