// Pure rules of the dictation lifecycle: the press gesture of the dictation shortcut, the
// session transition table, the ordering decision over recognition results and seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::commands {

// ---- Press gesture -------------------------------------------------------------------

// Hold to talk, or tap twice for hands-free; times are seconds from one clock.
class HotkeyGesture {
 public:
  static constexpr double kWindow = 0.35;

  enum class Phase { idle, holding, awaitingSecondTap, secondPress, handsFree, endingPress };

  enum class EventKind { down, up, timerFired, cancelled };
  struct Event {
    EventKind kind = EventKind::cancelled;
    double time = 0.0;  // unused for `cancelled`
  };

  enum class ActionKind { begin, end, cancelSession, scheduleTimer };
  struct Action {
    ActionKind kind = ActionKind::begin;
    double delay = 0.0;  // only for `scheduleTimer`: always kWindow
    bool operator==(const Action&) const = default;
  };

  Phase phase() const { return phase_; }
  // The time held by the phase: press start, release, or second press start.
  double since() const { return since_; }

  // Applies one event and returns the actions it causes, in order.
  std::vector<Action> handle(const Event& event);

 private:
  Phase phase_ = Phase::idle;
  double since_ = 0.0;
};

// ---- Session table -------------------------------------------------------------------

enum class SessionStateCode : std::uint8_t {
  idle = 0,
  listening = 1,
  awaitingTranscript = 2,
  awaitingPolish = 3,
  awaitingInsertion = 4,
  finished = 5,
  finishedWithNumber = 6,
  insertionFailed = 7,
  microphoneUnavailable = 8,
  modelNotReady = 9,
};

struct SessionState {
  SessionStateCode code = SessionStateCode::idle;
  std::uint32_t number = 0;  // only meaningful for finishedWithNumber
  bool operator==(const SessionState&) const = default;
};

enum class SessionEventCode : std::uint8_t {
  start = 0,
  tick = 1,
  stop = 2,
  cancel = 3,
  transcriptReady = 4,
  polishDone = 5,
  insertionDone = 6,
  reset = 7,
};

struct SessionEvent {
  SessionEventCode code = SessionEventCode::start;
  bool first = false;
  bool second = false;
  bool third = false;
  std::uint32_t number = 0;
};

enum class SessionEffectCode : std::uint8_t {
  startCapture = 0,
  stateChanged = 1,
  startTimer = 2,
  stopCapture = 3,
  discardCapture = 4,
  requestPolish = 5,
  requestInsertion = 6,
  playSuccess = 7,
  reportNumber = 8,
  reportFailure = 9,
  clearResult = 10,
  showMessage = 11,
};

struct SessionEffect {
  SessionEffectCode code = SessionEffectCode::startCapture;
  std::uint32_t number = 0;  // effect 8 only
  std::string message;       // effect 11 only
  bool operator==(const SessionEffect&) const = default;
};

struct Transition {
  SessionState state;
  std::vector<SessionEffect> effects;
};

inline constexpr std::string_view kSecureFieldMessage = "보안 필드 — 녹음할 수 없습니다";
inline constexpr std::string_view kMicrophoneUnavailableMessage = "마이크를 사용할 수 없습니다";
inline constexpr std::string_view kModelNotReadyMessage = "모델이 준비되지 않았습니다";

Transition transition(const SessionState& state, const SessionEvent& event);

class Session {
 public:
  const SessionState& state() const { return state_; }
  std::vector<SessionEffect> apply(const SessionEvent& event);

 private:
  SessionState state_;
};

// ---- Ordering of recognition results ---------------------------------------------------

namespace dictation_order {

struct RecognitionResult {
  std::string text;
  bool is_final = false;
};

// Codes 0 to 3: 0 not final yet, 1 final and blank, 2 final with text; 2 and 3 stay once
// reached.
std::uint8_t decide(std::uint8_t previous, const RecognitionResult& result);

}  // namespace dictation_order

// ---- Seconds to a duration ---------------------------------------------------------------

namespace limits {

struct Duration {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000
  bool operator==(const Duration&) const = default;
};

// Converts seconds to whole seconds and nanoseconds, rounded to the nearest nanosecond.
// A negative, non-finite or unrepresentably large number is refused (nullopt).
std::optional<Duration> seconds(double value);

}  // namespace limits

}  // namespace quendrile::commands
