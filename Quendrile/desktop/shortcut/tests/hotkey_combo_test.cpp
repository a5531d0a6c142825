#include "Quendrile/desktop/shortcut/hotkey_combo.h"

#include <gtest/gtest.h>

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;

struct ParseCase {
  const char* text;
  std::optional<HotkeyCombo> expected;
};

class ComboParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ComboParse, ReadsTheText) {
  EXPECT_EQ(HotkeyCombo::parse(GetParam().text), GetParam().expected) << GetParam().text;
}

const HotkeyCombo kControlShiftSpace{49, flag::control | flag::shift, false};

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
        ParseCase{"++ctrl++a++", HotkeyCombo{0, flag::control, false}},
        ParseCase{"ctrl+ctrl+f5", HotkeyCombo{96, flag::control, false}},
        ParseCase{"opt+Return", HotkeyCombo{36, flag::option, false}},
        ParseCase{"alt+enter", HotkeyCombo{36, flag::option, false}},
        ParseCase{"ctrl+esc", HotkeyCombo{53, flag::control, false}},
        ParseCase{"ctrl+backspace", HotkeyCombo{51, flag::control, false}},
        ParseCase{"ctrl+forwarddelete", HotkeyCombo{117, flag::control, false}},
        ParseCase{"shift", std::nullopt}, ParseCase{"a", std::nullopt},
        ParseCase{"ctrl+a+b", std::nullopt}, ParseCase{"ctrl+pagedown", std::nullopt},
        ParseCase{"", std::nullopt}, ParseCase{"   ", std::nullopt}, ParseCase{"+", std::nullopt},
        ParseCase{"alt+option", std::nullopt}, ParseCase{"ctrl+f13", std::nullopt}));

TEST(KeyNames, CoverTheTableInLowerCase) {
  struct Case {
    const char* name;
    std::uint16_t code;
  };
  for (const Case& c : {Case{"a", 0}, Case{"B", 11}, Case{"z", 6}, Case{"0", 29}, Case{"5", 23},
                        Case{"9", 25}, Case{"F1", 122}, Case{"f12", 111}, Case{"space", 49},
                        Case{"tab", 48}, Case{"left", 123}, Case{"up", 126}}) {
    EXPECT_EQ(keyCodeFor(c.name), c.code) << c.name;
  }
  EXPECT_EQ(keyCodeFor("home"), std::nullopt);
  EXPECT_EQ(keyCodeFor("+"), std::nullopt);
}

TEST(ComboMatch, MainModifiersExactlyFnOnlyWhenNamed) {
  const HotkeyCombo controlShift{49, flag::control | flag::shift, false};
  EXPECT_TRUE(controlShift.matches(flag::control | flag::shift));
  // Caps Lock (0x10000), the numeric-pad flag and device bits are ignored; so is Fn.
  EXPECT_TRUE(controlShift.matches(flag::control | flag::shift | 0x10000 | 0x200000 | 0x2));
  EXPECT_TRUE(controlShift.matches(flag::control | flag::shift | flag::secondaryFn));
  EXPECT_FALSE(controlShift.matches(flag::control));
  EXPECT_FALSE(controlShift.matches(flag::control | flag::shift | flag::option));

  const HotkeyCombo fn = HotkeyCombo::defaultCombo();
  EXPECT_TRUE(fn.matches(flag::secondaryFn));
  EXPECT_FALSE(fn.matches(0));
  EXPECT_FALSE(fn.matches(flag::secondaryFn | flag::shift));

  const HotkeyCombo rightAlt{std::nullopt, flag::option, true};
  EXPECT_TRUE(rightAlt.matches(flag::option | flag::rightOptionDevice));
  EXPECT_FALSE(rightAlt.matches(flag::option));  // the left Option key
}

TEST(CancelKeys, MapToTheirKeyCodes) {
  EXPECT_EQ(cancelKeyCode(CancelKey::escape), 53);
  EXPECT_EQ(cancelKeyCode(CancelKey::f13), 105);
  EXPECT_EQ(cancelKeyCode(CancelKey::right_option), 61);
}

}  // namespace
}  // namespace quendrile::desktop
