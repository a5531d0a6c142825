/*
 * Turns a shortcut's text into an optional key code plus modifier flags, and tests key events
 * against them. Parsing runs the core grammar first, then folds the modifiers into one mask and
 * looks the key up in the X11 table; either step can refuse with nullopt. Matching needs only the
 * values stored by then.
 */
#include "Quendrile/desktop/shortcut/hotkey_combo.h"

#include "platform/desktop/linux/x11_keymap.h"

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;

// The right Alt key, which has no name of its own in the grammar (RightAlt is a modifier).
constexpr std::uint16_t kRightAltKeyCode = 61;

std::uint64_t flagOf(Modifier modifier) {
  switch (modifier) {
    case Modifier::Meta:
      return flag::command;
    case Modifier::Control:
      return flag::control;
    case Modifier::Alt:
    case Modifier::RightAlt:
      return flag::option;
    case Modifier::Shift:
      return flag::shift;
    case Modifier::Fn:
      return flag::secondaryFn;
  }
  return 0;
}

}  // namespace

HotkeyCombo HotkeyCombo::defaultCombo() { return {std::nullopt, flag::secondaryFn, false}; }

std::optional<HotkeyCombo> HotkeyCombo::from(const quendrile::Hotkey& hotkey) {
  HotkeyCombo combo;
  for (const Modifier modifier : hotkey.modifiers) combo.modifiers |= flagOf(modifier);
  combo.rightAltOnly = hotkey.contains(Modifier::RightAlt);
  if (!hotkey.key.empty()) {
    combo.keyCode = platform::x11::keyCodeForKeyName(hotkey.key);
    // An unknown key name refuses the whole shortcut; without a key code the combo would look like
    // a modifier-only one.
    if (!combo.keyCode) return std::nullopt;
  }
  return combo;
}

std::optional<HotkeyCombo> HotkeyCombo::parse(std::string_view text) {
  // The grammar with Fn allowed; the platforms differ in nothing else.
  const auto hotkey = quendrile::Hotkey::parse(text, Platform::macos);
  if (!hotkey) return std::nullopt;
  return from(*hotkey);
}

bool HotkeyCombo::matches(std::uint64_t eventFlags) const {
  std::uint64_t mask = flag::mainModifiers;
  // Fn is compared only when the combo names it: Control+Shift still matches with Fn down, while
  // Fn+Shift needs both.
  if (modifiers & flag::secondaryFn) mask |= flag::secondaryFn;
  if ((eventFlags & mask) != (modifiers & (flag::mainModifiers | flag::secondaryFn))) return false;
  return !rightAltOnly || (eventFlags & flag::rightOptionDevice) != 0;
}

bool HotkeyCombo::usesKey(std::uint16_t code) const {
  if (keyCode == code) return true;
  // The option flag does not tell left from right, so a plain Alt combo claims the right Alt key
  // too.
  return code == kRightAltKeyCode && (modifiers & flag::option) != 0;
}

std::uint16_t cancelKeyCode(CancelKey key) {
  switch (key) {
    case CancelKey::escape:
      return *platform::x11::keyCodeForKeyName("Escape");
    case CancelKey::f13:
      return *platform::x11::keyCodeForKeyName("F13");
    case CancelKey::right_option:
      return kRightAltKeyCode;
  }
  return *platform::x11::keyCodeForKeyName("Escape");
}

}  // namespace quendrile::desktop
