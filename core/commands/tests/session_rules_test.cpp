/*
 * Covers four pieces of the command rules with small tables: the hotkey gesture, the session
 * transitions, the dictation ordering and the conversion of seconds. Gesture cases replay a list
 * of events into a fresh object and look at where it ends. Session cases hand a state and an event
 * to the free function `transition`, so no case depends on another, and a separate walk through
 * `Session::apply` checks that state is carried from call to call. The helpers reduce actions and
 * effects to their codes to keep the tables short; delays, messages and numbers have tests of
 * their own.
 */
#include "core/commands/session_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quendrile::commands {
namespace {

using Gesture = HotkeyGesture;
using Phase = Gesture::Phase;
using Kind = Gesture::EventKind;
using A = Gesture::ActionKind;

// Keeps order and duplicates but drops the delay, so a wrong timer delay passes the table and is
// caught by the scheduled-timer test instead.
std::vector<A> kinds(const std::vector<Gesture::Action>& actions) {
  std::vector<A> out;
  for (const auto& a : actions) out.push_back(a.kind);
  return out;
}

// Drives a fresh gesture through `events` and checks the final phase and the actions of
// the last event.
struct GestureCase {
  const char* name;
  std::vector<Gesture::Event> events;
  Phase phase;
  // Actions of earlier events are not compared; a case that needs them checked has to stop at that
  // event, as "press begins" does.
  std::vector<A> last_actions;
};

TEST(HotkeyGesture, Table) {
  // The two NaN rows fall on opposite sides: a release at NaN ends the hold, a timer at NaN does
  // not end the wait. Rewriting a comparison such as d <= w as !(d > w) gives the same answer for
  // numbers but the other one for NaN, and these rows would then fail.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Most outcomes turn on a difference compared with 0.35. A second press at 10.45 after a release
  // at 10.1 is within the window, while one at 10.5 is 0.4 late and restarts with end, then begin.
  // For the timer, 0.8 − 0.5 is 0.3 and too early, and 0.85 − 0.5 is enough. Rows named "ignored"
  // expect the phase unchanged and an empty action list.
  const GestureCase cases[] = {
      {"press begins", {{Kind::down, 10.0}}, Phase::holding, {A::begin}},
      {"tap at exactly the window",
       {{Kind::down, 10.0}, {Kind::up, 10.35}},
       Phase::awaitingSecondTap,
       {A::scheduleTimer}},
      {"hold ends", {{Kind::down, 10.0}, {Kind::up, 10.36}}, Phase::idle, {A::end}},
      {"second press in window",
       {{Kind::down, 10.0}, {Kind::up, 10.1}, {Kind::down, 10.45}},
       Phase::secondPress,
       {}},
      {"late second press restarts",
       {{Kind::down, 10.0}, {Kind::up, 10.1}, {Kind::down, 10.5}},
       Phase::holding,
       {A::end, A::begin}},
      // Times chosen so that the differences are exact in binary floating point.
      {"early timer ignored",
       {{Kind::down, 0.25}, {Kind::up, 0.5}, {Kind::timerFired, 0.8}},
       Phase::awaitingSecondTap,
       {}},
      {"timer at window ends",
       {{Kind::down, 0.25}, {Kind::up, 0.5}, {Kind::timerFired, 0.85}},
       Phase::idle,
       {A::end}},
      {"second tap gives hands-free",
       {{Kind::down, 10.0}, {Kind::up, 10.1}, {Kind::down, 10.2}, {Kind::up, 10.3}},
       Phase::handsFree,
       {}},
      {"long second press ends",
       {{Kind::down, 10.0}, {Kind::up, 10.1}, {Kind::down, 10.2}, {Kind::up, 11.0}},
       Phase::idle,
       {A::end}},
      {"press in hands-free ends",
       {{Kind::down, 10.0},
        {Kind::up, 10.1},
        {Kind::down, 10.2},
        {Kind::up, 10.3},
        {Kind::down, 20.0}},
       Phase::endingPress,
       {A::end}},
      {"release after ending press",
       {{Kind::down, 10.0},
        {Kind::up, 10.1},
        {Kind::down, 10.2},
        {Kind::up, 10.3},
        {Kind::down, 20.0},
        {Kind::up, 20.1}},
       Phase::idle,
       {}},
      {"cancel in idle does nothing", {{Kind::cancelled}}, Phase::idle, {}},
      {"cancel while holding",
       {{Kind::down, 1.0}, {Kind::cancelled}},
       Phase::idle,
       {A::cancelSession}},
      {"cancel in hands-free",
       {{Kind::down, 10.0},
        {Kind::up, 10.1},
        {Kind::down, 10.2},
        {Kind::up, 10.3},
        {Kind::cancelled}},
       Phase::idle,
       {A::cancelSession}},
      {"down while holding ignored", {{Kind::down, 1.0}, {Kind::down, 1.1}}, Phase::holding, {}},
      {"up while awaiting ignored",
       {{Kind::down, 1.0}, {Kind::up, 1.1}, {Kind::up, 1.2}},
       Phase::awaitingSecondTap,
       {}},
      {"timer while holding ignored",
       {{Kind::down, 1.0}, {Kind::timerFired, 5.0}},
       Phase::holding,
       {}},
      {"up in idle ignored", {{Kind::up, 1.0}}, Phase::idle, {}},
      {"NaN difference counts as above the window",
       {{Kind::down, 1.0}, {Kind::up, nan}},
       Phase::idle,
       {A::end}},
      {"NaN timer does nothing",
       {{Kind::down, 1.0}, {Kind::up, 1.1}, {Kind::timerFired, nan}},
       Phase::awaitingSecondTap,
       {}},
  };
  for (const GestureCase& c : cases) {
    Gesture gesture;
    std::vector<Gesture::Action> actions;
    // Each call replaces the list, so after the loop it holds what the last event returned.
    for (const auto& e : c.events) actions = gesture.handle(e);
    EXPECT_EQ(gesture.phase(), c.phase) << c.name;
    EXPECT_EQ(kinds(actions), c.last_actions) << c.name;
  }
}

// After a tap the stored time is the release at 10.2, not the press at 10.0, so the wait for a
// second tap is measured from the moment the key came up.
TEST(HotkeyGesture, ScheduledTimerUsesTheWindowAndHoldsReleaseTime) {
  Gesture gesture;
  gesture.handle({Kind::down, 10.0});
  const auto actions = gesture.handle({Kind::up, 10.2});
  // Stops the test here when the list is empty, since indexing it below would be undefined
  // behaviour.
  ASSERT_EQ(actions.size(), 1u);
  // Exact equality of doubles works because the delay is expected to be the window constant
  // itself. A delay computed from the event times could differ in its last bits and fail.
  EXPECT_EQ(actions[0].delay, 0.35);
  EXPECT_EQ(gesture.since(), 10.2);
}

// ---- Session table -----------------------------------------------------------------

using SC = SessionStateCode;
using EC = SessionEventCode;
using FC = SessionEffectCode;

// Leaves out the number and the message, so a table row cannot notice a wrong text or count; the
// refusal and walk tests check those.
std::vector<FC> codes(const std::vector<SessionEffect>& effects) {
  std::vector<FC> out;
  for (const auto& e : effects) out.push_back(e.code);
  return out;
}

// The event carries three unnamed flags whose meaning depends on its code. For a start they are,
// in order, secure field, microphone available and model ready.
SessionEvent start(bool secure, bool microphone, bool model) {
  return {EC::start, secure, microphone, model, 0};
}
// `first` is read differently by each code: with transcriptReady it asks for the polish step, and
// with insertionDone it reports success. Events such as stop or tick ignore it.
SessionEvent plain(EC code, bool first = false, std::uint32_t number = 0) {
  return {code, first, false, false, number};
}

TEST(SessionTransition, Table) {
  struct Case {
    const char* name;
    SessionState from;
    SessionEvent event;
    SessionState to;
    std::vector<FC> effects;
  };
  // A start is checked in the order secure field, microphone, model. With start(true, false,
  // false) all three would refuse, and the result is the secure refusal, which goes to idle even
  // from microphoneUnavailable. A start during a running dictation changes nothing, whatever its
  // flags. Cancel works up to awaitingPolish; once insertion has been requested it is ignored. A
  // pair without a rule returns the state as it was, including its number, as the last row shows
  // with 7.
  const Case cases[] = {
      {"accepted start",
       {SC::idle},
       start(false, true, true),
       {SC::listening},
       {FC::startCapture, FC::startTimer}},
      {"secure field refuses first",
       {SC::idle},
       start(true, true, true),
       {SC::idle},
       {FC::showMessage}},
      {"secure field from mic unavailable",
       {SC::microphoneUnavailable},
       start(true, false, false),
       {SC::idle},
       {FC::showMessage}},
      {"secure field from model not ready",
       {SC::modelNotReady},
       start(true, true, true),
       {SC::idle},
       {FC::showMessage}},
      {"no microphone",
       {SC::idle},
       start(false, false, true),
       {SC::microphoneUnavailable},
       {FC::showMessage}},
      {"no model",
       {SC::finished},
       start(false, true, false),
       {SC::modelNotReady},
       {FC::showMessage}},
      {"start from finished with number",
       {SC::finishedWithNumber, 4},
       start(false, true, true),
       {SC::listening},
       {FC::startCapture, FC::startTimer}},
      {"start while listening", {SC::listening}, start(false, true, true), {SC::listening}, {}},
      {"start awaiting transcript",
       {SC::awaitingTranscript},
       start(true, true, true),
       {SC::awaitingTranscript},
       {}},
      {"start awaiting polish",
       {SC::awaitingPolish},
       start(false, false, false),
       {SC::awaitingPolish},
       {}},
      {"start awaiting insertion",
       {SC::awaitingInsertion},
       start(false, true, true),
       {SC::awaitingInsertion},
       {}},
      {"tick while listening", {SC::listening}, plain(EC::tick), {SC::listening}, {}},
      {"stop", {SC::listening}, plain(EC::stop), {SC::awaitingTranscript}, {FC::stopCapture}},
      {"cancel listening",
       {SC::listening},
       plain(EC::cancel),
       {SC::idle},
       {FC::discardCapture, FC::stateChanged}},
      {"cancel awaiting transcript",
       {SC::awaitingTranscript},
       plain(EC::cancel),
       {SC::idle},
       {FC::discardCapture, FC::stateChanged}},
      {"cancel awaiting polish",
       {SC::awaitingPolish},
       plain(EC::cancel),
       {SC::idle},
       {FC::discardCapture, FC::stateChanged}},
      {"cancel awaiting insertion ignored",
       {SC::awaitingInsertion},
       plain(EC::cancel),
       {SC::awaitingInsertion},
       {}},
      {"transcript to polish",
       {SC::awaitingTranscript},
       plain(EC::transcriptReady, true),
       {SC::awaitingPolish},
       {FC::requestPolish}},
      {"transcript to insertion",
       {SC::awaitingTranscript},
       plain(EC::transcriptReady),
       {SC::awaitingInsertion},
       {FC::requestInsertion}},
      {"polish done",
       {SC::awaitingPolish},
       plain(EC::polishDone),
       {SC::awaitingInsertion},
       {FC::requestInsertion}},
      {"insertion failed",
       {SC::awaitingInsertion},
       plain(EC::insertionDone, false, 3),
       {SC::insertionFailed},
       {FC::reportFailure}},
      {"insertion done",
       {SC::awaitingInsertion},
       plain(EC::insertionDone, true, 0),
       {SC::finished},
       {FC::playSuccess}},
      {"reset finished",
       {SC::finished},
       plain(EC::reset),
       {SC::idle},
       {FC::clearResult, FC::stateChanged}},
      {"reset finished with number",
       {SC::finishedWithNumber, 9},
       plain(EC::reset),
       {SC::idle},
       {FC::clearResult, FC::stateChanged}},
      {"reset failed ignored", {SC::insertionFailed}, plain(EC::reset), {SC::insertionFailed}, {}},
      {"stop in idle ignored", {SC::idle}, plain(EC::stop), {SC::idle}, {}},
      {"polish done while awaiting transcript",
       {SC::awaitingTranscript},
       plain(EC::polishDone),
       {SC::awaitingTranscript},
       {}},
      {"unknown pair keeps number",
       {SC::finishedWithNumber, 7},
       plain(EC::stop),
       {SC::finishedWithNumber, 7},
       {}},
  };
  for (const Case& c : cases) {
    const Transition t = transition(c.from, c.event);
    EXPECT_EQ(t.state, c.to) << c.name;
    EXPECT_EQ(codes(t.effects), c.effects) << c.name;
  }
}

// Compares the full Korean texts, so any change of wording has to be made here too. `at(0)` throws
// when there is no effect, which fails the test instead of reading past the end.
TEST(SessionTransition, RefusalMessages) {
  EXPECT_EQ(transition({SC::idle}, start(true, true, true)).effects.at(0).message,
            "보안 필드 — 녹음할 수 없습니다");
  EXPECT_EQ(transition({SC::idle}, start(false, false, true)).effects.at(0).message,
            "마이크를 사용할 수 없습니다");
  EXPECT_EQ(transition({SC::idle}, start(false, true, false)).effects.at(0).message,
            "모델이 준비되지 않았습니다");
}

// The state lives in the session, so the calls must come in this order: start gives listening,
// stop gives awaitingTranscript, and a transcript with `first` clear skips polishing and asks for
// insertion. The success with number 12 then gives finishedWithNumber, where 0 would give plain
// finished.
TEST(Session, ApplyWalksADictationAndCarriesTheNumber) {
  Session session;
  session.apply(start(false, true, true));
  session.apply(plain(EC::stop));
  session.apply(plain(EC::transcriptReady));
  const auto effects = session.apply(plain(EC::insertionDone, true, 12));
  EXPECT_EQ(session.state(), (SessionState{SC::finishedWithNumber, 12}));
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].code, FC::reportNumber);
  EXPECT_EQ(effects[0].number, 12u);
  // Reset has to clear the number as well as the code; a leftover 12 would make this comparison
  // fail.
  session.apply(plain(EC::reset));
  EXPECT_EQ(session.state(), (SessionState{SC::idle, 0}));
}

// ---- Ordering --------------------------------------------------------------------------

TEST(DictationOrder, Decide) {
  using dictation_order::decide;
  struct Case {
    std::uint8_t previous;
    const char* text;
    bool is_final;
    std::uint8_t expected;
  };
  // The checks apply in a fixed order. Text that is not final gives 0 even after 2 or 3. Final
  // text after 2 or 3 keeps that value without regard to the text, so an empty one after 3 stays
  // 3. Otherwise blank text gives 1 and other text 2; U+3000, the ideographic space, counts as
  // blank.
  const Case cases[] = {
      {0, "   ", true, 1},    {0, "hello", true, 2}, {1, "hello", true, 2},
      {1, "\u3000", true, 1}, {3, "", true, 3},      {2, "", true, 2},
      {3, "x", false, 0},     {2, "x", false, 0},    {0, "", false, 0},
  };
  for (const Case& c : cases) {
    // The cast makes the number readable, since a stream prints std::uint8_t as a character.
    EXPECT_EQ(decide(c.previous, {c.text, c.is_final}), c.expected)
        << int(c.previous) << " '" << c.text << "'";
  }
}

// ---- Seconds ----------------------------------------------------------------------------

TEST(LimitsSeconds, ConvertsAndRounds) {
  using limits::Duration;
  using limits::seconds;
  EXPECT_EQ(seconds(0.0), (Duration{0, 0}));
  // Negative zero compares equal to zero, so it passes as a duration although its sign bit is set.
  EXPECT_EQ(seconds(-0.0), (Duration{0, 0}));
  EXPECT_EQ(seconds(1.5), (Duration{1, 500'000'000}));
  EXPECT_EQ(seconds(900.0), (Duration{900, 0}));
  // The double nearest to 0.35 lies slightly below it, so cutting off the fraction of its exact
  // nanoseconds would give 349,999,999; rounding to the nearest gives the expected value.
  EXPECT_EQ(seconds(0.35), (Duration{0, 350'000'000}));
  EXPECT_EQ(seconds(1e-10), (Duration{0, 0}));
  EXPECT_EQ(seconds(6e-10), (Duration{0, 1}));
  EXPECT_EQ(seconds(2.9999999999), (Duration{3, 0}));  // rounding carries into the second
  // This is 2^63 − 1024, the largest double below 2^63, and so the last value accepted.
  EXPECT_EQ(seconds(9.2233720368547748e18), (Duration{9223372036854774784, 0}));
}

TEST(LimitsSeconds, RefusesWhatCannotBeADuration) {
  using limits::seconds;
  EXPECT_EQ(seconds(-1.0), std::nullopt);
  EXPECT_EQ(seconds(-1e-9), std::nullopt);
  // NaN is neither below zero nor above a limit, so a range check made of those two comparisons
  // alone would let it through.
  EXPECT_EQ(seconds(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(seconds(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(seconds(-std::numeric_limits<double>::infinity()), std::nullopt);
  // 2^63 is one more than the largest signed 64-bit integer, so converting it to one would be
  // undefined.
  EXPECT_EQ(seconds(9223372036854775808.0), std::nullopt);
  EXPECT_EQ(seconds(1e300), std::nullopt);
}

}  // namespace
}  // namespace quendrile::commands
