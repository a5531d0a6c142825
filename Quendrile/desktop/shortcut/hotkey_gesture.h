// What the user meant with the dictation shortcut (hold to talk, double tap for hands-free)
// and with the cancel key (at once, or confirm a long dictation): plain values driven with
// explicit times that answer actions for their driver.
#pragma once

#include <optional>
#include <variant>
#include <vector>

namespace quendrile::desktop {

class HotkeyGesture {
 public:
  struct Holding {
    double since;
    friend bool operator==(const Holding&, const Holding&) = default;
  };
  struct AwaitingSecondTap {
    double releasedAt;
    friend bool operator==(const AwaitingSecondTap&, const AwaitingSecondTap&) = default;
  };
  struct SecondPress {
    double since;
    friend bool operator==(const SecondPress&, const SecondPress&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct HandsFree {
    friend bool operator==(const HandsFree&, const HandsFree&) = default;
  };
  struct EndingPress {
    friend bool operator==(const EndingPress&, const EndingPress&) = default;
  };
  using Phase = std::variant<Holding, AwaitingSecondTap, SecondPress, Idle, HandsFree, EndingPress>;

  struct Event {
    enum class Kind { down, up, timerFired, cancelled };
    Kind kind;
    double at = 0;  // unused for `cancelled`
    static Event down(double at) { return {Kind::down, at}; }
    static Event up(double at) { return {Kind::up, at}; }
    static Event timerFired(double at) { return {Kind::timerFired, at}; }
    static Event cancelled() { return {Kind::cancelled, 0}; }
    friend bool operator==(const Event&, const Event&) = default;
  };

  struct Action {
    enum class Kind { scheduleTimer, begin, end, cancelSession };
    Kind kind;
    double after = 0;  // for scheduleTimer: the delay in seconds
    static Action scheduleTimer(double after) { return {Kind::scheduleTimer, after}; }
    static Action begin() { return {Kind::begin, 0}; }
    static Action end() { return {Kind::end, 0}; }
    static Action cancelSession() { return {Kind::cancelSession, 0}; }
    friend bool operator==(const Action&, const Action&) = default;
  };

  // How long after a short release a second press may come (and the timer's delay).
  static constexpr double doubleTapWindow = 0.35;
  // The longest press that still counts as a tap.
  static constexpr double maxTapHold = 0.35;

  // Takes one event, moves to the next phase and answers the actions to perform, in order.
  std::vector<Action> handle(const Event& event);
  // While awaiting a second tap: the time left until the window closes (never negative).
  std::optional<double> timerDelay(double now) const;
  void reset() { phase_ = Idle{}; }
  const Phase& phase() const { return phase_; }

 private:
  Phase phase_ = Idle{};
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
