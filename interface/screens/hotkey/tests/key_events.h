// Key events as Qt delivers them on X11: the X keycode as the scan code, the key symbol with the
// held modifiers applied as the virtual key, and the X state (modifier bits and layout group).
#pragma once

#include <QKeyEvent>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quendrile::screens::hotkey::testing {

// X modifier bits and layout groups of a key event's state.
inline constexpr quint32 kShiftMask = 1U << 0;
inline constexpr quint32 kControlMask = 1U << 2;
inline constexpr quint32 kLevel3Mask = 1U << 7;  // Mod5: AltGr
inline constexpr quint32 group(quint32 index) { return index << 13; }

// evdev keycodes of the keys the tests press.
enum Keycode : quint32 {
  kEscape = 9,
  kDigit1 = 10,
  kDigit2 = 11,
  kTab = 23,
  kQ = 24,
  kY = 29,
  kBracketLeft = 34,
  kReturn = 36,
  kControlLeft = 37,
  kA = 38,
  kShiftLeft = 50,
  kZ = 52,
  kShiftRight = 62,
  kAltLeft = 64,
  kSpace = 65,
  kF5 = 71,
  kKeypadEnter = 104,
  kControlRight = 105,
  kAltRight = 108,
  kPageUp = 112,
  kSuperLeft = 133,
  kSuperRight = 134,
};

inline QKeyEvent xKey(QEvent::Type type, quint32 keycode, int qtKey = 0, quint32 state = 0,
                      quint32 keysym = 0, bool repeat = false) {
  return QKeyEvent(type, qtKey, Qt::NoModifier, keycode, keysym, state, QString(), repeat);
}

}  // namespace quendrile::screens::hotkey::testing
