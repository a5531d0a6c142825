/*
 * Turns hotkey text typed in varying case and aliases into one canonical form, and decides which
 * combinations are accepted. Parsing splits on "+", tries each part as a modifier first and as a
 * key second, then checks the whole combination and compares its canonical text with the reserved
 * list. That text depends on the modifiers being sorted and free of duplicates, which parsing
 * ensures before asking for it. The default hotkeys are built directly, without going through the
 * parser.
 */
#include "core/settings/hotkey.h"

#include <algorithm>
#include <array>

#include "core/unicode/upper_case.h"
#include "core/unicode/white_space.h"

namespace quendrile {
namespace {

struct ModifierSpelling {
  std::string_view spelling;  // first letter upper case, the rest lower case
  Modifier modifier;
};

// Looked up with the title-cased part, so an entry with an inner capital would never match: the
// canonical name "RightAlt" reads back through "Rightalt".
constexpr std::array<ModifierSpelling, 16> kModifierSpellings = {{
    {"Meta", Modifier::Meta},
    {"Cmd", Modifier::Meta},
    {"Command", Modifier::Meta},
    {"Win", Modifier::Meta},
    {"Control", Modifier::Control},
    {"Ctrl", Modifier::Control},
    {"Alt", Modifier::Alt},
    {"Opt", Modifier::Alt},
    {"Option", Modifier::Alt},
    {"Shift", Modifier::Shift},
    {"Rightalt", Modifier::RightAlt},
    {"Ralt", Modifier::RightAlt},
    {"Altgr", Modifier::RightAlt},
    {"Fn", Modifier::Fn},
    {"Function", Modifier::Fn},
    {"Globe", Modifier::Fn},
}};

// Upper-case spelling and canonical name of the named keys.
struct NamedKey {
  std::string_view upper;
  std::string_view name;
};

// The upper column is matched against the upper-cased part; the name column is what the hotkey
// stores and prints, so changing a name changes stored texts.
constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"SPACE", "Space"},
    {"ENTER", "Enter"},
    {"TAB", "Tab"},
    {"ESCAPE", "Escape"},
    {"BACKSPACE", "Backspace"},
    {"DELETE", "Delete"},
    {"INSERT", "Insert"},
    {"HOME", "Home"},
    {"END", "End"},
    {"PAGEUP", "Pageup"},
    {"PAGEDOWN", "Pagedown"},
    {"UP", "Up"},
    {"DOWN", "Down"},
    {"LEFT", "Left"},
    {"RIGHT", "Right"},
}};

// Compared whole with the canonical text, on every platform. Modifiers must stand here in enum
// order: "ctrl+cmd+q" is caught because it becomes "Meta+Control+Q", and an entry spelled
// "Control+Meta+Q" would match nothing.
constexpr std::array<std::string_view, 10> kReserved = {
    "Meta+L",     "Meta+H",        "Alt+Tab",       "Meta+Tab",       "Alt+Shift",
    "Meta+Space", "Control+Space", "Control+Shift", "Meta+Control+Q", "Control+Alt+Delete"};

// Linux names the Meta key after the Super key it sits on.
constexpr std::string_view kLinuxMetaSpelling = "Super";

std::optional<Modifier> modifier_of(std::string_view part, Platform platform) {
  const std::string spelled = unicode::title_case(part);
  for (const auto& s : kModifierSpellings) {
    if (s.spelling == spelled) return s.modifier;
  }
  // Gives plain Meta, so the canonical text says "Meta" on Linux too. Elsewhere "Super" falls
  // through to the key lookup and is refused there.
  if (platform == Platform::linux && spelled == kLinuxMetaSpelling) return Modifier::Meta;
  return std::nullopt;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The canonical key name of an upper-cased part, or nothing.
std::optional<std::string> key_of(const std::string& upper) {
  if (upper.size() == 1 && (is_ascii_digit(upper[0]) || (upper[0] >= 'A' && upper[0] <= 'Z'))) {
    return upper;
  }
  // A lone "F" was already taken as a letter above. "F05" drops its zero and gives "F5"; "F0" has
  // no digits left, "F25" is out of range and "F100" has too many digits, so all three give
  // nothing.
  if (upper.size() >= 2 && upper[0] == 'F') {
    std::string_view digits = std::string_view(upper).substr(1);
    if (std::all_of(digits.begin(), digits.end(), is_ascii_digit)) {
      // Leading zeros are allowed; strip them before reading so no length can overflow.
      digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
      if (digits.empty() || digits.size() > 2) return std::nullopt;
      int number = 0;
      for (char c : digits) number = number * 10 + (c - '0');
      if (number < 1 || number > 24) return std::nullopt;
      return "F" + std::to_string(number);
    }
  }
  for (const auto& named : kNamedKeys) {
    if (named.upper == upper) return std::string(named.name);
  }
  return std::nullopt;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view message(HotkeyError error, Platform platform) {
  switch (error) {
    case HotkeyError::empty:
      return "hotkey is empty";
    case HotkeyError::no_key:
      return "hotkey has modifiers but no key";
    case HotkeyError::no_modifier:
      return "hotkey needs at least one modifier";
    case HotkeyError::unsupported_modifier:
      return "this platform has no Fn key applications can see";
    case HotkeyError::typing_modifier:
      if (platform == Platform::linux) {
        return "that key is used while typing \u2014 hold it with another key, or use Right Alt";
      }
      return "that key is used while typing \u2014 hold it with another key, or use fn";
    case HotkeyError::unknown_token:
      return "hotkey contains an unknown key name";
    case HotkeyError::reserved:
      return "hotkey is reserved by the system";
  }
  // Reached only by a value outside the enum, since every enumerator returns above.
  return "hotkey contains an unknown key name";
}

Expected<Hotkey, HotkeyError> Hotkey::parse(std::string_view text, Platform platform) {
  const std::string_view trimmed = unicode::trim_white_space(text);
  if (trimmed.empty()) return Unexpected{HotkeyError::empty};

  Hotkey hotkey;
  bool has_key = false;
  size_t start = 0;
  while (true) {
    const size_t plus = trimmed.find('+', start);
    const std::string_view part = unicode::trim_white_space(trimmed.substr(
        start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // Catches "Control+", "+A" and "Control++A"; a plus sign is therefore never a key itself.
    if (part.empty()) return Unexpected{HotkeyError::unknown_token};
    if (const auto modifier = modifier_of(part, platform)) {
      // A repeated modifier or a second alias of it is dropped without error, so "Cmd+Win+A" reads
      // as "Meta+A".
      if (!hotkey.contains(*modifier)) hotkey.modifiers.push_back(*modifier);
    } else {
      // A second key is refused, as in "Control+A+B".
      if (has_key) return Unexpected{HotkeyError::unknown_token};
      auto key = key_of(unicode::upper_case(part));
      if (!key) return Unexpected{HotkeyError::unknown_token};
      hotkey.key = std::move(*key);
      has_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  // A bare key such as "F5" or "A" ends here.
  if (hotkey.modifiers.empty()) return Unexpected{HotkeyError::no_modifier};
  // Counts distinct modifiers, so "Shift+Shift" is refused like "Shift". Two different modifiers
  // without a key pass, as do RightAlt and Fn alone; Fn still has to pass the platform check
  // below.
  if (!has_key && hotkey.modifiers.size() == 1 && hotkey.modifiers[0] != Modifier::RightAlt &&
      hotkey.modifiers[0] != Modifier::Fn) {
    return Unexpected{HotkeyError::typing_modifier};
  }
  // Enum order is the canonical order. Sorting must come before the reserved lookup, and it also
  // makes "Shift+Control+A" equal to "Control+Shift+A".
  std::sort(hotkey.modifiers.begin(), hotkey.modifiers.end());
  if (hotkey.contains(Modifier::Fn) && platform != Platform::macos) {
    return Unexpected{HotkeyError::unsupported_modifier};
  }
  const std::string canonical = hotkey.canonical_text();
  if (std::find(kReserved.begin(), kReserved.end(), canonical) != kReserved.end()) {
    return Unexpected{HotkeyError::reserved};
  }
  return hotkey;
}

// Prints the modifiers in the order they are held and does not sort, so a hotkey built by hand
// must already be in canonical order.
std::string Hotkey::canonical_text() const {
  std::string out;
  for (Modifier m : modifiers) {
    if (!out.empty()) out += '+';
    out += names::of(m);
  }
  if (!key.empty()) {
    if (!out.empty()) out += '+';
    out += key;
  }
  return out;
}

bool Hotkey::contains(Modifier modifier) const {
  return std::find(modifiers.begin(), modifiers.end(), modifier) != modifiers.end();
}

std::optional<CancelKey> parse_cancel_key(std::string_view text) {
  std::string word(unicode::trim_white_space(text));
  std::transform(word.begin(), word.end(), word.begin(), ascii_lower);
  if (word == "esc" || word == "escape") return CancelKey::escape;
  if (word == "f13") return CancelKey::f13;
  if (word == "ralt" || word == "right_option") return CancelKey::right_option;
  return std::nullopt;
}

// Other parts of the hotkey do not matter: Control+Escape also presses the escape cancel key. The
// key comparison is exact and relies on the canonical spelling.
bool presses_cancel_key(const Hotkey& hotkey, CancelKey key) {
  switch (key) {
    case CancelKey::escape:
      return hotkey.key == "Escape";
    case CancelKey::f13:
      return hotkey.key == "F13";
    case CancelKey::right_option:
      return hotkey.contains(Modifier::RightAlt) || hotkey.contains(Modifier::Alt);
  }
  return false;
}

Hotkey default_hotkey(Platform platform) {
  return Hotkey{{platform == Platform::macos ? Modifier::Fn : Modifier::RightAlt}, {}};
}

Hotkey fresh_install_hotkey(Platform platform, std::uint32_t input_sources,
                            bool globe_switches_input_source, std::optional<bool> fn_reaches_apps) {
  Hotkey hotkey = default_hotkey(platform);
  // Only the macos default holds Fn, so the other platforms return here whatever the remaining
  // arguments say.
  if (!hotkey.contains(Modifier::Fn)) return hotkey;
  // An unknown reach counts as reaching.
  const bool unusable = (fn_reaches_apps.has_value() && !*fn_reaches_apps) ||
                        (globe_switches_input_source && input_sources >= 2);
  // With the globe key switching sources and Fn reach unknown, one input source keeps Fn and two
  // give RightAlt.
  if (!unusable) return hotkey;
  return Hotkey{{Modifier::RightAlt}, {}};
}

}  // namespace quendrile
