// The press gesture of the dictation shortcut: hold to talk, or tap twice for hands-free.
// A plain value driven with explicit times (seconds from one clock) that answers actions.
#pragma once

#include <variant>
#include <vector>

namespace quendrile::commands {

class HotkeyGesture {
 public:
  // How long a press may last and still be a tap, how long after a tap's release a second
  // press may come, and the delay of the timer that closes that wait.
  static constexpr double window = 0.35;

  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Holding {
    double since;  // when the press began
    friend bool operator==(const Holding&, const Holding&) = default;
  };
  struct AwaitingSecondTap {
    double releasedAt;
    friend bool operator==(const AwaitingSecondTap&, const AwaitingSecondTap&) = default;
  };
  struct SecondPress {
    double since;  // when the second press began
    friend bool operator==(const SecondPress&, const SecondPress&) = default;
  };
  struct HandsFree {
    friend bool operator==(const HandsFree&, const HandsFree&) = default;
  };
  struct EndingPress {
    friend bool operator==(const EndingPress&, const EndingPress&) = default;
  };
  using Phase = std::variant<Idle, Holding, AwaitingSecondTap, SecondPress, HandsFree, EndingPress>;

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
    enum class Kind { begin, end, cancelSession, scheduleTimer };
    Kind kind;
    double after = 0;  // for scheduleTimer: the delay in seconds
    static Action begin() { return {Kind::begin, 0}; }
    static Action end() { return {Kind::end, 0}; }
    static Action cancelSession() { return {Kind::cancelSession, 0}; }
    static Action scheduleTimer(double after) { return {Kind::scheduleTimer, after}; }
    friend bool operator==(const Action&, const Action&) = default;
  };

  explicit HotkeyGesture(Phase phase = Idle{}) : phase_(phase) {}

  // Takes one event, moves to the next phase and answers the actions to perform, in order.
  // A time difference that is not a number counts as longer than the window.
  std::vector<Action> handle(const Event& event);
  const Phase& phase() const { return phase_; }

 private:
  Phase phase_;
};

}  // namespace quendrile::commands
