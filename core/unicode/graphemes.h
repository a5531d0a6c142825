// User-perceived characters (extended grapheme clusters) of UTF-8 text, by ICU's root-locale
// character break rules.
#pragma once

#include <cstddef>
#include <string_view>

namespace quendrile::unicode {

// Number of extended grapheme clusters ("e" with a combining accent, a flag, a family emoji
// joined by ZWJ and "\r\n" are one each). Each ill-formed byte counts as one.
std::size_t grapheme_count(std::string_view text);

}  // namespace quendrile::unicode
