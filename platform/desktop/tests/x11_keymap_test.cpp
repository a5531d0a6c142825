// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include "platform/desktop/linux/x11_keymap.h"
// clang-format on

#include "platform/desktop/key_event_tap.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::platform::x11 {
namespace {

// Each pair is looked up in both directions, so an entry that is missing or wrong on one side
// shows.
TEST(KeyTable, VirtualKeysAndKeysymsMapBothWays) {
  struct Case {
    std::uint16_t key;
    KeySym sym;
  };
  for (const Case& c : {Case{0, XK_a}, Case{9, XK_v}, Case{49, XK_space}, Case{51, XK_BackSpace},
                        Case{53, XK_Escape}, Case{105, XK_F13}, Case{117, XK_Delete},
                        Case{122, XK_F1}, Case{55, XK_Super_L}, Case{61, XK_Alt_R}}) {
    EXPECT_EQ(keysymForKeyCode(c.key), c.sym) << c.key;
    EXPECT_EQ(keyCodeForKeysym(c.sym), c.key) << c.key;
  }
  // Two keysyms lead to key 61, but the way back gives XK_Alt_R, so this one is checked in one
  // direction.
  EXPECT_EQ(keyCodeForKeysym(XK_ISO_Level3_Shift), 61);
  EXPECT_EQ(keysymForKeyCode(63), std::nullopt);  // Fn
}

// The canonical key names of the hotkey grammar reach their codes through the one table; a
// key the table lacks (F21 and up) or a name outside the grammar has none.
TEST(KeyTable, CanonicalKeyNamesHaveTheirCodes) {
  struct Case {
    const char* name;
    // Optional because 0 is a real code, that of "A", and cannot stand for a missing key.
    std::optional<std::uint16_t> key;
  };
  // Names match exactly and with case: "A" has a code and "a" has none. "F" alone is the letter,
  // code 3, while "F1" is a function key, so a parser must not take the F as a prefix without a
  // valid number after it; "F0" and "F1x" fail on that.
  for (const Case& c : {Case{"A", 0},
                        Case{"Z", 6},
                        Case{"0", 29},
                        Case{"5", 23},
                        Case{"F1", 122},
                        Case{"F13", 105},
                        Case{"F20", 90},
                        Case{"F21", std::nullopt},
                        Case{"Space", 49},
                        Case{"Enter", 36},
                        Case{"Tab", 48},
                        Case{"Escape", 53},
                        Case{"Backspace", 51},
                        Case{"Delete", 117},
                        Case{"Insert", 114},
                        Case{"Home", 115},
                        Case{"End", 119},
                        Case{"Pageup", 116},
                        Case{"Pagedown", 121},
                        Case{"Left", 123},
                        Case{"Up", 126},
                        Case{"a", std::nullopt},
                        Case{"F", 3},
                        Case{"F0", std::nullopt},
                        Case{"F1x", std::nullopt},
                        Case{"Return", std::nullopt},
                        Case{"", std::nullopt}}) {
    EXPECT_EQ(keyCodeForKeyName(c.name), c.key) << c.name;
  }
}

class KeymapOnXvfb : public testing::XvfbTest<KeymapOnXvfb> {
 public:
  static constexpr const char* displayName = "keymap";
};

TEST_F(KeymapOnXvfb, FindsTheRightAltKeyWhateverItProduces) {
  testing::XTestKeyboard keyboard(xvfb->name());
  ASSERT_TRUE(keyboard.connected());
  // The keycode is looked up before the remapping, since afterwards the symbol XK_Alt_R may no
  // longer be on any key.
  const KeyCode altR = keyboard.keycode(XK_Alt_R);
  ASSERT_NE(altR, 0);
  // XK_Alt_R comes last, which also leaves the key with the symbol it was found by.
  for (KeySym sym : {XK_ISO_Level3_Shift, XK_Alt_R}) {
    keyboard.remap(altR, sym);
    // A connection opened after the remapping cannot hold an older copy of the keyboard mapping.
    auto display = openDisplay(xvfb->name());
    Keymap keymap;
    keymap.load(display.get());
    EXPECT_EQ(keymap.rightAltKeycode(), altR) << XKeysymToString(sym);
    EXPECT_EQ(keymap.virtualKeyFor(altR), 61);
    EXPECT_EQ(keymap.keycodeFor(61), altR);
    EXPECT_TRUE(keymap.isModifierKey(altR));
    // The right Alt key sets the general option flag and also the one naming the right-hand key;
    // the left Alt key in the next test sets just the general one.
    EXPECT_EQ(keymap.flagsOf({altR}), key_flag::option | key_flag::rightOptionDevice);
  }
}

TEST_F(KeymapOnXvfb, TranslatesKeysModifiersAndMasks) {
  auto display = openDisplay(xvfb->name());
  ASSERT_TRUE(display);
  Keymap keymap;
  keymap.load(display.get());
  const KeyCode space = XKeysymToKeycode(display.get(), XK_space);
  const KeyCode controlL = XKeysymToKeycode(display.get(), XK_Control_L);
  const KeyCode shiftR = XKeysymToKeycode(display.get(), XK_Shift_R);
  const KeyCode superL = XKeysymToKeycode(display.get(), XK_Super_L);
  const KeyCode altL = XKeysymToKeycode(display.get(), XK_Alt_L);
  EXPECT_EQ(keymap.virtualKeyFor(space), 49);
  EXPECT_EQ(keymap.keycodeFor(49), space);
  EXPECT_FALSE(keymap.isModifierKey(space));
  // The space key adds nothing, and the right Shift key gives the plain shift flag without a flag
  // for its side.
  EXPECT_EQ(keymap.flagsOf({controlL, shiftR, space}), key_flag::control | key_flag::shift);
  EXPECT_EQ(keymap.flagsOf({superL}), key_flag::command);
  EXPECT_EQ(keymap.flagsOf({altL}), key_flag::option);
  EXPECT_EQ(keymap.modifierMask(key_flag::control | key_flag::shift, false),
            unsigned(ControlMask | ShiftMask));
  EXPECT_EQ(keymap.modifierMask(key_flag::command, false), unsigned(Mod4Mask));
  EXPECT_EQ(keymap.modifierMask(key_flag::option, false), unsigned(Mod1Mask));
  // X has no modifier for Fn, so the whole request fails. Returning the Shift mask alone would
  // describe a different key combination.
  EXPECT_EQ(keymap.modifierMask(key_flag::secondaryFn | key_flag::shift, false), std::nullopt);
  EXPECT_EQ(keymap.numLockMask(), unsigned(Mod2Mask));
}

// The key that breaks a lone modifier tap: one without any symbol and no modifier; a symbol
// given to it moves the choice to another such key.
TEST_F(KeymapOnXvfb, FindsAKeyWithoutASymbol) {
  testing::XTestKeyboard keyboard(xvfb->name());
  ASSERT_TRUE(keyboard.connected());
  // Asks the server for every symbol of one keycode, over all groups and levels; a single one that
  // is not NoSymbol makes the result false. The list belongs to the caller and is freed here.
  auto symbolless = [](Display* display, KeyCode keycode) {
    int perKey = 0;
    KeySym* syms = XGetKeyboardMapping(display, keycode, 1, &perKey);
    bool none = true;
    for (int i = 0; i < perKey; ++i) none = none && syms[i] == NoSymbol;
    XFree(syms);
    return none;
  };
  auto display = openDisplay(xvfb->name());
  Keymap keymap;
  keymap.load(display.get());
  const KeyCode first = keymap.silentKeycode();
  // X keycodes start at 8, so 0 can stand for "no such key found".
  ASSERT_NE(first, 0);
  EXPECT_TRUE(symbolless(display.get(), first));
  EXPECT_FALSE(keymap.isModifierKey(first));
  EXPECT_EQ(keymap.flagsOf({first}), 0u);

  keyboard.remap(first, XK_F35);
  // The symbol was set through another connection, so the keymap has to be loaded again before it
  // can choose a different key.
  keymap.load(display.get());
  const KeyCode second = keymap.silentKeycode();
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_TRUE(symbolless(display.get(), second));
  // Takes the symbol away again, so the display keeps its supply of keys without one.
  keyboard.remap(first, NoSymbol);
}

}  // namespace
}  // namespace quendrile::platform::x11
