// Reads a key event of the shortcut picker as either a modifier key (left and right apart) or a
// named main key. With an X keyboard map, keys are named from their level-one key symbol, so
// Shift or AltGr held does not turn "1" into "!"; without one, from Qt's key codes.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "interface/screens/hotkey/hotkey_keys.h"

class QKeyEvent;
struct xkb_keymap;

namespace quendrile::screens::hotkey {

struct ReadKey {
  std::optional<ModifierKey> modifier;  // set for a modifier key
  QString name;                         // the main key's name otherwise
};

class KeyReader {
 public:
  // Names keys from Qt's key codes only.
  KeyReader() = default;
  // Names keys from this keyboard map (taken over; null gives Qt's key codes).
  explicit KeyReader(xkb_keymap* keymap);

  // The X server's keyboard map when the application runs on X11, else Qt's key codes.
  static KeyReader forApplication();
  // A map compiled from layout names ("us", "de" with variant "nodeadkeys"); nothing when the
  // system's keyboard data has no such layout.
  static std::optional<KeyReader> fromLayout(const char* layout, const char* variant = "");

  bool hasKeymap() const { return keymap_ != nullptr; }
  ReadKey read(const QKeyEvent& event) const;
  // The level-one key symbol of an X keycode in a layout group (0 when the key has none).
  std::uint32_t levelOneKeysym(std::uint32_t keycode, std::uint32_t group) const;

 private:
  std::shared_ptr<xkb_keymap> keymap_;
};

}  // namespace quendrile::screens::hotkey
