/*
 * Decides for each key event which edge it makes and whether it is swallowed. Synthetic and
 * tap-disabled events drop out first, then the cancel key is tried, then the modifier-only or the
 * key rule runs. Both rules share isHeld_, which turns repeated events of one press into a single
 * down edge.
 */
#include "Quendrile/desktop/shortcut/hotkey_matcher.h"

namespace quendrile::desktop {
namespace {

using platform::KeyEventType;
using platform::KeyVerdict;
using Reaction = HotkeyMatcher::Reaction;

constexpr Reaction pass(std::optional<HotkeyEdge> edge = std::nullopt) {
  return {KeyVerdict::pass, edge};
}
constexpr Reaction swallow(std::optional<HotkeyEdge> edge = std::nullopt) {
  return {KeyVerdict::swallow, edge};
}

}  // namespace

Reaction HotkeyMatcher::react(const platform::KeyEvent& event, bool idle) {
  if (event.synthetic || event.type == KeyEventType::tapDisabled) return pass();
  if (event.type == KeyEventType::keyDown && cancelKeyCode_ && event.keyCode == *cancelKeyCode_ &&
      !idle) {
    return event.autoRepeat ? swallow() : swallow(HotkeyEdge::escape);
  }
  return combo_.isModifiersOnly() ? reactModifiersOnly(event) : reactKeyCombination(event);
}

Reaction HotkeyMatcher::reactModifiersOnly(const platform::KeyEvent& event) {
  switch (event.type) {
    case KeyEventType::keyDown:
      if (!isHeld_) return pass();
      // Cleared here so that letting go of the modifiers later makes no up edge after the cancel.
      isHeld_ = false;
      return pass(HotkeyEdge::cancel);
    case KeyEventType::flagsChanged: {
      const bool match = combo_.matches(event.flags);
      if (match && !isHeld_) {
        isHeld_ = true;
        return pass(HotkeyEdge::down);
      }
      if (!match && isHeld_) {
        isHeld_ = false;
        return pass(HotkeyEdge::up);
      }
      return pass();
    }
    default:
      return pass();
  }
}

Reaction HotkeyMatcher::reactKeyCombination(const platform::KeyEvent& event) {
  if (event.keyCode != *combo_.keyCode) return pass();
  switch (event.type) {
    case KeyEventType::keyUp:
      // Flags are not checked on release: if Shift of Control+Shift+Space goes up first, Space
      // still ends the press.
      if (!isHeld_) return pass();
      isHeld_ = false;
      return swallow(HotkeyEdge::up);
    case KeyEventType::keyDown:
      if (isHeld_) return swallow();
      // A repeat starts nothing, so adding the modifiers to a key already held down gives no edge.
      if (!combo_.matches(event.flags) || event.autoRepeat) return pass();
      isHeld_ = true;
      return swallow(HotkeyEdge::down);
    default:
      return pass();
  }
}

}  // namespace quendrile::desktop
