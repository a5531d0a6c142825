/*
 * Drives the tap-and-hold gesture through scripted events and checks the phase and the actions
 * after each one, then tests the timer delay and the guard that asks before a long dictation is
 * cancelled. Times are plain seconds passed in by the tests, so no clock or real timer is
 * involved. The expected values rest on a tap window of 0.35 s, a long-recording limit of 30 s and
 * a confirmation window of 2 s.
 */
#include "Quendrile/desktop/shortcut/hotkey_gesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quendrile::desktop {
namespace {

using Action = HotkeyGesture::Action;
using Event = HotkeyGesture::Event;
using G = HotkeyGesture;
using Actions = std::vector<Action>;

// An event with the phase it must leave behind and the exact actions, in order; an empty list
// means the event must cause nothing.
struct Step {
  Event event;
  G::Phase phase;
  Actions actions;
};

// Steps build on each other, so a step's expectation holds only after the ones before it.
struct Script {
  const char* name;
  std::vector<Step> steps;
};

class GestureScripts : public ::testing::TestWithParam<Script> {};

// Each script gets a fresh gesture. A mismatch does not stop the loop, so later failures may just
// follow from the first; the step number counts from 0.
TEST_P(GestureScripts, FollowTheTable) {
  HotkeyGesture gesture;
  int i = 0;
  for (const Step& step : GetParam().steps) {
    EXPECT_EQ(gesture.handle(step.event), step.actions) << "step " << i;
    EXPECT_EQ(gesture.phase(), step.phase) << "step " << i;
    ++i;
  }
}

// Every ordered comparison with NaN is false, so a release at this time cannot pass as a tap and a
// timer at this time is never due.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The wait counts from the release, not the press: released at 0, a timer at 0.25 is early and one
// at 0.35 ends the dictation. A second press has its own limit: from 20 to 20.25 it leads to
// hands-free, from 20 to 21 it ends on release. A press at 0.5 after a release at 0 comes too late
// even if no timer has fired, and the old dictation must end before the new one begins.
INSTANTIATE_TEST_SUITE_P(
    Presses, GestureScripts,
    ::testing::Values(
        Script{"tap of exactly the window is a tap",
               {{Event::down(0), G::Holding{0}, {Action::begin()}},
                {Event::up(0.35), G::AwaitingSecondTap{0.35}, {Action::scheduleTimer(0.35)}}}},
        Script{"hold ends on release",
               {{Event::down(0), G::Holding{0}, {Action::begin()}},
                {Event::up(0.5), G::Idle{}, {Action::end()}}}},
        Script{"timer early then due",
               {{Event::down(-0.1), G::Holding{-0.1}, {Action::begin()}},
                {Event::up(0), G::AwaitingSecondTap{0}, {Action::scheduleTimer(0.35)}},
                {Event::timerFired(0.25), G::AwaitingSecondTap{0}, {}},
                {Event::timerFired(0.35), G::Idle{}, {Action::end()}}}},
        Script{"second press within the window, hands-free, ended by the next press",
               {{Event::down(19.6), G::Holding{19.6}, {Action::begin()}},
                {Event::up(19.8), G::AwaitingSecondTap{19.8}, {Action::scheduleTimer(0.35)}},
                {Event::down(20), G::SecondPress{20}, {}},
                {Event::timerFired(20.15), G::SecondPress{20}, {}},
                {Event::up(20.25), G::HandsFree{}, {}},
                {Event::up(21), G::HandsFree{}, {}},
                {Event::down(30), G::EndingPress{}, {Action::end()}},
                {Event::down(30.1), G::EndingPress{}, {}},
                {Event::up(31), G::Idle{}, {}}}},
        Script{"second press held too long ends on its release",
               {{Event::down(19.8), G::Holding{19.8}, {Action::begin()}},
                {Event::up(19.9), G::AwaitingSecondTap{19.9}, {Action::scheduleTimer(0.35)}},
                {Event::down(20), G::SecondPress{20}, {}},
                {Event::up(21), G::Idle{}, {Action::end()}}}},
        Script{"late second press ends and begins again",
               {{Event::down(-0.1), G::Holding{-0.1}, {Action::begin()}},
                {Event::up(0), G::AwaitingSecondTap{0}, {Action::scheduleTimer(0.35)}},
                {Event::down(0.5), G::Holding{0.5}, {Action::end(), Action::begin()}}}},
        Script{"cancel while hands-free, then nothing while idle",
               {{Event::down(0), G::Holding{0}, {Action::begin()}},
                {Event::up(0.1), G::AwaitingSecondTap{0.1}, {Action::scheduleTimer(0.35)}},
                {Event::down(0.2), G::SecondPress{0.2}, {}},
                {Event::up(0.3), G::HandsFree{}, {}},
                {Event::cancelled(), G::Idle{}, {Action::cancelSession()}},
                {Event::cancelled(), G::Idle{}, {}},
                {Event::up(1), G::Idle{}, {}},
                {Event::timerFired(1), G::Idle{}, {}}}},
        Script{"repeated down while holding changes nothing",
               {{Event::down(0), G::Holding{0}, {Action::begin()}},
                {Event::down(0.1), G::Holding{0}, {}},
                {Event::timerFired(0.4), G::Holding{0}, {}},
                {Event::cancelled(), G::Idle{}, {Action::cancelSession()}}}},
        Script{"an undefined time takes the otherwise rows",
               {{Event::down(0), G::Holding{0}, {Action::begin()}},
                {Event::up(kNaN), G::Idle{}, {Action::end()}}}},
        Script{"a second release and a timer at an undefined time keep waiting",
               {{Event::down(0), G::Holding{0}, {Action::begin()}},
                {Event::up(0.1), G::AwaitingSecondTap{0.1}, {Action::scheduleTimer(0.35)}},
                {Event::up(0.2), G::AwaitingSecondTap{0.1}, {}},
                {Event::timerFired(kNaN), G::AwaitingSecondTap{0.1}, {}}}}),
    [](const auto& info) {
      // Test names may not hold spaces or punctuation, so these become underscores; two titles
      // that differ only there would clash.
      std::string name;
      for (char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(GestureTimerDelay, OnlyWhileAwaitingASecondTap) {
  HotkeyGesture gesture;
  EXPECT_EQ(gesture.timerDelay(0), std::nullopt);
  gesture.handle(Event::down(4.9));
  EXPECT_EQ(gesture.timerDelay(5), std::nullopt);  // holding
  gesture.handle(Event::up(5));
  // 5 + 0.35 - 5.1 leaves 0.25, compared with a tolerance because the sum is not exact in binary.
  EXPECT_NEAR(*gesture.timerDelay(5.1), 0.25, 1e-9);
  // The wait ran out at 5.35; the negative rest is clamped to exactly 0, so the timer is due at
  // once.
  EXPECT_EQ(*gesture.timerDelay(6), 0.0);
  gesture.reset();
  EXPECT_EQ(gesture.phase(), G::Phase(G::Idle{}));
  EXPECT_EQ(gesture.timerDelay(5.1), std::nullopt);
}

TEST(EscapeGuard, ShortDictationsCancelAtOnceLongOnesAskFirst) {
  using V = CancelGuard::Verdict;
  CancelGuard guard;
  // The limit itself still counts as short: 30 s cancels at once, 31 s asks.
  EXPECT_EQ(guard.escapePressed(30, 100), V::cancelNow());
  EXPECT_EQ(guard.escapePressed(0, 100), V::cancelNow());
  EXPECT_EQ(guard.escapePressed(31, 100), V::askConfirm(31));
  // Asked at 100, plus the window of 2 s.
  EXPECT_EQ(guard.confirmDeadline(), 102.0);
  EXPECT_EQ(guard.escapePressed(31, 102), V::cancelNow());  // inclusive
  EXPECT_EQ(guard.confirmDeadline(), std::nullopt);

  EXPECT_EQ(guard.escapePressed(31, 100), V::askConfirm(31));
  EXPECT_EQ(guard.escapePressed(31, 102.5), V::askConfirm(31));  // too late: asks again
  // The late press moved the deadline on from 102 to 102.5 + 2.
  EXPECT_EQ(guard.confirmDeadline(), 104.5);
  // A short dictation clears a pending confirmation.
  EXPECT_EQ(guard.escapePressed(3, 103), V::cancelNow());
  EXPECT_EQ(guard.confirmDeadline(), std::nullopt);

  // The seconds are cut off, not rounded: 45.9 is reported as 45.
  EXPECT_EQ(guard.escapePressed(45.9, 0), V::askConfirm(45));
  guard.reset();
  EXPECT_EQ(guard.confirmDeadline(), std::nullopt);
  // Without the reset this press would fall before the deadline of 2 and cancel; now it has to ask
  // again.
  EXPECT_EQ(guard.escapePressed(45.9, 1), V::askConfirm(45));
}

}  // namespace
}  // namespace quendrile::desktop
