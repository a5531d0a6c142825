// The comparison form of an utterance, by which spoken commands and snippet triggers are
// matched whatever their case, surrounding space and closing punctuation.
#pragma once

#include <string>
#include <string_view>

namespace quendrile::commands {

// Trim White_Space, drop the trailing run of the marks ! , . ? U+FF01 U+FF0C U+FF1F U+3001
// U+3002, trim again, lower-case (full mapping, root locale).
std::string comparison_form(std::string_view text);

}  // namespace quendrile::commands
