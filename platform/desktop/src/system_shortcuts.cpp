/*
 * Names each Fn claim, with "input_source" for values outside the enumerators; the spellings match
 * name_table.
 */
#include "platform/desktop/system_shortcuts.h"

namespace quendrile::platform {

std::string_view rawValue(FnClaim claim) {
  switch (claim) {
    case FnClaim::inputSource:
      return "input_source";
    case FnClaim::emoji:
      return "emoji";
    case FnClaim::dictation:
      return "dictation";
  }
  return "input_source";
}

}  // namespace quendrile::platform
