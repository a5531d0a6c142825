/*
 * Tables of cases for the functions that name keys and spell shortcuts. They cover the path from a
 * key symbol to a modifier or a main key name, from there to the spelled combination, and the test
 * of whether a preset can be pressed on this keyboard. The functions are called directly with
 * symbols and strings, so no window or keymap is involved.
 */
#include "interface/screens/hotkey/hotkey_keys.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

namespace quendrile::screens::hotkey {
namespace {

using M = ModifierKey;

// Two namings cross here: the Super keys spell "Meta", while the symbol Meta_L counts as left Alt.
// The lock keys yield no modifier, so a caller treats them as main keys.
TEST(HotkeyKeys, ModifierKeysFromKeySymbols) {
  const struct {
    std::uint32_t keysym;
    std::optional<ModifierKey> key;
    const char* name;
  } cases[] = {
      {XKB_KEY_Super_L, M::metaLeft, "Meta"},
      {XKB_KEY_Super_R, M::metaRight, "Meta"},
      {XKB_KEY_Control_L, M::controlLeft, "Control"},
      {XKB_KEY_Control_R, M::controlRight, "Control"},
      {XKB_KEY_Alt_L, M::altLeft, "Alt"},
      {XKB_KEY_Meta_L, M::altLeft, "Alt"},
      {XKB_KEY_Alt_R, M::altRight, "RightAlt"},
      {XKB_KEY_ISO_Level3_Shift, M::altRight, "RightAlt"},
      {XKB_KEY_Shift_L, M::shiftLeft, "Shift"},
      {XKB_KEY_Shift_R, M::shiftRight, "Shift"},
      {XKB_KEY_Caps_Lock, std::nullopt, ""},
      {XKB_KEY_Num_Lock, std::nullopt, ""},
      {XKB_KEY_a, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keysym);
    EXPECT_EQ(modifierKeyOfKeysym(c.keysym), c.key);
    // Rows without a modifier leave the name blank, and it is not compared.
    if (c.key) {
      EXPECT_EQ(modifierName(*c.key), QString::fromLatin1(c.name));
    }
  }
}

// The order is Meta, Control, Alt, RightAlt, Shift, then the key. Right Shift and right Alt with 2
// therefore give "RightAlt+Shift+2". An empty key adds no trailing plus, and nothing at all spells
// an empty string.
TEST(HotkeyKeys, SpellsModifiersInFixedOrderThenTheKey) {
  const struct {
    std::set<ModifierKey> held;
    QString key;
    QString spelled;
  } cases[] = {
      {{}, "A", "A"},
      {{M::altRight}, "", "RightAlt"},
      // Each name once, whichever side; both Alt keys spell Alt then RightAlt.
      {{M::shiftRight, M::shiftLeft}, "", "Shift"},
      {{M::altRight, M::altLeft}, "", "Alt+RightAlt"},
      {{M::shiftLeft, M::altRight, M::altLeft, M::controlRight, M::metaRight},
       "",
       "Meta+Control+Alt+RightAlt+Shift"},
      {{M::shiftLeft, M::controlLeft}, "Space", "Control+Shift+Space"},
      {{M::altLeft, M::controlLeft}, "Space", "Control+Alt+Space"},
      {{M::shiftRight, M::altRight}, "2", "RightAlt+Shift+2"},
      {{M::metaLeft, M::controlRight}, "Escape", "Meta+Control+Escape"},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelled.toStdString());
    EXPECT_EQ(spellHotkey(c.held, c.key), c.spelled);
  }
}

// Different symbols may share a name: Return and the keypad's Enter both give "Enter", and
// ISO_Left_Tab, which Shift with Tab produces, gives "Tab".
TEST(HotkeyKeys, MainKeyNamesFromKeySymbols) {
  const struct {
    std::uint32_t keysym;
    const char* name;
  } cases[] = {
      {XKB_KEY_a, "A"},
      {XKB_KEY_Z, "Z"},
      {XKB_KEY_7, "7"},
      {XKB_KEY_F1, "F1"},
      {XKB_KEY_F13, "F13"},
      {XKB_KEY_F24, "F24"},
      {XKB_KEY_space, "Space"},
      {XKB_KEY_Return, "Enter"},
      {XKB_KEY_KP_Enter, "Enter"},
      {XKB_KEY_Tab, "Tab"},
      {XKB_KEY_ISO_Left_Tab, "Tab"},
      {XKB_KEY_Escape, "Escape"},
      {XKB_KEY_BackSpace, "Backspace"},
      {XKB_KEY_Delete, "Delete"},
      {XKB_KEY_Prior, "PageUp"},
      {XKB_KEY_Next, "PageDown"},
      {XKB_KEY_Left, "Left"},
      {XKB_KEY_Down, "Down"},
      // Other characters upper-cased; the core decides whether it knows them.
      {XKB_KEY_udiaeresis, "\u00dc"},
      {XKB_KEY_minus, "-"},
      {XKB_KEY_KP_1, "1"},
      // Keys without a character go by their symbol's name.
      {XKB_KEY_Print, "PRINT"},
      {XKB_KEY_Caps_Lock, "CAPS_LOCK"},
      {XKB_KEY_NoSymbol, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Decoded as UTF-8 because the umlaut takes two bytes there; Latin-1 would turn it into two
    // characters.
    EXPECT_EQ(mainKeyNameOfKeysym(c.keysym), QString::fromUtf8(c.name));
  }
}

// The match is on whole parts, ignoring case and the spaces around the plus. "control + FN" is
// refused, while "F1" and "Control+F" pass although they begin like "Fn".
TEST(HotkeyKeys, PresetsWithFnCannotBePressedHere) {
  const struct {
    QString preset;
    bool pressable;
  } cases[] = {
      {"RightAlt", true},      {"Meta+Shift+Space", true},
      {"Fn", false},           {"Control+Fn", false},
      {"control + FN", false}, {"Globe+A", false},
      {"Function", false},     {"F1", true},
      {"Control+F", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset.toStdString());
    EXPECT_EQ(pressableHere(c.preset), c.pressable);
  }
}

}  // namespace
}  // namespace quendrile::screens::hotkey
