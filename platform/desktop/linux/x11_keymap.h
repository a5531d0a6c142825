// The virtual key codes of the shortcut rules mapped onto X11 keysyms, and what this machine's
// X keyboard map makes of them. Table (virtual key code -> keysym):
//   letters a..z: a 0, s 1, d 2, f 3, h 4, g 5, z 6, x 7, c 8, v 9, b 11, q 12, w 13, e 14,
//     r 15, y 16, t 17, o 31, u 32, i 34, p 35, l 37, j 38, k 40, n 45, m 46
//   digits: 1 18, 2 19, 3 20, 4 21, 6 22, 5 23, 9 25, 7 26, 8 28, 0 29
//   Return 36, Tab 48, space 49, BackSpace 51, Escape 53, Delete (forward) 117,
//   Left 123, Right 124, Down 125, Up 126, Home 115, Prior 116, End 119, Next 121
//   Insert 114 (where other keyboards have Help)
//   F1 122, F2 120, F3 99, F4 118, F5 96, F6 97, F7 98, F8 100, F9 101, F10 109, F11 103,
//     F12 111, F13 105, F14 107, F15 113, F16 106, F17 64, F18 79, F19 80, F20 90
//   modifiers: Super_R 54, Super_L 55 (Command is Super), Shift_L 56, Caps_Lock 57,
//     Alt_L 58, Control_L 59, Shift_R 60, right Alt 61 (Alt_R or ISO_Level3_Shift on the
//     right Alt key), Control_R 62
// Fn has no keysym: no X11 keyboard reports it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace quendrile::platform::x11 {

std::optional<KeySym> keysymForKeyCode(std::uint16_t virtualKey);
std::optional<std::uint16_t> keyCodeForKeysym(KeySym keysym);
// The virtual key code of a canonical key name of the hotkey grammar ("A", "7", "F5", "Space",
// "Enter", "Pageup", ...) through the table above; nothing for a key the table lacks.
std::optional<std::uint16_t> keyCodeForKeyName(std::string_view name);

// The keyboard map of one display: keycodes of the keys the rules care about, the modifier
// bits they set, and the key-event flags of a set of keys held down.
class Keymap {
 public:
  // Reads the current map (call again after a MappingNotify).
  void load(Display* display);

  // The keycode that produces `virtualKey`, 0 when the map has none.
  KeyCode keycodeFor(std::uint16_t virtualKey) const;
  // The virtual key code of a keycode; 0xFFFF when it has none.
  std::uint16_t virtualKeyFor(KeyCode keycode) const;
  bool isModifierKey(KeyCode keycode) const;
  KeyCode rightAltKeycode() const { return rightAlt_; }
  // A key the map gives no symbol and no modifier (the highest such keycode): nothing on the
  // desktop can be bound to it, and applications see only that some key went down. 0 when
  // every keycode has a symbol.
  KeyCode silentKeycode() const { return silent_; }

  // The X modifier mask of key_flag bits (0 when a bit has no X modifier: Fn), and the
  // lock modifiers a grab must also cover.
  std::optional<unsigned> modifierMask(std::uint64_t flags, bool rightAltOnly) const;
  unsigned numLockMask() const { return numLock_; }

  // The key_flag bits of the keys held down.
  std::uint64_t flagsOf(const std::set<KeyCode>& down) const;

 private:
  KeySym keysymOf(KeyCode keycode) const;
  KeyCode findSilentKeycode(Display* display) const;
  unsigned maskOfKeysym(KeySym keysym, unsigned fallback) const;

  Display* display_ = nullptr;
  KeyCode rightAlt_ = 0;
  KeyCode silent_ = 0;
  unsigned modifierOf_[256] = {};  // keycode -> X modifier bits
  unsigned numLock_ = Mod2Mask;
  unsigned altMask_ = Mod1Mask;
  unsigned superMask_ = Mod4Mask;
  unsigned rightAltMask_ = Mod1Mask;
};

}  // namespace quendrile::platform::x11
