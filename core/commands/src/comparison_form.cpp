/*
 * Narrows a view from its end, one closing mark at a time, and lower-cases what is left into a new
 * string.
 */
#include "core/commands/comparison_form.h"

#include "core/unicode/lower_case.h"
#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"

namespace quendrile::commands {
namespace {

bool is_trailing_mark(char32_t c) {
  switch (c) {
    case U'!':
    case U',':
    case U'.':
    case U'?':
    case U'\uFF01':
    case U'\uFF0C':
    case U'\uFF1F':
    case U'\u3001':
    case U'\u3002':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string comparison_form(std::string_view text) {
  std::string_view rest = unicode::trim_white_space(text);
  // A space ends the run of marks, so "hi . ." loses one dot and becomes "hi .", not "hi".
  while (!rest.empty()) {
    const unicode::Scalar last = unicode::scalar_before(rest, rest.size());
    if (!is_trailing_mark(last.value)) break;
    rest = rest.substr(0, last.offset);
  }
  return unicode::lower_case(unicode::trim_white_space(rest));
}

}  // namespace quendrile::commands
