/*
 * Feeds scripted key events to the matcher and checks the verdict and edge it returns for each.
 * Small builders make the events, and each script fixes a combination, an optional cancel key and
 * a series of steps. Whether a dictation is live is told by the step itself, because the matcher
 * does not track it. What the matcher does keep between steps is whether the combination is held,
 * so the order of steps matters.
 */
#include "Quendrile/desktop/shortcut/hotkey_matcher.h"

#include <gtest/gtest.h>

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;
using platform::KeyEvent;
using platform::KeyEventType;
using platform::KeyVerdict;
using Reaction = HotkeyMatcher::Reaction;

constexpr std::uint16_t kSpace = 49;
constexpr std::uint16_t kA = 0;
constexpr std::uint16_t kEscape = 53;

// The last two fields are the synthetic mark, off here, and the timestamp, left at its default
// because the matcher does not read it.
KeyEvent down(std::uint16_t key, std::uint64_t flags = 0, bool repeat = false) {
  return {KeyEventType::keyDown, key, flags, repeat, false, {}};
}
KeyEvent up(std::uint16_t key, std::uint64_t flags = 0) {
  return {KeyEventType::keyUp, key, flags, false, false, {}};
}
// The default key code has no effect on the results: the modifier-only rule looks at the flags
// alone, and the key rule passes the event because 63 is not the combination's key.
KeyEvent flags(std::uint64_t value, std::uint16_t key = 63) {
  return {KeyEventType::flagsChanged, key, value, false, false, {}};
}
// Works on a copy, so the same press can be sent marked and unmarked in one script.
KeyEvent marked(KeyEvent event) {
  event.synthetic = true;
  return event;
}

// The four expected reactions: kept from applications or not, with or without an edge. The verdict
// and the edge are independent, so both are compared.
const Reaction kPass{KeyVerdict::pass, std::nullopt};
const Reaction kSwallow{KeyVerdict::swallow, std::nullopt};
Reaction passWith(HotkeyEdge edge) { return {KeyVerdict::pass, edge}; }
Reaction swallowWith(HotkeyEdge edge) { return {KeyVerdict::swallow, edge}; }

// The idle value decides only about the cancel key; for other events it has no influence on the
// reaction.
struct Step {
  KeyEvent event;
  bool idle;
  Reaction reaction;
};

// With no cancel key set, that key falls through to the combination's own rule.
struct Script {
  const char* name;
  HotkeyCombo combo;
  std::optional<std::uint16_t> cancelKey;
  std::vector<Step> steps;
};

class MatcherScripts : public ::testing::TestWithParam<Script> {};

// One matcher runs the whole script, so the held state carries over from step to step.
TEST_P(MatcherScripts, ReactAsTheRulesSay) {
  HotkeyMatcher matcher(GetParam().combo, GetParam().cancelKey);
  int i = 0;
  for (const Step& step : GetParam().steps) {
    EXPECT_EQ(matcher.react(step.event, step.idle), step.reaction) << "step " << i;
    ++i;
  }
}

const HotkeyCombo kFn = HotkeyCombo::defaultCombo();
const HotkeyCombo kControlShiftSpace{kSpace, flag::control | flag::shift, false};
const HotkeyCombo kRightAlt{std::nullopt, flag::option, true};
const HotkeyCombo kRightAltSpace{kSpace, flag::option, true};
constexpr std::uint64_t kCS = flag::control | flag::shift;
// A right-Alt combo needs both bits: the general flag for the modifier comparison and the device
// bit for the side.
constexpr std::uint64_t kRightOptionFlags = flag::option | flag::rightOptionDevice;

// In the Control+Shift+Space script, Space goes up with only Control left and still gives the up
// edge; the next release passes because nothing is held any more. A letter during Fn gives one
// cancel, then passes, and the Fn release stays silent. Escape during Fn leaves the held state
// alone, so that release does give an up edge. In the repeat script the same flags pass as a
// repeat and start a press without it, which shows that Caps Lock was not the obstacle. A marked
// release must not end a real press.
INSTANTIATE_TEST_SUITE_P(
    Rules, MatcherScripts,
    ::testing::Values(
        Script{"fn press release",
               kFn,
               kEscape,
               {{flags(flag::secondaryFn), true, passWith(HotkeyEdge::down)},
                {flags(flag::secondaryFn), false, kPass},
                {flags(0), false, passWith(HotkeyEdge::up)},
                {flags(0), true, kPass}}},
        Script{"a letter while fn is held cancels and reaches the application",
               kFn,
               kEscape,
               {{flags(flag::secondaryFn), true, passWith(HotkeyEdge::down)},
                {down(kA, flag::secondaryFn), false, passWith(HotkeyEdge::cancel)},
                {down(kA, flag::secondaryFn), false, kPass},
                {flags(0), false, kPass}}},
        Script{"shift added while fn is held ends the press",
               kFn,
               std::nullopt,
               {{flags(flag::secondaryFn), true, passWith(HotkeyEdge::down)},
                {flags(flag::secondaryFn | flag::shift), false, passWith(HotkeyEdge::up)}}},
        Script{"escape passes when idle, is taken once when live, repeats swallowed",
               kFn,
               kEscape,
               {{down(kEscape), true, kPass},
                {down(kEscape), false, swallowWith(HotkeyEdge::escape)},
                {down(kEscape, 0, true), false, kSwallow},
                {up(kEscape), false, kPass}}},
        Script{"no cancel key: escape is an ordinary key",
               kControlShiftSpace,
               std::nullopt,
               {{down(kEscape), false, kPass}}},
        Script{"the cancel key while held comes before the combination's own rule",
               kFn,
               kEscape,
               {{flags(flag::secondaryFn), true, passWith(HotkeyEdge::down)},
                {down(kEscape, flag::secondaryFn), false, swallowWith(HotkeyEdge::escape)},
                {flags(0), false, passWith(HotkeyEdge::up)}}},
        Script{"control shift space",
               kControlShiftSpace,
               kEscape,
               {{down(kSpace, kCS), true, swallowWith(HotkeyEdge::down)},
                {down(kSpace, kCS, true), false, kSwallow},
                {down(kSpace, kCS), false, kSwallow},
                {flags(flag::control), false, kPass},
                {up(kSpace, flag::control), false, swallowWith(HotkeyEdge::up)},
                {up(kSpace, kCS), false, kPass}}},
        Script{"control space alone and a repeat while not held pass",
               kControlShiftSpace,
               kEscape,
               {{down(kSpace, flag::control), true, kPass},
                {down(kSpace, kCS | 0x10000, true), true, kPass},
                {down(kA, kCS), true, kPass},
                {down(kSpace, kCS | 0x10000), true, swallowWith(HotkeyEdge::down)}}},
        Script{"the left option key never gives an edge to a right-option shortcut",
               kRightAlt,
               std::nullopt,
               {{flags(flag::option, 58), true, kPass},
                {flags(0, 58), true, kPass},
                {flags(kRightOptionFlags, 61), true, passWith(HotkeyEdge::down)},
                {flags(0, 61), false, passWith(HotkeyEdge::up)}}},
        Script{"right option with a key",
               kRightAltSpace,
               std::nullopt,
               {{down(kSpace, flag::option), true, kPass},
                {down(kSpace, kRightOptionFlags), true, swallowWith(HotkeyEdge::down)},
                {up(kSpace, kRightOptionFlags), false, swallowWith(HotkeyEdge::up)}}},
        Script{"marked events pass untouched even on the shortcut's key",
               kControlShiftSpace,
               kEscape,
               {{marked(down(kSpace, kCS)), true, kPass},
                {marked(down(kEscape)), false, kPass},
                {down(kSpace, kCS), true, swallowWith(HotkeyEdge::down)},
                {marked(up(kSpace, kCS)), false, kPass},
                {up(kSpace, kCS), false, swallowWith(HotkeyEdge::up)}}},
        Script{"a right-option cancel key is a key press of key 61",
               kControlShiftSpace,
               61,
               {{down(61, kRightOptionFlags), false, swallowWith(HotkeyEdge::escape)},
                {down(61, kRightOptionFlags), true, kPass}}}),
    [](const auto& info) {
      // Script titles hold spaces and punctuation that test names may not contain, so each such
      // character becomes an underscore.
      std::string name;
      for (char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace quendrile::desktop
