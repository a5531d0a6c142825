#include "core/settings/platform.h"

#include <array>

#include "core/json/error.h"

namespace quendrile {

std::string_view to_text(Platform platform) {
  static constexpr std::array<std::string_view, 4> kNames = {"macos", "windows", "ios", "android"};
  return kNames.at(static_cast<size_t>(platform));
}

Expected<Platform, std::string> parse_platform(std::string_view word) {
  for (Platform p : {Platform::macos, Platform::windows, Platform::ios, Platform::android}) {
    if (to_text(p) == word) return p;
  }
  return Unexpected{"unknown platform " + json::describe::quoted(word) +
                    " (expected macos|windows|ios|android)"};
}

}  // namespace quendrile
