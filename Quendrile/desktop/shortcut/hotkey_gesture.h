// What the user meant with the dictation shortcut (hold to talk, double tap for hands-free)
// and with the cancel key (at once, or confirm a long dictation): plain values driven with
// explicit times that answer actions for their driver.
#pragma once

#include <optional>

#include "core/commands/hotkey_gesture.h"

namespace quendrile::desktop {

// The dictation shortcut's press gesture is the core's rule; the shell adds the time left
// on the second-tap timer and a reset for a cancelled dictation.
class HotkeyGesture : public commands::HotkeyGesture {
 public:
  // While awaiting a second tap: the time left until the window closes (never negative).
  std::optional<double> timerDelay(double now) const;
  void reset() { static_cast<commands::HotkeyGesture&>(*this) = commands::HotkeyGesture(); }
};

class CancelGuard {
 public:
  struct Verdict {
    enum class Kind { askConfirm, cancelNow };
    Kind kind;
    int elapsedSeconds = 0;  // for askConfirm
    static Verdict askConfirm(int elapsedSeconds) { return {Kind::askConfirm, elapsedSeconds}; }
    static Verdict cancelNow() { return {Kind::cancelNow, 0}; }
    friend bool operator==(const Verdict&, const Verdict&) = default;
  };

  // A dictation that has listened at most this long is cancelled by one press.
  static constexpr double longRecordingSeconds = 30;
  // How long a confirming second press may take.
  static constexpr double confirmWindow = 2;

  // `elapsed`: how long the dictation has been listening; `now`: the current time.
  Verdict escapePressed(double elapsed, double now);
  void reset() { confirmDeadline_.reset(); }
  const std::optional<double>& confirmDeadline() const { return confirmDeadline_; }

 private:
  std::optional<double> confirmDeadline_;
};

}  // namespace quendrile::desktop
