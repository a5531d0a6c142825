/*
 * Turns Qt key events into either a modifier key or the name of a main key. A reader built by
 * forApplication or fromLayout holds a compiled xkb keymap, and read looks the key up there first.
 * When there is no keymap, or it has no symbol for the key, read falls back to Qt's own key codes,
 * so a failed setup costs precision but not the ability to read keys.
 */
#include "interface/screens/hotkey/key_reader.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <array>
#include <utility>

namespace quendrile::screens::hotkey {
namespace {

// Takes over the caller's reference, so the caller must not unref the keymap itself. Copies of the
// returned pointer share it and the last one releases it.
std::shared_ptr<xkb_keymap> own(xkb_keymap* keymap) {
  if (keymap == nullptr) return nullptr;
  return std::shared_ptr<xkb_keymap>(keymap, xkb_keymap_unref);
}

// The pointer is null if creation fails. A keymap holds its own reference to its context, so the
// context may go when the function that compiled the map returns.
std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> newContext() {
  return {xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref};
}

// Several codes share a name: Qt reports Shift with Tab as Key_Backtab, and it must still spell
// Tab.
constexpr std::array<std::pair<int, const char*>, 17> kQtNamedKeys{{
    {Qt::Key_Space, "Space"},
    {Qt::Key_Return, "Enter"},
    {Qt::Key_Enter, "Enter"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Backtab, "Tab"},
    {Qt::Key_Escape, "Escape"},
    {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Delete, "Delete"},
    {Qt::Key_Insert, "Insert"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "PageUp"},
    {Qt::Key_PageDown, "PageDown"},
    {Qt::Key_Up, "Up"},
    {Qt::Key_Down, "Down"},
    {Qt::Key_Left, "Left"},
    {Qt::Key_Right, "Right"},
}};

// Without a keyboard map the sides of a modifier cannot be told apart, except AltGr.
ReadKey readQtKey(const QKeyEvent& event) {
  const int key = event.key();
  switch (key) {
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
      return {ModifierKey::metaLeft, {}};
    case Qt::Key_Super_R:
      return {ModifierKey::metaRight, {}};
    case Qt::Key_Control:
      return {ModifierKey::controlLeft, {}};
    case Qt::Key_Alt:
      return {ModifierKey::altLeft, {}};
    case Qt::Key_AltGr:
      return {ModifierKey::altRight, {}};
    case Qt::Key_Shift:
      return {ModifierKey::shiftLeft, {}};
    default:
      break;
  }
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    // Qt's codes for these keys equal their character codes, with letters in upper case, so Key_A
    // (0x41) gives "A" whether or not Shift is held.
    return {std::nullopt, QString(QChar(key))};
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    return {std::nullopt, QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1)};
  }
  for (const auto& [qtKey, name] : kQtNamedKeys) {
    if (qtKey == key) return {std::nullopt, QString::fromLatin1(name)};
  }
  const QString text = event.text().toUpper();
  // Control characters and blank text fall through to "?", so the name is never empty.
  if (!text.trimmed().isEmpty() && text.at(0).isPrint()) return {std::nullopt, text};
  return {std::nullopt, QStringLiteral("?")};
}

}  // namespace

KeyReader::KeyReader(xkb_keymap* keymap) : keymap_(own(keymap)) {}

KeyReader KeyReader::forApplication() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return KeyReader();
  xcb_connection_t* connection = x11->connection();
  if (xkb_x11_setup_xkb_extension(
          connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
    return KeyReader();
  }
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  if (device < 0) return KeyReader();
  auto context = newContext();
  if (!context) return KeyReader();
  // If compiling fails the null keymap is passed on and gives a reader without a map.
  return KeyReader(xkb_x11_keymap_new_from_device(context.get(), connection, device,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS));
}

std::optional<KeyReader> KeyReader::fromLayout(const char* layout, const char* variant) {
  auto context = newContext();
  if (!context) return std::nullopt;
  const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
  xkb_keymap* keymap =
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return std::nullopt;
  return KeyReader(keymap);
}

std::uint32_t KeyReader::levelOneKeysym(std::uint32_t keycode, std::uint32_t group) const {
  if (!keymap_) return XKB_KEY_NoSymbol;
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), keycode);
  if (layouts == 0) return XKB_KEY_NoSymbol;
  // Will point into memory owned by the keymap, so it is not freed here.
  const xkb_keysym_t* symbols = nullptr;
  // Level 0 is the key without Shift or AltGr, so Shift with 1 reads as 1. The modulo wraps the
  // group for keys with fewer layouts: group 1 on a key with one layout becomes 0.
  const int count =
      xkb_keymap_key_get_syms_by_level(keymap_.get(), keycode, group % layouts, 0, &symbols);
  return count >= 1 ? symbols[0] : XKB_KEY_NoSymbol;
}

ReadKey KeyReader::read(const QKeyEvent& event) const {
  // Events made without a native key have scan code 0 and go by their Qt key.
  if (keymap_ && event.nativeScanCode() != 0) {
    // On X11 the event's state carries the layout group in bits 13 and 14.
    const std::uint32_t group = (event.nativeModifiers() >> 13) & 3U;
    const std::uint32_t keysym = levelOneKeysym(event.nativeScanCode(), group);
    if (keysym != XKB_KEY_NoSymbol) {
      if (const auto modifier = modifierKeyOfKeysym(keysym)) return {modifier, {}};
      return {std::nullopt, mainKeyNameOfKeysym(keysym)};
    }
  }
  return readQtKey(event);
}

}  // namespace quendrile::screens::hotkey
