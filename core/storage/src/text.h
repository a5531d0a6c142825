// Text rules of the store's operations on top of the shared Unicode basics: trimming, full
// lower-casing and the line lists of dictionary replacements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/unicode/lower_case.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage::text {

// `text` without leading and trailing Unicode White_Space.
inline std::string_view trim(std::string_view text) { return unicode::trim_white_space(text); }

// Full Unicode lower-case mapping (root locale).
inline std::string to_lower(std::string_view text) { return unicode::lower_case(text); }

// The pieces of `text` between line feeds, each trimmed, empty pieces left out.
std::vector<std::string_view> trimmed_lines(std::string_view text);

}  // namespace quendrile::storage::text
