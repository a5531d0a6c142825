/*
 * Computes the wait left for a second tap, and decides whether a cancel press ends a dictation at
 * once or first asks for confirmation.
 */
#include "Quendrile/desktop/shortcut/hotkey_gesture.h"

#include <algorithm>
#include <cmath>

namespace quendrile::desktop {

std::optional<double> HotkeyGesture::timerDelay(double now) const {
  const auto* awaiting = std::get_if<AwaitingSecondTap>(&phase());
  if (!awaiting) return std::nullopt;
  return std::max(0.0, awaiting->releasedAt + window - now);
}

CancelGuard::Verdict CancelGuard::escapePressed(double elapsed, double now) {
  if (elapsed <= longRecordingSeconds) {
    confirmDeadline_.reset();
    return Verdict::cancelNow();
  }
  if (confirmDeadline_ && now <= *confirmDeadline_) {
    confirmDeadline_.reset();
    return Verdict::cancelNow();
  }
  // A press after the deadline lands here too and opens a new window.
  confirmDeadline_ = now + confirmWindow;
  return Verdict::askConfirm(static_cast<int>(std::trunc(elapsed)));
}

}  // namespace quendrile::desktop
