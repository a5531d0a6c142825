/*
 * Builds the copy key by prefixing a known reason code with "hotkey_", so "reserved" gives
 * "hotkey_reserved"; the match is exact, and any other code falls back to the general key.
 */
#include "interface/screens/hotkey/hotkey_check.h"

#include <array>

namespace quendrile::screens::hotkey {

QString refusalCopyKey(const std::optional<QString>& reasonCode) {
  static constexpr std::array<const char*, 7> kCodes{
      "empty",           "no_key",        "no_modifier", "unsupported_modifier",
      "typing_modifier", "unknown_token", "reserved"};
  if (reasonCode) {
    for (const char* code : kCodes) {
      if (*reasonCode == QLatin1String(code)) return QStringLiteral("hotkey_") + *reasonCode;
    }
  }
  return QStringLiteral("shortcut_refused");
}

}  // namespace quendrile::screens::hotkey
