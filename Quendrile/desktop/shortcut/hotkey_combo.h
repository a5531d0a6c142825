// The combination a global shortcut recognises (a key with modifiers, or modifiers alone), made
// from the core's hotkey grammar and the X11 key table; also the key codes of the cancel keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/settings/hotkey.h"
#include "platform/desktop/key_event_tap.h"

namespace quendrile::desktop {

struct HotkeyCombo {
  std::optional<std::uint16_t> keyCode;  // absent for a modifier-only combination
  std::uint64_t modifiers = 0;           // platform::key_flag bits
  bool rightAltOnly = false;             // the Option modifier must come from the right key

  bool isModifiersOnly() const { return !keyCode; }
  // Fn alone.
  static HotkeyCombo defaultCombo();

  // The combination of a parsed hotkey: its modifiers as key flags (RightAlt as the Option
  // flag from the right key only) and its canonical key's code in the X11 key table. Nothing
  // when the key has no code there.
  static std::optional<HotkeyCombo> from(const quendrile::Hotkey& hotkey);
  // Reads a shortcut text with the core's hotkey grammar, Fn included (platformCombo leaves
  // out what this desktop cannot register). Nothing when the grammar refuses the text.
  static std::optional<HotkeyCombo> parse(std::string_view text);

  // Whether an event's flags hold exactly this combination's modifiers (Caps Lock and device
  // bits ignored; Fn only looked at when the combination names it).
  bool matches(std::uint64_t eventFlags) const;
  // Whether the key of `keyCode` is pressed as part of this combination: its key, or the right
  // Alt key when it holds Alt (either Alt key gives the Alt modifier).
  bool usesKey(std::uint16_t keyCode) const;

  friend bool operator==(const HotkeyCombo&, const HotkeyCombo&) = default;
};

// The key code of a cancel key: Escape, F13 or the right Alt key.
std::uint16_t cancelKeyCode(CancelKey key);

}  // namespace quendrile::desktop
