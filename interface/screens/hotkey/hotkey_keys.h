// The keys a shortcut is made of: the modifier keys (left and right apart) with their names, the
// spelling of held modifiers plus one main key, and the names of main keys from key symbols.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <set>

namespace quendrile::screens::hotkey {

// One physical modifier key. There is no Fn: no X11 keyboard reports it.
enum class ModifierKey : std::uint8_t {
  metaLeft,
  metaRight,
  controlLeft,
  controlRight,
  altLeft,
  altRight,
  shiftLeft,
  shiftRight,
};

// The shortcut name of a modifier key: "Meta", "Control", "Alt", "RightAlt" or "Shift".
QString modifierName(ModifierKey key);

// The modifier key of an X key symbol: Super and Meta keys are Meta; Alt_R and
// ISO_Level3_Shift (AltGr) are the right Alt key; nothing for any other symbol.
std::optional<ModifierKey> modifierKeyOfKeysym(std::uint32_t keysym);

// The shortcut text of held modifiers and an optional main key: each modifier name once, in the
// order Meta, Control, Alt, RightAlt, Shift, then the main key, joined with "+".
QString spellHotkey(const std::set<ModifierKey>& held, const QString& mainKey = {});

// The name of a main key from its key symbol: the names the shortcut grammar knows ("A", "7",
// "F5", "Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
// "PageUp", "PageDown", "Up", "Down", "Left", "Right"); else the key's character, upper-cased,
// unless blank; else the symbol's name, upper-cased; "?" for no symbol.
QString mainKeyNameOfKeysym(std::uint32_t keysym);

// Whether a preset shortcut can be pressed here: not when it holds Fn (spelled "Fn",
// "Function" or "Globe", in any letter case), which no X11 keyboard reports.
bool pressableHere(const QString& shortcut);

}  // namespace quendrile::screens::hotkey
