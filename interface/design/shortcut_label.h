// The text shown for a stored shortcut such as Meta+Shift+Space, spelled as the keyboards of
// the platform label their keys: on Linux "Super+Shift+Space", with the macOS spelling
// (symbols joined without separators, "⌘⇧Space") kept for that platform.
#pragma once

#include <QString>

namespace quendrile::design {

enum class KeySpelling { linux, macos };

// Linux: Meta → "Super", Control → "Ctrl", Alt → "Alt", RightAlt → "Right Alt", Shift →
// "Shift", Fn → "Fn", parts joined by "+". macOS: Meta → "⌘", Control → "⌃", Alt → "⌥",
// RightAlt → "Right ⌥", Shift → "⇧", Fn → "fn", parts joined without separators. Names match
// exactly (case-sensitive); other parts stay as they are; empty parts are dropped.
QString shortcutLabel(const QString& shortcut, KeySpelling spelling = KeySpelling::linux);

}  // namespace quendrile::design
