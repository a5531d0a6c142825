// The LIKE pattern of a note search text, shared by the note lists and the knowledge query.
#pragma once

#include <string>
#include <string_view>

#include "core/unicode/lower_case.h"

namespace quendrile::storage {

// The trimmed search text lower-cased, with the backslash, "%" and "_" escaped by a backslash,
// between two "%" so that it matches anywhere. The pattern's escape character is "\".
inline std::string search_pattern(std::string_view trimmed) {
  const std::string lowered = unicode::lower_case(trimmed);
  std::string escaped = "%";
  escaped.reserve(lowered.size() + 2);
  for (char c : lowered) {
    if (c == '\\' || c == '%' || c == '_') escaped += '\\';
    escaped += c;
  }
  escaped += '%';
  return escaped;
}

}  // namespace quendrile::storage
