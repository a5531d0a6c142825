/*
 * Checks combinations from text to match: a table pairs spellings with the combo or refusal they
 * must give, then event flags are tried against three combos, and last the cancel keys are mapped
 * to codes. Expected key codes are written as plain numbers, so a changed entry in the key table
 * fails here.
 */
#include "Quendrile/desktop/shortcut/hotkey_combo.h"

#include <gtest/gtest.h>

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;

// One row of the table; an expected nullopt means the text must be refused.
struct ParseCase {
  const char* text;
  std::optional<HotkeyCombo> expected;
};

class ComboParse : public ::testing::TestWithParam<ParseCase> {};

// The text is streamed into the message because it is what identifies a failing row.
TEST_P(ComboParse, ReadsTheText) {
  EXPECT_EQ(HotkeyCombo::parse(GetParam().text), GetParam().expected) << GetParam().text;
}

const HotkeyCombo kControlShiftSpace{49, flag::control | flag::shift, false};

// Code 0 is a real key: ctrl+a expects an optional holding 0, which is not the same as the empty
// one of a modifier-only combo. In ctrl+ctrl+f5 the repeated modifier folds into one bit, and
// Alt+RightAlt keeps the right-hand restriction although both names give the same flag.
INSTANTIATE_TEST_SUITE_P(
    Texts, ComboParse,
    ::testing::Values(
        ParseCase{"Control+Shift+Space", kControlShiftSpace},
        ParseCase{" control + shift + space ", kControlShiftSpace},
        ParseCase{"CTRL+SHIFT+SPACE", kControlShiftSpace},
        ParseCase{"fn", HotkeyCombo::defaultCombo()},
        ParseCase{"globe", HotkeyCombo::defaultCombo()},
        ParseCase{"Function", HotkeyCombo::defaultCombo()},
        ParseCase{"rightalt", HotkeyCombo{std::nullopt, flag::option, true}},
        ParseCase{"AltGr", HotkeyCombo{std::nullopt, flag::option, true}},
        ParseCase{"RightAlt+Space", HotkeyCombo{49, flag::option, true}},
        ParseCase{"cmd+shift", HotkeyCombo{std::nullopt, flag::command | flag::shift, false}},
        ParseCase{"fn+shift", HotkeyCombo{std::nullopt, flag::secondaryFn | flag::shift, false}},
        ParseCase{"Meta+Alt", HotkeyCombo{std::nullopt, flag::command | flag::option, false}},
        ParseCase{"win+k", HotkeyCombo{40, flag::command, false}},
        ParseCase{"ctrl+a", HotkeyCombo{0, flag::control, false}},
        ParseCase{"ctrl+ctrl+f5", HotkeyCombo{96, flag::control, false}},
        ParseCase{"alt+enter", HotkeyCombo{36, flag::option, false}},
        ParseCase{"ctrl+escape", HotkeyCombo{53, flag::control, false}},
        ParseCase{"ctrl+backspace", HotkeyCombo{51, flag::control, false}},
        ParseCase{"ctrl+delete", HotkeyCombo{117, flag::control, false}},
        ParseCase{"ctrl+pagedown", HotkeyCombo{121, flag::control, false}},
        ParseCase{"ctrl+f13", HotkeyCombo{105, flag::control, false}},
        ParseCase{"Alt+RightAlt", HotkeyCombo{std::nullopt, flag::option, true}},
        // What the core's grammar refuses: empty parts, words outside it, reserved
        // combinations; and a key the X11 key table has no code for.
        ParseCase{"++ctrl++a++", std::nullopt}, ParseCase{"opt+Return", std::nullopt},
        ParseCase{"ctrl+esc", std::nullopt}, ParseCase{"ctrl+forwarddelete", std::nullopt},
        ParseCase{"Control+Space", std::nullopt}, ParseCase{"ctrl+f21", std::nullopt},
        ParseCase{"shift", std::nullopt}, ParseCase{"a", std::nullopt},
        ParseCase{"ctrl+a+b", std::nullopt}, ParseCase{"", std::nullopt},
        ParseCase{"   ", std::nullopt}, ParseCase{"+", std::nullopt},
        ParseCase{"alt+option", std::nullopt}));

TEST(ComboMatch, MainModifiersExactlyFnOnlyWhenNamed) {
  const HotkeyCombo controlShift{49, flag::control | flag::shift, false};
  EXPECT_TRUE(controlShift.matches(flag::control | flag::shift));
  // Caps Lock (0x10000), the numeric-pad flag and device bits are ignored; so is Fn.
  EXPECT_TRUE(controlShift.matches(flag::control | flag::shift | 0x10000 | 0x200000 | 0x2));
  EXPECT_TRUE(controlShift.matches(flag::control | flag::shift | flag::secondaryFn));
  // A missing main modifier and an extra one both break the match, since the masked flags must be
  // equal.
  EXPECT_FALSE(controlShift.matches(flag::control));
  EXPECT_FALSE(controlShift.matches(flag::control | flag::shift | flag::option));

  // Shift stays in the mask although this combo does not name it, so Fn+Shift is not taken for Fn.
  const HotkeyCombo fn = HotkeyCombo::defaultCombo();
  EXPECT_TRUE(fn.matches(flag::secondaryFn));
  EXPECT_FALSE(fn.matches(0));
  EXPECT_FALSE(fn.matches(flag::secondaryFn | flag::shift));

  // Either Option key sets the general flag; only the device bit tells that the right one is down.
  const HotkeyCombo rightAlt{std::nullopt, flag::option, true};
  EXPECT_TRUE(rightAlt.matches(flag::option | flag::rightOptionDevice));
  EXPECT_FALSE(rightAlt.matches(flag::option));  // the left Option key
}

// Escape and F13 go through the X11 table and must agree with the ctrl+escape and ctrl+f13 rows
// above; 61 is a constant of its own.
TEST(CancelKeys, MapToTheirKeyCodes) {
  EXPECT_EQ(cancelKeyCode(CancelKey::escape), 53);
  EXPECT_EQ(cancelKeyCode(CancelKey::f13), 105);
  EXPECT_EQ(cancelKeyCode(CancelKey::right_option), 61);
}

}  // namespace
}  // namespace quendrile::desktop
