#include "Quendrile/desktop/shortcut/hotkey_gesture.h"

#include <algorithm>
#include <cmath>

namespace quendrile::desktop {

std::vector<HotkeyGesture::Action> HotkeyGesture::handle(const Event& event) {
  using Kind = Event::Kind;
  constexpr double W = doubleTapWindow;
  if (event.kind == Kind::cancelled) {
    if (std::holds_alternative<Idle>(phase_)) return {};
    phase_ = Idle{};
    return {Action::cancelSession()};
  }
  const double t = event.at;
  if (std::holds_alternative<Idle>(phase_)) {
    if (event.kind != Kind::down) return {};
    phase_ = Holding{t};
    return {Action::begin()};
  }
  if (auto* holding = std::get_if<Holding>(&phase_)) {
    if (event.kind != Kind::up) return {};
    if (t - holding->since <= maxTapHold) {
      phase_ = AwaitingSecondTap{t};
      return {Action::scheduleTimer(W)};
    }
    phase_ = Idle{};
    return {Action::end()};
  }
  if (auto* awaiting = std::get_if<AwaitingSecondTap>(&phase_)) {
    const double r = awaiting->releasedAt;
    if (event.kind == Kind::down) {
      if (t - r <= W) {
        phase_ = SecondPress{t};
        return {};
      }
      phase_ = Holding{t};
      return {Action::end(), Action::begin()};
    }
    if (event.kind == Kind::timerFired && t - r >= W) {
      phase_ = Idle{};
      return {Action::end()};
    }
    return {};
  }
  if (auto* second = std::get_if<SecondPress>(&phase_)) {
    if (event.kind != Kind::up) return {};
    if (t - second->since <= maxTapHold) {
      phase_ = HandsFree{};
      return {};
    }
    phase_ = Idle{};
    return {Action::end()};
  }
  if (std::holds_alternative<HandsFree>(phase_)) {
    if (event.kind != Kind::down) return {};
    phase_ = EndingPress{};
    return {Action::end()};
  }
  // EndingPress
  if (event.kind != Kind::up) return {};
  phase_ = Idle{};
  return {};
}

std::optional<double> HotkeyGesture::timerDelay(double now) const {
  const auto* awaiting = std::get_if<AwaitingSecondTap>(&phase_);
  if (!awaiting) return std::nullopt;
  return std::max(0.0, awaiting->releasedAt + doubleTapWindow - now);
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
  confirmDeadline_ = now + confirmWindow;
  return Verdict::askConfirm(static_cast<int>(std::trunc(elapsed)));
}

}  // namespace quendrile::desktop
