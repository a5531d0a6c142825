// The per-event rules of the global shortcut, pure over an abstract key-event stream: which
// edge an event makes and whether it is kept from applications. Runs on the tap thread.
#pragma once

#include <optional>

#include "Quendrile/desktop/shortcut/hotkey_combo.h"
#include "platform/desktop/key_event_tap.h"

namespace quendrile::desktop {

enum class HotkeyEdge { down, up, cancel, escape };

class HotkeyMatcher {
 public:
  struct Reaction {
    platform::KeyVerdict verdict = platform::KeyVerdict::pass;
    std::optional<HotkeyEdge> edge;
    friend bool operator==(const Reaction&, const Reaction&) = default;
  };

  HotkeyMatcher(HotkeyCombo combo, std::optional<std::uint16_t> cancelKeyCode)
      : combo_(combo), cancelKeyCode_(cancelKeyCode) {}

  // One event; `idle` means no dictation is live and no start is on its way. A synthetic or
  // tap-disabled event is the caller's business and changes nothing here.
  Reaction react(const platform::KeyEvent& event, bool idle);

  bool isHeld() const { return isHeld_; }
  void clearHeld() { isHeld_ = false; }
  const HotkeyCombo& combo() const { return combo_; }
  const std::optional<std::uint16_t>& cancelKeyCode() const { return cancelKeyCode_; }

 private:
  Reaction reactModifiersOnly(const platform::KeyEvent& event);
  Reaction reactKeyCombination(const platform::KeyEvent& event);

  HotkeyCombo combo_;
  std::optional<std::uint16_t> cancelKeyCode_;
  bool isHeld_ = false;
};

}  // namespace quendrile::desktop
