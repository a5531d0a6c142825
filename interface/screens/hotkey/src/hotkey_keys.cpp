/*
 * Translates between X key symbols, modifier keys and the text of a shortcut. A symbol is either a
 * modifier, recognised by modifierKeyOfKeysym, or a main key, named by mainKeyNameOfKeysym;
 * spellHotkey then joins both into one text. The functions keep no state, and modifierName is the
 * single source of modifier spellings, which the name list in spellHotkey has to match.
 */
#include "interface/screens/hotkey/hotkey_keys.h"

#include <xkbcommon/xkbcommon.h>

#include <QStringList>
#include <array>
#include <utility>

namespace quendrile::screens::hotkey {
namespace {

// Looked up before the symbol's character, because keys such as Space or Tab would yield blank
// text. Several symbols may share a name, as the main and keypad Enter keys do.
constexpr std::array<std::pair<xkb_keysym_t, const char*>, 22> kNamedKeys{{
    {XKB_KEY_space, "Space"},
    {XKB_KEY_Return, "Enter"},
    {XKB_KEY_KP_Enter, "Enter"},
    {XKB_KEY_ISO_Enter, "Enter"},
    {XKB_KEY_Tab, "Tab"},
    {XKB_KEY_ISO_Left_Tab, "Tab"},
    {XKB_KEY_Escape, "Escape"},
    {XKB_KEY_BackSpace, "Backspace"},
    {XKB_KEY_Delete, "Delete"},
    {XKB_KEY_Insert, "Insert"},
    {XKB_KEY_Home, "Home"},
    {XKB_KEY_End, "End"},
    {XKB_KEY_Prior, "PageUp"},
    {XKB_KEY_Next, "PageDown"},
    {XKB_KEY_Up, "Up"},
    {XKB_KEY_Down, "Down"},
    {XKB_KEY_Left, "Left"},
    {XKB_KEY_Right, "Right"},
    {XKB_KEY_KP_Space, "Space"},
    {XKB_KEY_KP_Tab, "Tab"},
    {XKB_KEY_KP_Delete, "Delete"},
    {XKB_KEY_KP_Insert, "Insert"},
}};

}  // namespace

QString modifierName(ModifierKey key) {
  switch (key) {
    case ModifierKey::metaLeft:
    case ModifierKey::metaRight:
      return QStringLiteral("Meta");
    case ModifierKey::controlLeft:
    case ModifierKey::controlRight:
      return QStringLiteral("Control");
    case ModifierKey::altLeft:
      return QStringLiteral("Alt");
    case ModifierKey::altRight:
      return QStringLiteral("RightAlt");
    case ModifierKey::shiftLeft:
    case ModifierKey::shiftRight:
      return QStringLiteral("Shift");
  }
  return {};
}

std::optional<ModifierKey> modifierKeyOfKeysym(std::uint32_t keysym) {
  switch (keysym) {
    case XKB_KEY_Super_L:
      return ModifierKey::metaLeft;
    case XKB_KEY_Super_R:
      return ModifierKey::metaRight;
    case XKB_KEY_Control_L:
      return ModifierKey::controlLeft;
    case XKB_KEY_Control_R:
      return ModifierKey::controlRight;
    // X's Meta symbols sit on the Alt keys (Shift with Alt on most layouts).
    case XKB_KEY_Alt_L:
    case XKB_KEY_Meta_L:
      return ModifierKey::altLeft;
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_R:
    case XKB_KEY_ISO_Level3_Shift:
      return ModifierKey::altRight;
    case XKB_KEY_Shift_L:
      return ModifierKey::shiftLeft;
    case XKB_KEY_Shift_R:
      return ModifierKey::shiftRight;
    default:
      return std::nullopt;
  }
}

QString spellHotkey(const std::set<ModifierKey>& held, const QString& mainKey) {
  QStringList parts;
  // The outer loop runs over names, so the list and not the set decides the order. The break stops
  // a second key of the same name from repeating it: both Meta keys and left Shift with "D" give
  // "Meta+Shift+D".
  for (const char* name : {"Meta", "Control", "Alt", "RightAlt", "Shift"}) {
    for (ModifierKey key : held) {
      if (modifierName(key) == QLatin1String(name)) {
        parts << QString::fromLatin1(name);
        break;
      }
    }
  }
  if (!mainKey.isEmpty()) parts << mainKey;
  return parts.join(QLatin1Char('+'));
}

QString mainKeyNameOfKeysym(std::uint32_t keysym) {
  if (keysym == XKB_KEY_NoSymbol) return QStringLiteral("?");
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) {
    // The function key symbols are consecutive, so F5 lies 4 above F1 and gives "F5".
    return QStringLiteral("F%1").arg(keysym - XKB_KEY_F1 + 1);
  }
  for (const auto& [symbol, name] : kNamedKeys) {
    if (symbol == keysym) return QString::fromLatin1(name);
  }
  const char32_t character = xkb_keysym_to_utf32(keysym);
  if (character != 0) {
    const QString text = QString::fromUcs4(&character, 1).toUpper();
    // The blank test comes first, so at(0) is not reached on an empty text.
    if (!text.trimmed().isEmpty() && text.at(0).isPrint()) return text;
  }
  char name[64];
  // Reached by symbols without a printable character; a result of zero or less means no name was
  // written, and "?" is returned.
  if (xkb_keysym_get_name(keysym, name, sizeof name) > 0) {
    return QString::fromLatin1(name).toUpper();
  }
  return QStringLiteral("?");
}

bool pressableHere(const QString& shortcut) {
  for (const QString& part : shortcut.split(QLatin1Char('+'))) {
    const QString word = part.trimmed();
    for (const char* fn : {"fn", "function", "globe"}) {
      // Whole parts are compared, so "Fn+F5" is rejected for its first part while "F5" alone
      // passes.
      if (word.compare(QLatin1String(fn), Qt::CaseInsensitive) == 0) return false;
    }
  }
  return true;
}

}  // namespace quendrile::screens::hotkey
