// The check the shortcut picker runs on every captured combination: given a shortcut text it
// answers, now or later, the core's verdict, or nothing when the check itself failed.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace quendrile::screens::hotkey {

struct HotkeyVerdict {
  bool valid = false;
  std::optional<QString> normalized;  // the canonical text
  std::optional<QString> reasonCode;  // why it was refused
};

using HotkeyCheckReply = std::function<void(std::optional<HotkeyVerdict>)>;
using HotkeyCheckFunction = std::function<void(const QString& text, HotkeyCheckReply reply)>;

// The settings copy key of the text explaining a refusal ("shortcut_refused" for an unknown or
// missing reason code).
QString refusalCopyKey(const std::optional<QString>& reasonCode);

}  // namespace quendrile::screens::hotkey
