// The check of one setting before it is stored (a settings change, or one setting of an
// imported backup): the stored settings are loaded with the change applied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/settings/load.h"

namespace quendrile {

// Refuses with "unknown setting " and the key quoted when `key` is not one of the 22; with
// "rejected <key>: <reason>" when the load of `stored` with `key` set to `value` reports an
// issue for `key`, or a conflict on another shortcut that the stored settings alone do not
// have ("rejected hotkey: same as quicknote_hotkey"), or a dictation hotkey that presses the
// cancel key ("rejected hotkey: presses the cancel key"). Issues that were already there under
// other keys do not refuse the change. Nothing means accepted.
std::optional<std::string> validate_setting(const StoredSettings& stored, std::string_view key,
                                            std::string_view value, Platform platform);

}  // namespace quendrile
