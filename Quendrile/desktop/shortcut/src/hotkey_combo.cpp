#include "Quendrile/desktop/shortcut/hotkey_combo.h"

#include <array>
#include <string>
#include <utility>

#include "core/unicode/lower_case.h"
#include "core/unicode/white_space.h"

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 61> kKeyNames{{
    {"a", 0},       {"b", 11},         {"c", 8},
    {"d", 2},       {"e", 14},         {"f", 3},
    {"g", 5},       {"h", 4},          {"i", 34},
    {"j", 38},      {"k", 40},         {"l", 37},
    {"m", 46},      {"n", 45},         {"o", 31},
    {"p", 35},      {"q", 12},         {"r", 15},
    {"s", 1},       {"t", 17},         {"u", 32},
    {"v", 9},       {"w", 13},         {"x", 7},
    {"y", 16},      {"z", 6},          {"0", 29},
    {"1", 18},      {"2", 19},         {"3", 20},
    {"4", 21},      {"5", 23},         {"6", 22},
    {"7", 26},      {"8", 28},         {"9", 25},
    {"f1", 122},    {"f2", 120},       {"f3", 99},
    {"f4", 118},    {"f5", 96},        {"f6", 97},
    {"f7", 98},     {"f8", 100},       {"f9", 101},
    {"f10", 109},   {"f11", 103},      {"f12", 111},
    {"space", 49},  {"return", 36},    {"enter", 36},
    {"tab", 48},    {"escape", 53},    {"esc", 53},
    {"delete", 51}, {"backspace", 51}, {"forwarddelete", 117},
    {"left", 123},  {"right", 124},    {"down", 125},
    {"up", 126},
}};

// The modifier a word names, or nothing for a key name.
std::optional<std::uint64_t> modifierWord(std::string_view word, bool& rightAlt) {
  rightAlt = false;
  if (word == "meta" || word == "cmd" || word == "command" || word == "win") return flag::command;
  if (word == "control" || word == "ctrl") return flag::control;
  if (word == "alt" || word == "option" || word == "opt") return flag::option;
  if (word == "shift") return flag::shift;
  if (word == "rightalt" || word == "ralt" || word == "altgr") {
    rightAlt = true;
    return flag::option;
  }
  if (word == "fn" || word == "function" || word == "globe") return flag::secondaryFn;
  return std::nullopt;
}

int countBits(std::uint64_t value) {
  int n = 0;
  for (; value != 0; value &= value - 1) ++n;
  return n;
}

}  // namespace

HotkeyCombo HotkeyCombo::defaultCombo() { return {std::nullopt, flag::secondaryFn, false}; }

std::optional<std::uint16_t> keyCodeFor(std::string_view name) {
  const std::string lower = unicode::lower_case(name);
  for (const auto& [key, code] : kKeyNames) {
    if (key == lower) return code;
  }
  return std::nullopt;
}

std::optional<HotkeyCombo> HotkeyCombo::parse(std::string_view text) {
  std::uint64_t modifiers = 0;
  bool rightAlt = false;
  std::optional<std::string> keyName;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    const std::string_view raw = text.substr(start, plus - start);
    start = plus + 1;
    const std::string piece = unicode::lower_case(unicode::trim_white_space(raw));
    if (piece.empty()) continue;
    bool isRightAlt = false;
    if (auto modifier = modifierWord(piece, isRightAlt)) {
      modifiers |= *modifier;
      rightAlt |= isRightAlt;
      continue;
    }
    if (keyName) return std::nullopt;  // a second key name
    keyName = piece;
  }
  if (keyName) {
    const auto code = keyCodeFor(*keyName);
    if (!code || modifiers == 0) return std::nullopt;
    return HotkeyCombo{code, modifiers, rightAlt};
  }
  if (countBits(modifiers) >= 2 || modifiers == flag::secondaryFn || rightAlt) {
    return HotkeyCombo{std::nullopt, modifiers, rightAlt};
  }
  return std::nullopt;
}

bool HotkeyCombo::matches(std::uint64_t eventFlags) const {
  std::uint64_t mask = flag::mainModifiers;
  if (modifiers & flag::secondaryFn) mask |= flag::secondaryFn;
  if ((eventFlags & mask) != (modifiers & (flag::mainModifiers | flag::secondaryFn))) return false;
  return !rightAltOnly || (eventFlags & flag::rightOptionDevice) != 0;
}

std::uint16_t cancelKeyCode(CancelKey key) {
  switch (key) {
    case CancelKey::escape:
      return key_code::escape;
    case CancelKey::f13:
      return key_code::f13;
    case CancelKey::right_option:
      return key_code::rightOption;
  }
  return key_code::escape;
}

}  // namespace quendrile::desktop
