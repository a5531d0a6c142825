/*
 * Joins text length, selection start and selection length with colons: 120, 15, 0 gives
 * "120:15:0".
 */
#include "platform/desktop/focus_probe.h"

namespace quendrile::platform {

std::string caretFingerprint(long characters, long selectionStart, long selectionLength) {
  return std::to_string(characters) + ":" + std::to_string(selectionStart) + ":" +
         std::to_string(selectionLength);
}

}  // namespace quendrile::platform
