// The bodies of the settings-load, hotkey-check and error-text exports: request text in (its
// size and encoding already checked), answer text or failure text out. Pure, any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/settings/expected.h"

namespace quendrile::ffi {

// Failures: "invalid request JSON: " with the reader's positioned detail, then the platform
// word's text. A refused shortcut, refused stored values and unknown error codes are answers.
Expected<std::string, std::string> settings_load_json(std::string_view request);
Expected<std::string, std::string> hotkey_check_json(std::string_view request);
// The code is echoed exactly as given; a code outside the catalogue gets the general entry.
Expected<std::string, std::string> error_info_json(std::string_view request);

}  // namespace quendrile::ffi
