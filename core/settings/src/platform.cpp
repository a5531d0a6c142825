#include "core/settings/platform.h"

#include <array>

namespace quendrile {

std::string_view to_text(Platform platform) {
  static constexpr std::array<std::string_view, 4> kNames = {"macos", "windows", "ios", "android"};
  return kNames.at(static_cast<size_t>(platform));
}

}  // namespace quendrile
