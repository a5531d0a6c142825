/*
 * Turns dictation events into answers that a driver carries out: shortcut presses become session
 * and timer actions, session events become a next state with ordered effects, recognition results
 * become an order code, and seconds become a duration. HotkeyGesture and Session keep their
 * current state between calls and update it before returning, while transition, decide and seconds
 * depend on their arguments alone. No capture or timer is started here, so the caller must perform
 * what is returned and feed the outcome back as a later event.
 */
#include "core/commands/session_rules.h"

#include <cmath>

#include "core/unicode/white_space.h"

namespace quendrile::commands {

// ---- Press gesture -------------------------------------------------------------------

std::vector<HotkeyGesture::Action> HotkeyGesture::handle(const Event& event) {
  using enum Phase;
  const double t = event.time;
  // Meaningful only while holding, awaitingSecondTap or secondPress; the other phases leave an
  // older time in since_, so their cases must not read d or within.
  const double d = t - since_;
  // A difference that is not a number is "above the window".
  const bool within = d <= kWindow;

  if (event.kind == EventKind::cancelled) {
    if (phase_ == idle) return {};
    phase_ = idle;
    return {{ActionKind::cancelSession}};
  }

  switch (phase_) {
    case idle:
      if (event.kind == EventKind::down) {
        phase_ = holding;
        since_ = t;
        return {{ActionKind::begin}};
      }
      break;
    case holding:
      if (event.kind == EventKind::up) {
        if (within) {
          phase_ = awaitingSecondTap;
          since_ = t;
          // A short tap gives no end yet: the session stays open until a second tap, the timer or
          // a cancel decides its fate.
          return {{ActionKind::scheduleTimer, kWindow}};
        }
        phase_ = idle;
        return {{ActionKind::end}};
      }
      break;
    case awaitingSecondTap:
      if (event.kind == EventKind::down) {
        if (within) {
          phase_ = secondPress;
          since_ = t;
          return {};
        }
        // A press at 10.5 after a release at 10.0 is too late for a double tap, so the open
        // session ends first and this press begins another as a fresh hold.
        phase_ = holding;
        since_ = t;
        return {{ActionKind::end}, {ActionKind::begin}};
      }
      // The timer is never withdrawn, so one left from an earlier tap may fire during a newer
      // wait; checking the elapsed time keeps it from closing that wait early.
      if (event.kind == EventKind::timerFired && d >= kWindow) {
        phase_ = idle;
        return {{ActionKind::end}};
      }
      break;
    case secondPress:
      if (event.kind == EventKind::up) {
        if (within) {
          phase_ = handsFree;
          return {};
        }
        phase_ = idle;
        return {{ActionKind::end}};
      }
      break;
    case handsFree:
      if (event.kind == EventKind::down) {
        // Ending happens on the press, and endingPress swallows its release, so the next session
        // needs a new press.
        phase_ = endingPress;
        return {{ActionKind::end}};
      }
      break;
    case endingPress:
      if (event.kind == EventKind::up) {
        phase_ = idle;
        return {};
      }
      break;
  }
  return {};
}

// ---- Session table -------------------------------------------------------------------

namespace {

using S = SessionStateCode;
using E = SessionEventCode;
using F = SessionEffectCode;

// Sets the number to 0, so the one held by finishedWithNumber does not leak into the next state.
Transition to(SessionStateCode code, std::vector<SessionEffect> effects) {
  return {{code, 0}, std::move(effects)};
}

SessionEffect effect(SessionEffectCode code) { return {code, 0, {}}; }

SessionEffect message(std::string_view text) { return {F::showMessage, 0, std::string(text)}; }

Transition cancelled() { return to(S::idle, {effect(F::discardCapture), effect(F::stateChanged)}); }

}  // namespace

Transition transition(const SessionState& state, const SessionEvent& event) {
  const Transition unchanged{state, {}};

  // A start is settled before the table below: the four states in progress ignore it, while
  // results and failures accept it directly, with no reset needed.
  if (event.code == E::start) {
    switch (state.code) {
      case S::listening:
      case S::awaitingTranscript:
      case S::awaitingPolish:
      case S::awaitingInsertion:
        return unchanged;
      default:
        break;
    }
    // The order decides which message wins: a secure field hides a missing microphone, which in
    // turn hides a model that is not ready.
    if (event.first) return to(S::idle, {message(kSecureFieldMessage)});
    if (!event.second)
      return to(S::microphoneUnavailable, {message(kMicrophoneUnavailableMessage)});
    if (event.third) return to(S::listening, {effect(F::startCapture), effect(F::startTimer)});
    return to(S::modelNotReady, {message(kModelNotReadyMessage)});
  }

  switch (state.code) {
    case S::listening:
      if (event.code == E::tick) return unchanged;
      if (event.code == E::stop) return to(S::awaitingTranscript, {effect(F::stopCapture)});
      if (event.code == E::cancel) return cancelled();
      break;
    case S::awaitingTranscript:
      if (event.code == E::cancel) return cancelled();
      if (event.code == E::transcriptReady) {
        if (event.first) return to(S::awaitingPolish, {effect(F::requestPolish)});
        return to(S::awaitingInsertion, {effect(F::requestInsertion)});
      }
      break;
    case S::awaitingPolish:
      if (event.code == E::cancel) return cancelled();
      if (event.code == E::polishDone)
        return to(S::awaitingInsertion, {effect(F::requestInsertion)});
      break;
    case S::awaitingInsertion:
      if (event.code == E::insertionDone) {
        if (!event.first) return to(S::insertionFailed, {effect(F::reportFailure)});
        if (event.number == 0) return to(S::finished, {effect(F::playSuccess)});
        // The number goes into both the state and the effect; an insertion reporting 3 gives
        // finishedWithNumber 3 and reportNumber 3, while 0 takes the plain success above.
        return {{S::finishedWithNumber, event.number}, {{F::reportNumber, event.number, {}}}};
      }
      break;
    case S::finished:
    case S::finishedWithNumber:
      if (event.code == E::reset)
        return to(S::idle, {effect(F::clearResult), effect(F::stateChanged)});
      break;
    default:
      break;
  }
  return unchanged;
}

std::vector<SessionEffect> Session::apply(const SessionEvent& event) {
  Transition next = transition(state_, event);
  // The new state is stored before the caller sees the effects, so an event raised while
  // performing them meets the updated state.
  state_ = next.state;
  return std::move(next.effects);
}

// ---- Ordering of recognition results ---------------------------------------------------

namespace dictation_order {

std::uint8_t decide(std::uint8_t previous, const RecognitionResult& result) {
  if (!result.is_final) return 0;
  if (previous == 2 || previous == 3) return previous;
  return unicode::is_blank(result.text) ? 1 : 2;
}

}  // namespace dictation_order

// ---- Seconds to a duration ---------------------------------------------------------------

namespace limits {

std::optional<Duration> seconds(double value) {
  // 2^63 is the first double that no longer fits a signed 64-bit count of seconds.
  constexpr double kLimit = 9223372036854775808.0;
  // Must come before the casts below, because converting a double outside the integer's range is
  // undefined.
  if (!std::isfinite(value) || value < 0.0 || value >= kLimit) return std::nullopt;
  double whole = std::floor(value);
  auto nanos = static_cast<std::int64_t>(std::llround((value - whole) * 1e9));
  auto secs = static_cast<std::int64_t>(whole);
  // For 1.9999999999 the fraction rounds to 1,000,000,000 nanoseconds, which becomes 2 seconds and
  // 0 nanoseconds.
  if (nanos >= 1'000'000'000) {
    // Rounding carried into the next second. A fraction only exists below 2^52, so
    // adding one cannot overflow.
    ++secs;
    nanos -= 1'000'000'000;
  }
  return Duration{secs, static_cast<std::uint32_t>(nanos)};
}

}  // namespace limits

}  // namespace quendrile::commands
