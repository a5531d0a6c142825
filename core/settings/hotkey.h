// Hotkey grammar: modifier names and at most one key name joined by "+", read without regard
// to letter case, with one canonical spelling; also the cancel-key words and the first-run hotkey.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/names.h"
#include "core/settings/expected.h"
#include "core/settings/platform.h"

namespace quendrile {

// In canonical order.
enum class Modifier : std::uint8_t { Meta, Control, Alt, Shift, RightAlt, Fn };

// Canonical names.
constexpr auto name_table(names::Of<Modifier>) {
  return names::table<Modifier>({{Modifier::Meta, "Meta"},
                                 {Modifier::Control, "Control"},
                                 {Modifier::Alt, "Alt"},
                                 {Modifier::Shift, "Shift"},
                                 {Modifier::RightAlt, "RightAlt"},
                                 {Modifier::Fn, "Fn"}});
}

enum class HotkeyError : std::uint8_t {
  empty,
  no_key,  // kept for the interface; parse never gives it
  no_modifier,
  unsupported_modifier,
  typing_modifier,
  unknown_token,
  reserved,
};

// The snake_case codes that cross to the interface.
constexpr auto name_table(names::Of<HotkeyError>) {
  return names::table<HotkeyError>({{HotkeyError::empty, "empty"},
                                    {HotkeyError::no_key, "no_key"},
                                    {HotkeyError::no_modifier, "no_modifier"},
                                    {HotkeyError::unsupported_modifier, "unsupported_modifier"},
                                    {HotkeyError::typing_modifier, "typing_modifier"},
                                    {HotkeyError::unknown_token, "unknown_token"},
                                    {HotkeyError::reserved, "reserved"}});
}

// The display text of the error ("hotkey is empty", ...) on `platform`: Linux has no fn to
// offer a typing modifier's user, so its text offers Right Alt.
std::string_view message(HotkeyError error, Platform platform);

struct Hotkey {
  std::vector<Modifier> modifiers;  // canonical order, no duplicates
  std::string key;                  // canonical key name, empty for a modifier-only hotkey

  // Parses a hotkey text for a platform; see hotkey.cpp for the grammar.
  static Expected<Hotkey, HotkeyError> parse(std::string_view text, Platform platform);

  // Modifiers in canonical order, then the key, joined by "+" ("Control+Shift+A", "Fn").
  std::string canonical_text() const;

  bool contains(Modifier modifier) const;

  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

enum class CancelKey : std::uint8_t { escape, f13, right_option };

constexpr auto name_table(names::Of<CancelKey>) {
  return names::table<CancelKey>({{CancelKey::escape, "escape"},
                                  {CancelKey::f13, "f13"},
                                  {CancelKey::right_option, "right_option"}});
}

// Trimmed, ASCII case-insensitive: "esc"/"escape", "f13", "ralt"/"right_option"; else nothing.
std::optional<CancelKey> parse_cancel_key(std::string_view text);

// Whether pressing `hotkey` presses the cancel key: Escape or F13 as its key, the right Alt key
// for its RightAlt or Alt (either Alt key gives Alt).
bool presses_cancel_key(const Hotkey& hotkey, CancelKey key);

// The platform's default dictation hotkey: Fn alone on macos, RightAlt alone elsewhere.
Hotkey default_hotkey(Platform platform);

// The dictation hotkey of a fresh installation: the platform default, except that an Fn
// default becomes RightAlt when Fn is known not to reach applications, or when the globe key
// switches input sources and two or more are enabled.
Hotkey fresh_install_hotkey(Platform platform, std::uint32_t input_sources,
                            bool globe_switches_input_source, std::optional<bool> fn_reaches_apps);

}  // namespace quendrile
