// The platform a settings record is for: it picks the default dictation hotkey and whether
// the Fn modifier may be used.
#pragma once

#include <cstdint>
#include <string_view>

namespace quendrile {

enum class Platform : std::uint8_t { macos = 0, windows = 1, ios = 2, android = 3 };

// The request word of a platform: "macos", "windows", "ios", "android".
std::string_view to_text(Platform platform);

}  // namespace quendrile
