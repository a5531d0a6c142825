// The platform a settings record is for: it picks the default dictation hotkey, whether the Fn
// modifier may be used, the readiness steps and the texts that name the system's own things.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/names/names.h"
#include "core/settings/expected.h"

namespace quendrile {

// `linux` is the desktop this build runs on; the other four keep their answers unchanged.
enum class Platform : std::uint8_t { macos = 0, windows = 1, ios = 2, android = 3, linux = 4 };

// The request words of the platforms.
constexpr auto name_table(names::Of<Platform>) {
  return names::table<Platform>({{Platform::macos, "macos"},
                                 {Platform::windows, "windows"},
                                 {Platform::ios, "ios"},
                                 {Platform::android, "android"},
                                 {Platform::linux, "linux"}});
}

// The platform of a request word, exact and lower case; any other text fails with
// "unknown platform " and the text in double quotes with backslash escapes, then
// " (expected macos|windows|ios|android|linux)".
Expected<Platform, std::string> parse_platform(std::string_view word);

}  // namespace quendrile
