// Unicode white space helpers for UTF-8 text (the White_Space property: tab, line breaks,
// no-break space, ideographic space, ...). Invalid UTF-8 bytes never count as white space.
#pragma once

#include <string_view>

namespace quendrile {

// The text without white space at either end; a view into the argument.
std::string_view trim_white_space(std::string_view text);

// True when the text is empty or holds only white space.
bool is_blank(std::string_view text);

}  // namespace quendrile
