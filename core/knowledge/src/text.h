// Unicode helpers of the knowledge checks: White_Space trimming and the full lower-case
// mapping of the root locale, both over UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace quendrile::knowledge::detail {

// True when nothing is left after removing the leading and trailing characters that have
// the Unicode White_Space property. Bytes that are not UTF-8 count as ordinary characters.
bool is_blank(std::string_view text);

// The text with every character mapped by the full Unicode lower-case mapping (root
// locale, so "İ" becomes "i̇" and "ẞ" becomes "ß"). Ill-formed bytes become U+FFFD.
std::string lower_full(std::string_view text);

// True for 1 to 128 bytes, each an ASCII letter, an ASCII digit, "-" or "_".
bool is_plain_id(std::string_view text);

}  // namespace quendrile::knowledge::detail
