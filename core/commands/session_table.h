// The transition table of a dictation session: states, the events that move them and the
// effects each move asks of its driver, as plain codes; `Session` keeps one state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::commands {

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
  std::uint32_t number = 0;  // held by finishedWithNumber only
  friend bool operator==(const SessionState&, const SessionState&) = default;
};

enum class SessionEventCode : std::uint8_t {
  // first: the focused field is a secure field; second: the microphone is available;
  // third: the speech model is ready.
  start = 0,
  tick = 1,
  stop = 2,
  cancel = 3,
  transcriptReady = 4,  // first: polish the text before insertion
  polishDone = 5,
  insertionDone = 6,  // first: the insertion succeeded; number: what it reports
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
  reportNumber = 8,  // carries the number
  reportFailure = 9,
  clearResult = 10,
  showMessage = 11,  // carries the message
};

struct SessionEffect {
  SessionEffectCode code = SessionEffectCode::startCapture;
  std::uint32_t number = 0;
  std::string message;
  friend bool operator==(const SessionEffect&, const SessionEffect&) = default;
};

struct Transition {
  SessionState state;
  std::vector<SessionEffect> effects;
};

// The messages of the refused starts.
inline constexpr std::string_view kSecureFieldMessage = "보안 필드 — 녹음할 수 없습니다";
inline constexpr std::string_view kMicrophoneUnavailableMessage = "마이크를 사용할 수 없습니다";
inline constexpr std::string_view kModelNotReadyMessage = "모델이 준비되지 않았습니다";

// The next state and its effects, in order. A pair the table does not name keeps the state
// (with its number) and has no effect.
Transition transition(const SessionState& state, const SessionEvent& event);

class Session {
 public:
  const SessionState& state() const { return state_; }
  // Stores the state `transition` answers and returns its effects.
  std::vector<SessionEffect> apply(const SessionEvent& event);

 private:
  SessionState state_;
};

}  // namespace quendrile::commands
