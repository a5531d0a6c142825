/*
 * Checks the hotkey state machine without a clock or a real timer: the tests supply the times in
 * seconds as plain doubles, and an elapsed timer is just another event. The first test puts a
 * gesture straight into a phase, feeds it one event and compares the returned actions and the
 * phase it ends in. The second starts from idle and plays whole presses through one gesture, so
 * each step depends on the ones before it. Phases are compared as text, since a phase holding a
 * NaN time would not equal itself.
 */
#include "core/commands/hotkey_gesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace quendrile::commands {
namespace {

using G = HotkeyGesture;
using Event = G::Event;
using Action = G::Action;
using Actions = std::vector<Action>;

// Ordered comparisons with NaN are false, so rows using it pin down how each window check is
// written. A release at NaN ends the hold like a late one, while a timer at NaN leaves the wait
// running.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seventeen significant digits are enough to tell any two doubles apart; the stream's default of
// six would print 10.45 and 10.4500001 alike and hide a wrong time. NaN gets a fixed spelling
// because its sign may otherwise show up in the text.
std::string time(double t) {
  if (std::isnan(t)) return "nan";
  std::ostringstream out;
  out.precision(17);
  out << t;
  return out.str();
}

// The phase as text, so that a time that is not a number compares equal to itself.
std::string describe(const G::Phase& phase) {
  // std::visit needs a call operator for each alternative, so a phase added to the variant does
  // not compile here until it is given a name.
  struct {
    std::string operator()(const G::Idle&) const { return "idle"; }
    std::string operator()(const G::Holding& p) const { return "holding(" + time(p.since) + ")"; }
    std::string operator()(const G::AwaitingSecondTap& p) const {
      return "awaitingSecondTap(" + time(p.releasedAt) + ")";
    }
    std::string operator()(const G::SecondPress& p) const {
      return "secondPress(" + time(p.since) + ")";
    }
    std::string operator()(const G::HandsFree&) const { return "handsFree"; }
    std::string operator()(const G::EndingPress&) const { return "endingPress"; }
  } name;
  return std::visit(name, phase);
}

// The order of `actions` counts: a late second press must give end before begin, so that the old
// dictation is closed before the new one opens.
struct Row {
  G::Phase from;
  Event event;
  G::Phase to;
  Actions actions;
};

// One event from each phase. 0.85 − 0.5 is exactly the window in binary floating point, so
// the boundary rows test the comparison itself.
TEST(HotkeyGestureTable, EveryPhaseAndEvent) {
  // The edge of the window belongs to both sides. From AwaitingSecondTap{0.5}, a press at 0.85
  // still counts as the second tap, and a timer at 0.85 already ends the dictation, so whichever
  // event arrives first decides. At 0.86 the difference is 0.36, above 0.35, and a release ends
  // the dictation.
  const Row rows[] = {
      // idle
      {G::Idle{}, Event::down(10), G::Holding{10}, {Action::begin()}},
      {G::Idle{}, Event::up(10), G::Idle{}, {}},
      {G::Idle{}, Event::timerFired(10), G::Idle{}, {}},
      {G::Idle{}, Event::cancelled(), G::Idle{}, {}},
      // holding: a release within the window is a tap, a later one ends a held dictation
      {G::Holding{0.5}, Event::up(0.5), G::AwaitingSecondTap{0.5}, {Action::scheduleTimer(0.35)}},
      {G::Holding{0.5}, Event::up(0.85), G::AwaitingSecondTap{0.85}, {Action::scheduleTimer(0.35)}},
      {G::Holding{0.5}, Event::up(0.86), G::Idle{}, {Action::end()}},
      {G::Holding{0.5}, Event::up(kNaN), G::Idle{}, {Action::end()}},
      {G::Holding{0.5}, Event::down(0.6), G::Holding{0.5}, {}},
      {G::Holding{0.5}, Event::timerFired(2), G::Holding{0.5}, {}},
      {G::Holding{0.5}, Event::cancelled(), G::Idle{}, {Action::cancelSession()}},
      // awaiting a second tap
      {G::AwaitingSecondTap{0.5}, Event::down(0.85), G::SecondPress{0.85}, {}},
      {G::AwaitingSecondTap{0.5},
       Event::down(0.9),
       G::Holding{0.9},
       {Action::end(), Action::begin()}},
      {G::AwaitingSecondTap{0.5},
       Event::down(kNaN),
       G::Holding{kNaN},
       {Action::end(), Action::begin()}},
      {G::AwaitingSecondTap{0.5}, Event::timerFired(0.8), G::AwaitingSecondTap{0.5}, {}},
      {G::AwaitingSecondTap{0.5}, Event::timerFired(0.85), G::Idle{}, {Action::end()}},
      {G::AwaitingSecondTap{0.5}, Event::timerFired(3), G::Idle{}, {Action::end()}},
      {G::AwaitingSecondTap{0.5}, Event::timerFired(kNaN), G::AwaitingSecondTap{0.5}, {}},
      {G::AwaitingSecondTap{0.5}, Event::up(0.6), G::AwaitingSecondTap{0.5}, {}},
      {G::AwaitingSecondTap{0.5}, Event::cancelled(), G::Idle{}, {Action::cancelSession()}},
      // second press: a short one makes the dictation hands-free, a long one ends it
      {G::SecondPress{0.5}, Event::up(0.85), G::HandsFree{}, {}},
      {G::SecondPress{0.5}, Event::up(0.86), G::Idle{}, {Action::end()}},
      {G::SecondPress{0.5}, Event::up(kNaN), G::Idle{}, {Action::end()}},
      {G::SecondPress{0.5}, Event::down(0.6), G::SecondPress{0.5}, {}},
      {G::SecondPress{0.5}, Event::timerFired(0.85), G::SecondPress{0.5}, {}},
      {G::SecondPress{0.5}, Event::cancelled(), G::Idle{}, {Action::cancelSession()}},
      // hands-free: the next press ends the dictation, its release then finishes the gesture
      {G::HandsFree{}, Event::down(60), G::EndingPress{}, {Action::end()}},
      {G::HandsFree{}, Event::up(60), G::HandsFree{}, {}},
      {G::HandsFree{}, Event::timerFired(60), G::HandsFree{}, {}},
      {G::HandsFree{}, Event::cancelled(), G::Idle{}, {Action::cancelSession()}},
      {G::EndingPress{}, Event::up(61), G::Idle{}, {}},
      {G::EndingPress{}, Event::down(61), G::EndingPress{}, {}},
      {G::EndingPress{}, Event::timerFired(61), G::EndingPress{}, {}},
      {G::EndingPress{}, Event::cancelled(), G::Idle{}, {Action::cancelSession()}},
  };
  for (const Row& row : rows) {
    // A new gesture for each row keeps one row's phase from leaking into the next.
    G gesture(row.from);
    const Actions actions = gesture.handle(row.event);
    SCOPED_TRACE(describe(row.from) + " + event " + std::to_string(int(row.event.kind)) + " at " +
                 time(row.event.at));
    EXPECT_EQ(actions, row.actions);
    EXPECT_EQ(describe(gesture.phase()), describe(row.to));
  }
}

// Steps check actions alone; a phase shows itself through what later events return. In the double
// tap, the final press at 41 gives begin, which proves that the release at 40.2 led back to idle.
struct Script {
  const char* name;
  std::vector<std::pair<Event, Actions>> steps;
};

// Whole presses from idle, with the times a user's clock gives.
TEST(HotkeyGestureTable, Presses) {
  // Here 10.35 − 10.0 comes out slightly below 0.35 in binary, so the release is still a tap. In
  // the double tap, the timer scheduled at 10.1 fires after the second press has begun and must
  // change nothing.
  const Script scripts[] = {
      {"a release 0.35 s after the press is a tap",
       {{Event::down(10.0), {Action::begin()}}, {Event::up(10.35), {Action::scheduleTimer(0.35)}}}},
      {"a release 0.36 s after the press ends",
       {{Event::down(10.0), {Action::begin()}}, {Event::up(10.36), {Action::end()}}}},
      {"a double tap, hands-free until the next press",
       {{Event::down(10.0), {Action::begin()}},
        {Event::up(10.1), {Action::scheduleTimer(0.35)}},
        {Event::down(10.45), {}},
        {Event::timerFired(10.45), {}},
        {Event::up(10.6), {}},
        {Event::down(40), {Action::end()}},
        {Event::up(40.2), {}},
        {Event::down(41), {Action::begin()}}}},
      {"a second press 0.4 s after the tap ends the old dictation, then begins a new one",
       {{Event::down(10.0), {Action::begin()}},
        {Event::up(10.1), {Action::scheduleTimer(0.35)}},
        {Event::down(10.5), {Action::end(), Action::begin()}},
        {Event::up(12), {Action::end()}}}},
      {"the timer ends a lone tap",
       {{Event::down(0.25), {Action::begin()}},
        {Event::up(0.5), {Action::scheduleTimer(0.35)}},
        {Event::timerFired(0.85), {Action::end()}},
        {Event::timerFired(0.9), {}}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    G gesture;
    int step = 0;
    for (const auto& [event, actions] : script.steps) {
      EXPECT_EQ(gesture.handle(event), actions) << "step " << step++;
    }
  }
}

}  // namespace
}  // namespace quendrile::commands
