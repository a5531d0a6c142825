// The platform a settings record is for: it picks the default dictation hotkey and whether
// the Fn modifier may be used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/names/names.h"
#include "core/settings/expected.h"

namespace quendrile {

enum class Platform : std::uint8_t { macos = 0, windows = 1, ios = 2, android = 3 };

// The request words of the platforms.
constexpr auto name_table(names::Of<Platform>) {
  return names::table<Platform>({{Platform::macos, "macos"},
                                 {Platform::windows, "windows"},
                                 {Platform::ios, "ios"},
                                 {Platform::android, "android"}});
}

// The platform of a request word, exact and lower case; any other text fails with
// "unknown platform " and the text in double quotes with backslash escapes, then
// " (expected macos|windows|ios|android)".
Expected<Platform, std::string> parse_platform(std::string_view word);

}  // namespace quendrile
