/*
 * Holds a second description of the session rules and compares `transition` with it over a full
 * grid: 10 states × 8 events × 8 flag combinations × 2 numbers, 1280 cases. For each case
 * `matches` looks for the row that applies; without one, the state must stay as it was and no
 * effect may appear. Counters then show that each row was reached. A shorter test walks a
 * `Session` through a dictation and checks that `apply` agrees with `transition` at every step.
 */
#include "core/commands/session_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quendrile::commands {
namespace {

using S = SessionStateCode;
using E = SessionEventCode;
using F = SessionEffectCode;

// Must differ from the numbers the grid uses, 0 and 12, and from any literal number in a row,
// because every effect holding it is rewritten.
constexpr std::uint32_t kEventNumber = 0xFFFFFFFF;  // in a row: the event's own number

struct Row {
  std::vector<S> from;
  E event;
  // The start rows use "1xx", "00x", "011" and "010", which cover 4 + 2 + 1 + 1 = 8 combinations
  // once each. The priority of the refusals is thus in the patterns, and the order of the rows
  // does not matter.
  const char* flags;  // first, second, third: '1' set, '0' clear, 'x' either
  enum class Number { any, zero, nonZero } number;
  // A row names no number for its target: the test expects the event's number for
  // finishedWithNumber and 0 for other targets.
  S to;
  std::vector<SessionEffect> effects;  // number kEventNumber: the event's number
};

SessionEffect fx(F code) { return {code, 0, {}}; }
SessionEffect say(std::string_view text) { return {F::showMessage, 0, std::string(text)}; }

// The states that accept a start. It must stay above the rows, which copy it while they are being
// initialized; globals in one file are initialized from top to bottom.
const std::vector<S> kRefusable{S::idle,
                                S::finished,
                                S::finishedWithNumber,
                                S::insertionFailed,
                                S::microphoneUnavailable,
                                S::modelNotReady};
const auto kAny = Row::Number::any;

// The pairs that move; every other pair keeps its state and number and has no effect.
const Row kRows[] = {
    {kRefusable, E::start, "1xx", kAny, S::idle, {say("보안 필드 — 녹음할 수 없습니다")}},
    {kRefusable,
     E::start,
     "00x",
     kAny,
     S::microphoneUnavailable,
     {say("마이크를 사용할 수 없습니다")}},
    {kRefusable, E::start, "011", kAny, S::listening, {fx(F::startCapture), fx(F::startTimer)}},
    {kRefusable, E::start, "010", kAny, S::modelNotReady, {say("모델이 준비되지 않았습니다")}},
    {{S::listening}, E::stop, "xxx", kAny, S::awaitingTranscript, {fx(F::stopCapture)}},
    {{S::listening, S::awaitingTranscript, S::awaitingPolish},
     E::cancel,
     "xxx",
     kAny,
     S::idle,
     {fx(F::discardCapture), fx(F::stateChanged)}},
    {{S::awaitingTranscript},
     E::transcriptReady,
     "1xx",
     kAny,
     S::awaitingPolish,
     {fx(F::requestPolish)}},
    {{S::awaitingTranscript},
     E::transcriptReady,
     "0xx",
     kAny,
     S::awaitingInsertion,
     {fx(F::requestInsertion)}},
    {{S::awaitingPolish},
     E::polishDone,
     "xxx",
     kAny,
     S::awaitingInsertion,
     {fx(F::requestInsertion)}},
    {{S::awaitingInsertion},
     E::insertionDone,
     "0xx",
     kAny,
     S::insertionFailed,
     {fx(F::reportFailure)}},
    {{S::awaitingInsertion},
     E::insertionDone,
     "1xx",
     Row::Number::zero,
     S::finished,
     {fx(F::playSuccess)}},
    {{S::awaitingInsertion},
     E::insertionDone,
     "1xx",
     Row::Number::nonZero,
     S::finishedWithNumber,
     {{F::reportNumber, kEventNumber, {}}}},
    {{S::finished, S::finishedWithNumber},
     E::reset,
     "xxx",
     kAny,
     S::idle,
     {fx(F::clearResult), fx(F::stateChanged)}},
};

// All conditions must hold: event code, state, flags and number. With "00x" and a set second flag,
// the loop stops at index 1, because '0' asks for a clear one.
bool matches(const Row& row, S from, const SessionEvent& event) {
  if (row.event != event.code) return false;
  if (std::find(row.from.begin(), row.from.end(), from) == row.from.end()) return false;
  const bool flags[] = {event.first, event.second, event.third};
  for (int i = 0; i < 3; ++i) {
    if (row.flags[i] != 'x' && (row.flags[i] == '1') != flags[i]) return false;
  }
  switch (row.number) {
    case Row::Number::any:
      return true;
    case Row::Number::zero:
      return event.number == 0;
    case Row::Number::nonZero:
      return event.number != 0;
  }
  // Reached for a value outside the three enumerators; leaving `default` out of the switch lets
  // the compiler warn when one is added.
  return false;
}

std::string show(const SessionState& state) {
  return std::to_string(int(state.code)) + "/" + std::to_string(state.number);
}
std::string show(const std::vector<SessionEffect>& effects) {
  std::string text;
  for (const auto& e : effects) {
    text += std::to_string(int(e.code)) + "(" + std::to_string(e.number) + "," + e.message + ") ";
  }
  return text;
}

// Every state (finished-with-number holding 7) against every event code, with every
// combination of the three flags and the numbers 0 and 12.
TEST(SessionTransitionTable, EveryStateAndEvent) {
  std::vector<int> used(std::size(kRows), 0);
  // The bounds here and in the event loop are written by hand and must grow with the enums, or new
  // codes stay untested.
  for (int s = 0; s <= 9; ++s) {
    const auto code = static_cast<S>(s);
    // 7 differs from both event numbers, so a kept number cannot be confused with one taken from
    // the event.
    const SessionState from{code, code == S::finishedWithNumber ? 7u : 0u};
    for (int e = 0; e <= 7; ++e) {
      // Bit 4 is the first flag, 2 the second and 1 the third; 5 sets the first and third.
      for (int bits = 0; bits < 8; ++bits) {
        for (std::uint32_t number : {0u, 12u}) {
          const SessionEvent event{static_cast<E>(e), (bits & 4) != 0, (bits & 2) != 0,
                                   (bits & 1) != 0, number};
          SessionState to = from;
          std::vector<SessionEffect> effects;
          int matched = 0;
          for (std::size_t r = 0; r < std::size(kRows); ++r) {
            if (!matches(kRows[r], code, event)) continue;
            ++matched;
            ++used[r];
            to = {kRows[r].to, kRows[r].to == S::finishedWithNumber ? number : 0u};
            // A copy, so that filling in the number leaves the row's placeholder intact for later
            // cases.
            effects = kRows[r].effects;
            for (auto& effect : effects) {
              if (effect.number == kEventNumber) effect.number = number;
            }
          }
          // With two matching rows the later one would silently win, so the test stops instead.
          ASSERT_LE(matched, 1) << "the test's rows overlap";
          const Transition t = transition(from, event);
          SCOPED_TRACE("state " + show(from) + ", event " + std::to_string(e) + ", flags " +
                       std::to_string(bits) + ", number " + std::to_string(number));
          EXPECT_EQ(t.state, to) << show(t.state) << " instead of " << show(to);
          EXPECT_EQ(t.effects, effects) << show(t.effects) << " instead of " << show(effects);
        }
      }
    }
  }
  // Catches a row that no case reaches, such as one with a mistyped pattern, which would otherwise
  // claim a rule without testing it.
  for (std::size_t r = 0; r < std::size(kRows); ++r) EXPECT_GT(used[r], 0) << "row " << r;
}

TEST(SessionTransitionTable, ApplyKeepsTheStateOfEachStep) {
  Session session;
  const std::pair<SessionEvent, SessionState> steps[] = {
      {{E::start, false, true, false, 0}, {S::modelNotReady, 0}},
      {{E::start, true, true, true, 0}, {S::idle, 0}},
      {{E::start, false, true, true, 0}, {S::listening, 0}},
      {{E::tick, false, false, false, 0}, {S::listening, 0}},
      {{E::stop, false, false, false, 0}, {S::awaitingTranscript, 0}},
      {{E::transcriptReady, true, false, false, 0}, {S::awaitingPolish, 0}},
      {{E::polishDone, false, false, false, 0}, {S::awaitingInsertion, 0}},
      {{E::cancel, false, false, false, 0}, {S::awaitingInsertion, 0}},
      {{E::insertionDone, true, false, false, 12}, {S::finishedWithNumber, 12}},
      {{E::stop, false, false, false, 3}, {S::finishedWithNumber, 12}},
      {{E::reset, false, false, false, 0}, {S::idle, 0}},
  };
  for (const auto& [event, state] : steps) {
    // Copied before `apply` changes the session, so that `transition` can be asked about the same
    // starting state.
    const SessionState before = session.state();
    const auto effects = session.apply(event);
    EXPECT_EQ(session.state(), state) << show(session.state());
    EXPECT_EQ(effects, transition(before, event).effects);
  }
}

}  // namespace
}  // namespace quendrile::commands
