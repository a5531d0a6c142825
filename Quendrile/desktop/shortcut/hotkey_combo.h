// The combination a global shortcut recognises (a key with modifiers, or modifiers alone) and
// its reading from a shortcut text; also the virtual key codes of the cancel-key setting.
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

  // Reads a shortcut text: modifier words and at most one key name joined by "+", compared
  // without regard to case. Nothing when the text names no usable combination.
  static std::optional<HotkeyCombo> parse(std::string_view text);

  // Whether an event's flags hold exactly this combination's modifiers (Caps Lock and device
  // bits ignored; Fn only looked at when the combination names it).
  bool matches(std::uint64_t eventFlags) const;

  friend bool operator==(const HotkeyCombo&, const HotkeyCombo&) = default;
};

// The virtual key code of a key name ("a", "f5", "space", "esc", ...); lower-case lookup.
std::optional<std::uint16_t> keyCodeFor(std::string_view name);

// Virtual key codes of keys the shortcut names outside the key-name table.
namespace key_code {
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t f13 = 105;
inline constexpr std::uint16_t rightOption = 61;
}  // namespace key_code

// The key code of a cancel-key setting: Escape, F13 or the right Option key.
std::uint16_t cancelKeyCode(CancelKey key);

}  // namespace quendrile::desktop
