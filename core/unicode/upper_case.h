// Upper-casing and title-casing of UTF-8 text with ICU and the root locale: full mappings
// ("ß" becomes "SS"), never the user's locale; ill-formed sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quendrile::unicode {

// Full upper-case mapping of the whole text.
std::string upper_case(std::string_view text);

// The first character upper-cased and the rest lower-cased ("sHIFT" becomes "Shift").
std::string title_case(std::string_view text);

}  // namespace quendrile::unicode
