/*
 * Checks hotkey parsing, error texts, cancel-key words and the first hotkey chosen on a fresh
 * install, by comparing tables of inputs with expected results. The parse cases are built by two
 * small helpers, grouped into suites by subject, and run through one parameterized body that takes
 * either the success or the error path. The other tests walk local row arrays, and some of them
 * repeat the rows on several platforms because accepted keys and messages differ there.
 */
#include "core/settings/hotkey.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile {
namespace {

struct ParseCase {
  std::string text;
  Platform platform;
  std::string canonical;  // empty when an error is expected
  // Read only when canonical is empty, so the default left in place by ok() is not compared with
  // anything.
  HotkeyError error = HotkeyError::empty;
};

// Without a platform the case runs under macOS rules, which matters for Fn: "globe" is accepted
// there and refused on Windows.
ParseCase ok(std::string text, std::string canonical, Platform p = Platform::macos) {
  return {std::move(text), p, std::move(canonical)};
}
// Leaves canonical empty, which is what sends the case down the error path of the test body.
ParseCase bad(std::string text, HotkeyError error, Platform p = Platform::macos) {
  return {std::move(text), p, "", error};
}

class HotkeyParse : public testing::TestWithParam<ParseCase> {};

TEST_P(HotkeyParse, GivesCanonicalTextOrError) {
  const auto& c = GetParam();
  const auto parsed = Hotkey::parse(c.text, c.platform);
  if (c.canonical.empty()) {
    // The streamed text is evaluated only when the assertion fails, and parsed then holds a value
    // to read. The success path streams parsed.error() on the same terms.
    ASSERT_FALSE(parsed) << parsed->canonical_text();
    EXPECT_EQ(parsed.error(), c.error) << names::of(parsed.error());
  } else {
    ASSERT_TRUE(parsed) << names::of(parsed.error());
    EXPECT_EQ(parsed->canonical_text(), c.canonical);
    // The canonical text reads back to the same hotkey.
    const auto again = Hotkey::parse(c.canonical, c.platform);
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *parsed);
  }
}

// Modifiers come out in the fixed order Meta, Control, Alt, Shift, RightAlt, Fn, wherever they
// stood in the input, and repeats collapse: "control+ctrl+k" gives "Control+K". The key may come
// first, as in "a+cmd". RightAlt and Fn stand alone without a key. Trimming around the parts also
// covers the no-break and ideographic spaces of the last case.
INSTANTIATE_TEST_SUITE_P(
    Aliases, HotkeyParse,
    testing::Values(ok("  ctrl + shift + a  ", "Control+Shift+A"), ok("a+cmd", "Meta+A"),
                    ok("Shift+Command+Space", "Meta+Shift+Space"),
                    ok("control+ctrl+k", "Control+K"), ok("win+1", "Meta+1"),
                    ok("META+z", "Meta+Z"), ok("opt+x", "Alt+X"), ok("Option+x", "Alt+X"),
                    ok("ALT+shift+x", "Alt+Shift+X"), ok("altgr", "RightAlt"),
                    ok("ralt", "RightAlt"), ok("RightAlt", "RightAlt"), ok("rightalt", "RightAlt"),
                    ok("globe", "Fn"), ok("Function", "Fn"), ok("fn", "Fn"),
                    ok("fn+ralt", "RightAlt+Fn"), ok("Control+Alt", "Control+Alt"),
                    ok("Shift+Meta+Control+Alt+RightAlt+Fn+F1",
                       "Meta+Control+Alt+Shift+RightAlt+Fn+F1"),
                    ok("\tctrl\u00a0+\u3000b", "Control+B")));

// An F followed by digits is read as a number from 1 to 24 with leading zeros dropped, so "f05"
// becomes F5 while F0 and F25 fail. A number too large for the range is an unknown token however
// many digits it has. "Meta+F+1" splits at the second plus into the two keys F and 1, and a second
// key is refused. Short forms such as "esc" are refused here, although the cancel-key parser takes
// that one.
INSTANTIATE_TEST_SUITE_P(
    Keys, HotkeyParse,
    testing::Values(
        ok("Control+pageup", "Control+Pageup"), ok("ctrl+PAGEDOWN", "Control+Pagedown"),
        ok("Meta+f24", "Meta+F24"), ok("Meta+f05", "Meta+F5"),
        ok("Meta+F0000000000000000000000001", "Meta+F1"), ok("ctrl+f", "Control+F"),
        ok("ctrl+backspace", "Control+Backspace"), ok("ctrl+escape", "Control+Escape"),
        ok("ctrl+enter", "Control+Enter"), ok("ctrl+insert", "Control+Insert"),
        ok("ctrl+home", "Control+Home"), ok("ctrl+end", "Control+End"), ok("ctrl+up", "Control+Up"),
        ok("ctrl+down", "Control+Down"), ok("ctrl+left", "Control+Left"),
        ok("ctrl+right", "Control+Right"), ok("ctrl+tab", "Control+Tab"), ok("ctrl+0", "Control+0"),
        bad("Meta+F25", HotkeyError::unknown_token), bad("Meta+F0", HotkeyError::unknown_token),
        bad("Meta+F99999999999999999999", HotkeyError::unknown_token),
        bad("Meta+F+1", HotkeyError::unknown_token), bad("ctrl+esc", HotkeyError::unknown_token),
        bad("ctrl+return", HotkeyError::unknown_token), bad("ctrl+del", HotkeyError::unknown_token),
        bad("ctrl+pgup", HotkeyError::unknown_token), bad("ctrl+,", HotkeyError::unknown_token),
        bad("ctrl+page up", HotkeyError::unknown_token)));

// Full Unicode case mappings: the dotless i upper-cases to I, the long s to S; a capital dotted
// I lower-cases to i plus a combining dot, which is not a plain i.
INSTANTIATE_TEST_SUITE_P(UnicodeCase, HotkeyParse,
                         testing::Values(ok("ctrl+\u0131", "Control+I"),
                                         ok("ctrl+\u0131nsert", "Control+Insert"),
                                         bad("ctrl+\u017fpace", HotkeyError::reserved),
                                         ok("\u017fhift+ctrl+a", "Control+Shift+A"),
                                         bad("Sh\u0130ft+a", HotkeyError::unknown_token),
                                         bad("ctrl+\u00e9", HotkeyError::unknown_token),
                                         bad("ctrl+\u00df", HotkeyError::unknown_token),
                                         bad("ctrl+\xff", HotkeyError::unknown_token)));

// Blank text is empty, but a blank part next to a plus is an unknown token. "ctrl+ctrl" collapses
// to a lone Control and fails as a typing modifier. Names are resolved before reserved
// combinations are looked up: "ctrl+alt+del" stops at the unknown "del", and only
// "ctrl+alt+delete" gets as far as reserved. Extra modifiers can lift a reservation, since
// "cmd+space" fails here while Shift+Command+Space passes among the aliases.
INSTANTIATE_TEST_SUITE_P(
    Errors, HotkeyParse,
    testing::Values(
        bad("", HotkeyError::empty), bad(" \t\u3000", HotkeyError::empty),
        bad("A", HotkeyError::no_modifier), bad("f5", HotkeyError::no_modifier),
        bad("Shift", HotkeyError::typing_modifier), bad("ctrl+ctrl", HotkeyError::typing_modifier),
        bad("cmd", HotkeyError::typing_modifier), bad("Control+A+B", HotkeyError::unknown_token),
        bad("Control+", HotkeyError::unknown_token), bad("+A", HotkeyError::unknown_token),
        bad("ctrl++a", HotkeyError::unknown_token), bad("ctrl+ +a", HotkeyError::unknown_token),
        bad("hyper", HotkeyError::unknown_token),
        // a bad part decides even without a modifier
        bad("zz+a", HotkeyError::unknown_token), bad("Alt+Shift", HotkeyError::reserved),
        bad("Control+Shift", HotkeyError::reserved), bad("cmd+ctrl+q", HotkeyError::reserved),
        bad("ctrl+alt+del", HotkeyError::unknown_token),
        bad("ctrl+alt+delete", HotkeyError::reserved), bad("meta+l", HotkeyError::reserved),
        bad("cmd+h", HotkeyError::reserved), bad("alt+tab", HotkeyError::reserved),
        bad("cmd+tab", HotkeyError::reserved), bad("cmd+space", HotkeyError::reserved),
        bad("ctrl+space", HotkeyError::reserved),
        bad("ctrl+space", HotkeyError::reserved, Platform::windows)));

// Fn is refused outside macOS even beside another modifier or a key. On Linux "super" turns into
// Meta before the later checks, so alone it is a typing modifier and with L it is reserved;
// elsewhere the word itself is unknown.
INSTANTIATE_TEST_SUITE_P(
    Platforms, HotkeyParse,
    testing::Values(bad("globe", HotkeyError::unsupported_modifier, Platform::windows),
                    bad("function+space", HotkeyError::unsupported_modifier, Platform::ios),
                    bad("Fn", HotkeyError::unsupported_modifier, Platform::android),
                    ok("RightAlt", "RightAlt", Platform::windows),
                    ok("ctrl+alt+k", "Control+Alt+K", Platform::android),
                    bad("Fn", HotkeyError::unsupported_modifier, Platform::linux),
                    bad("ctrl+fn", HotkeyError::unsupported_modifier, Platform::linux),
                    ok("ralt", "RightAlt", Platform::linux),
                    ok("meta+shift+space", "Meta+Shift+Space", Platform::linux),
                    // Linux calls the Meta key Super; the other platforms do not.
                    ok("super+shift+space", "Meta+Shift+Space", Platform::linux),
                    ok("SUPER+ctrl+k", "Meta+Control+K", Platform::linux),
                    bad("super", HotkeyError::typing_modifier, Platform::linux),
                    bad("super+l", HotkeyError::reserved, Platform::linux),
                    bad("super+k", HotkeyError::unknown_token, Platform::macos),
                    bad("super+k", HotkeyError::unknown_token, Platform::windows)));

TEST(HotkeyError, MessagesAndCodes) {
  // A hex escape runs on for as long as hex digits follow, so the space after \x94 is what ends
  // it.
  const std::string typing = "that key is used while typing \xe2\x80\x94 hold it with another key";
  struct Row {
    HotkeyError error;
    std::string code, message;
    std::string linux_message = "";  // empty: the same on Linux
  } rows[] = {
      {HotkeyError::empty, "empty", "hotkey is empty"},
      {HotkeyError::no_key, "no_key", "hotkey has modifiers but no key"},
      {HotkeyError::no_modifier, "no_modifier", "hotkey needs at least one modifier"},
      {HotkeyError::unsupported_modifier, "unsupported_modifier",
       "this platform has no Fn key applications can see"},
      {HotkeyError::typing_modifier, "typing_modifier", typing + ", or use fn",
       typing + ", or use Right Alt"},
      {HotkeyError::unknown_token, "unknown_token", "hotkey contains an unknown key name"},
      {HotkeyError::reserved, "reserved", "hotkey is reserved by the system"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(names::of(row.error), row.code);
    // A platform added to this list is held to row.message, because only linux selects the second
    // text.
    for (Platform p : names::values<Platform>()) {
      const std::string& expected =
          p == Platform::linux && !row.linux_message.empty() ? row.linux_message : row.message;
      EXPECT_EQ(message(row.error, p), expected) << row.code << " on " << names::of(p);
    }
  }
}

// Words are trimmed and matched without regard to case, but the underscore is required. "none"
// yields nullopt just as an unknown word does, so a caller that accepts "none" has to recognize it
// separately.
TEST(CancelKeyParse, Words) {
  struct Row {
    std::string text;
    std::optional<CancelKey> key;
  } rows[] = {
      {"  ESC ", CancelKey::escape},
      {"Escape", CancelKey::escape},
      {"f13", CancelKey::f13},
      {"F13", CancelKey::f13},
      {"Right_Option", CancelKey::right_option},
      {"RALT", CancelKey::right_option},
      {"f12", std::nullopt},
      {"", std::nullopt},
      {"none", std::nullopt},
      {"right option", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_cancel_key(row.text), row.key) << row.text;
}

// The macOS rows fit one rule: RightAlt is chosen when fn_reaches is false, or when globe_switches
// is true and sources is at least 2; otherwise Fn is. An unknown fn_reaches counts like true: {1,
// true, nullopt} gives Fn, and {2, true, nullopt} gives RightAlt because of the sources.
TEST(FreshInstallHotkey, FnUnlessItCannotBeUsed) {
  struct Row {
    std::uint32_t sources;
    bool globe_switches;
    std::optional<bool> fn_reaches;
    std::string expected;
  } rows[] = {
      {0, false, false, "RightAlt"}, {5, true, false, "RightAlt"},
      {0, true, true, "Fn"},         {1, true, std::nullopt, "Fn"},
      {2, true, true, "RightAlt"},   {2, true, std::nullopt, "RightAlt"},
      {2, false, true, "Fn"},        {9, false, std::nullopt, "Fn"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fresh_install_hotkey(Platform::macos, row.sources, row.globe_switches, row.fn_reaches)
                  .canonical_text(),
              row.expected)
        << row.sources << row.globe_switches;
  }
  // These platforms refuse Fn, so the inputs must not change the answer. The rows are reused for
  // their inputs alone, and row.expected is not read.
  for (Platform p : {Platform::windows, Platform::ios, Platform::android, Platform::linux}) {
    for (const auto& row : rows) {
      EXPECT_EQ(
          fresh_install_hotkey(p, row.sources, row.globe_switches, row.fn_reaches).canonical_text(),
          "RightAlt");
    }
  }
}

}  // namespace
}  // namespace quendrile
