/*
 * Moves a dictation session through capture, transcript, optional polish and insertion, one event
 * at a time. The table itself holds no state: transition computes the next state and effects, and
 * Session stores that state and hands the effects to its caller. Each waiting stage is left by its
 * own completion event, so the driver must report back after performing an effect.
 */
#include "core/commands/session_table.h"

#include <utility>

namespace quendrile::commands {
namespace {

using S = SessionStateCode;
using E = SessionEventCode;
using F = SessionEffectCode;

Transition to(SessionStateCode code, std::vector<SessionEffect> effects) {
  return {{code, 0}, std::move(effects)};
}

SessionEffect effect(SessionEffectCode code) { return {code, 0, {}}; }

SessionEffect message(std::string_view text) { return {F::showMessage, 0, std::string(text)}; }

Transition cancelled() { return to(S::idle, {effect(F::discardCapture), effect(F::stateChanged)}); }

// Reached from states with no session in progress. The checks run in order of priority, so a
// secure field with no microphone gives the secure field message and stays idle.
Transition started(const SessionEvent& event) {
  if (event.first) return to(S::idle, {message(kSecureFieldMessage)});
  if (!event.second) return to(S::microphoneUnavailable, {message(kMicrophoneUnavailableMessage)});
  if (event.third) return to(S::listening, {effect(F::startCapture), effect(F::startTimer)});
  return to(S::modelNotReady, {message(kModelNotReadyMessage)});
}

}  // namespace

Transition transition(const SessionState& state, const SessionEvent& event) {
  Transition unchanged{state, {}};
  switch (state.code) {
    case S::listening:
      if (event.code == E::stop) return to(S::awaitingTranscript, {effect(F::stopCapture)});
      if (event.code == E::cancel) return cancelled();
      return unchanged;  // a start or a tick changes nothing while listening
    case S::awaitingTranscript:
      if (event.code == E::cancel) return cancelled();
      if (event.code == E::transcriptReady) {
        if (event.first) return to(S::awaitingPolish, {effect(F::requestPolish)});
        return to(S::awaitingInsertion, {effect(F::requestInsertion)});
      }
      return unchanged;
    case S::awaitingPolish:
      if (event.code == E::cancel) return cancelled();
      if (event.code == E::polishDone)
        return to(S::awaitingInsertion, {effect(F::requestInsertion)});
      return unchanged;
    case S::awaitingInsertion:
      // No cancel here: the text is on its way into the application.
      if (event.code != E::insertionDone) return unchanged;
      // A failure is decided before the number is looked at, so a number sent with a failed
      // insertion is dropped.
      if (!event.first) return to(S::insertionFailed, {effect(F::reportFailure)});
      if (event.number == 0) return to(S::finished, {effect(F::playSuccess)});
      return {{S::finishedWithNumber, event.number}, {{F::reportNumber, event.number, {}}}};
    case S::finished:
    case S::finishedWithNumber:
      if (event.code == E::reset) {
        return to(S::idle, {effect(F::clearResult), effect(F::stateChanged)});
      }
      // Leaves the switch so that a start can follow a result without a reset; the busy states
      // return above and never reach it.
      break;
    case S::idle:
    case S::insertionFailed:
    case S::microphoneUnavailable:
    case S::modelNotReady:
      break;
  }
  if (event.code == E::start) return started(event);
  return unchanged;
}

std::vector<SessionEffect> Session::apply(const SessionEvent& event) {
  Transition next = transition(state_, event);
  // Stored before the effects are returned, so events raised while performing them see the new
  // state.
  state_ = next.state;
  return std::move(next.effects);
}

}  // namespace quendrile::commands
