// Text rules of the store: trimming of Unicode white space and full lower-case mapping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrile::storage::text {

// `text` without leading and trailing characters of the Unicode White_Space property. Bytes that
// are not valid UTF-8 are never trimmed.
std::string_view trim(std::string_view text);

// Full Unicode lower-case mapping (root locale), UTF-8 in and out.
std::string to_lower(std::string_view text);

// The pieces of `text` between line feeds, each trimmed, empty pieces left out.
std::vector<std::string_view> trimmed_lines(std::string_view text);

}  // namespace quendrile::storage::text
