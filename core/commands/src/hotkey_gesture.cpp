/*
 * Turns key presses, releases, timer firings and cancels into the actions its caller must perform.
 * The phase carries the time that the next event is measured against, so handle must receive
 * events in order and on one clock. No timer runs here: the caller starts the one asked for and
 * feeds its firing back in.
 */
#include "core/commands/hotkey_gesture.h"

namespace quendrile::commands {

std::vector<HotkeyGesture::Action> HotkeyGesture::handle(const Event& event) {
  using Kind = Event::Kind;
  if (event.kind == Kind::cancelled) {
    if (std::holds_alternative<Idle>(phase_)) return {};
    phase_ = Idle{};
    return {Action::cancelSession()};
  }
  const double t = event.at;
  // `d <= window` is false for a difference that is not a number: it takes the longer rows.
  const auto within = [t](double since) { return t - since <= window; };

  if (std::holds_alternative<Idle>(phase_)) {
    if (event.kind != Kind::down) return {};
    phase_ = Holding{t};
    return {Action::begin()};
  }
  if (const auto* holding = std::get_if<Holding>(&phase_)) {
    if (event.kind != Kind::up) return {};
    if (within(holding->since)) {
      phase_ = AwaitingSecondTap{t};
      return {Action::scheduleTimer(window)};
    }
    phase_ = Idle{};
    return {Action::end()};
  }
  if (const auto* awaiting = std::get_if<AwaitingSecondTap>(&phase_)) {
    const double released = awaiting->releasedAt;
    if (event.kind == Kind::down) {
      if (within(released)) {
        phase_ = SecondPress{t};
        return {};
      }
      // The wait has lapsed but no timer firing closed it, so the first tap's session ends before
      // a new one begins.
      phase_ = Holding{t};
      return {Action::end(), Action::begin()};
    }
    // Early firings are ignored: after a release at 10.0, one at 10.2 changes nothing and one at
    // 10.4 ends the session.
    if (event.kind == Kind::timerFired && t - released >= window) {
      phase_ = Idle{};
      return {Action::end()};
    }
    return {};
  }
  if (const auto* second = std::get_if<SecondPress>(&phase_)) {
    if (event.kind != Kind::up) return {};
    if (within(second->since)) {
      phase_ = HandsFree{};
      return {};
    }
    phase_ = Idle{};
    return {Action::end()};
  }
  if (std::holds_alternative<HandsFree>(phase_)) {
    if (event.kind != Kind::down) return {};
    // The end is given on the press; this phase absorbs the release that follows.
    phase_ = EndingPress{};
    return {Action::end()};
  }
  // EndingPress
  if (event.kind != Kind::up) return {};
  phase_ = Idle{};
  return {};
}

}  // namespace quendrile::commands
