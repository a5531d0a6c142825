// White_Space trimming and the blank test for UTF-8 text. Ill-formed bytes are ordinary
// (non-space) characters, so they stop a trim.
#pragma once

#include <string_view>

namespace quendrile::unicode {

// `text` without leading and trailing White_Space characters; a view into the argument.
std::string_view trim_white_space(std::string_view text);

// True when the text is empty or holds only White_Space characters.
bool is_blank(std::string_view text);

}  // namespace quendrile::unicode
