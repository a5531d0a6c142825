/*
 * Drives a Hotkey without a real keyboard: hand-built key events go in through a fake tap, and
 * permissions and the main queue are fakes too. Two paths come out of one event. The verdict,
 * swallow or pass, returns straight from the tap, while edges are posted to a manual queue and
 * reach the recording handler when the test runs that queue. Tests therefore call start() first,
 * send events with made-up times, check verdicts, run the queue and then compare the recorded
 * edges. The fixture owns the tap, queue, edge list and log, so tests that loop over cases reset
 * what the previous round left behind.
 */
#include "Quendrile/desktop/shortcut/hotkey.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/fake/fake_key_event_tap.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/services/fake/fake_services.h"

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;
using platform::AccessibilityState;
using platform::InputMonitoringState;
using platform::KeyEvent;
using platform::KeyEventType;
using platform::KeyVerdict;
using Edge = Hotkey::Edge;
using TimedEdge = Hotkey::TimedEdge;
using StartError = Hotkey::StartError;

// The number itself matters in one place: the log line checked for a refused tap names this key as
// "key 49".
constexpr std::uint16_t kSpace = 49;
constexpr std::uint16_t kEscape = 53;
constexpr std::uint64_t kCS = flag::control | flag::shift;

KeyEvent event(KeyEventType type, std::uint16_t key, std::uint64_t flags, double at) {
  KeyEvent e;
  e.type = type;
  e.keyCode = key;
  e.flags = flags;
  e.timestamp = dispatch::seconds(at);
  return e;
}

class HotkeyTest : public ::testing::Test {
 protected:
  // Builds a hotkey but doesn't start it, so a test can set up the tap, permissions or callbacks
  // first. The lambdas capture the fixture, which must outlive the hotkey; the tests keep it in a
  // local variable for that. The current value of tap is handed over here, so a test that wants a
  // new tap must replace it before calling make().
  std::unique_ptr<Hotkey> make(HotkeyCombo combo, std::optional<std::uint16_t> cancel = kEscape) {
    Hotkey::Services services{tap, permissions,
                              [this](dispatch::Task task) { main.async(std::move(task)); },
                              [this](std::string_view line) { log.emplace_back(line); }};
    return std::make_unique<Hotkey>(
        combo, cancel,
        [this](const TimedEdge& edge) {
          // Recorded before onEdge runs, so the list holds the edge even while the test's reaction
          // to it is under way.
          edges.push_back(edge);
          // Looked up at every edge, which lets a test set or change its reaction after the hotkey
          // was made.
          if (onEdge) onEdge(edge);
        },
        services);
  }

  // The returned verdict is immediate; an edge caused by the event still waits in main until the
  // queue is run.
  KeyVerdict send(KeyEventType type, std::uint16_t key, std::uint64_t flags, double at) {
    return tap->send(event(type, key, flags, at));
  }

  dispatch::ManualQueue main;
  std::shared_ptr<platform::fake::FakeKeyEventTap> tap =
      std::make_shared<platform::fake::FakeKeyEventTap>();
  std::shared_ptr<platform::fake::FakePermissions> permissions =
      std::make_shared<platform::fake::FakePermissions>();
  std::vector<TimedEdge> edges;
  // Plays the part of the owner, for example by publishing a live session on a down. The lambdas
  // set here refer to a hotkey local to the test, so loops clear it before that hotkey goes away.
  std::function<void(const TimedEdge&)> onEdge;
  std::vector<std::string> log;
  const HotkeyCombo controlShiftSpace{kSpace, kCS, false};
};

// The rows fix the order of the checks as well as their results: with both permissions missing the
// answer is notTrusted, so accessibility is looked at first. An unknown input monitoring state
// doesn't block the start, unlike denied or notDetermined.
TEST_F(HotkeyTest, StartChecksPermissionsBeforeInstalling) {
  struct Case {
    AccessibilityState accessibility;
    InputMonitoringState inputMonitoring;
    std::optional<StartError> expected;
  };
  for (const Case& c : {
           Case{AccessibilityState::notGranted, InputMonitoringState::granted,
                StartError::notTrusted},
           Case{AccessibilityState::grantedButNotWorking, InputMonitoringState::granted,
                StartError::grantedButNotWorking},
           Case{AccessibilityState::working, InputMonitoringState::denied,
                StartError::inputMonitoringDenied},
           Case{AccessibilityState::working, InputMonitoringState::notDetermined,
                StartError::inputMonitoringNotGranted},
           Case{AccessibilityState::notGranted, InputMonitoringState::denied,
                StartError::notTrusted},
           Case{AccessibilityState::working, InputMonitoringState::unknown, std::nullopt},
           Case{AccessibilityState::working, InputMonitoringState::granted, std::nullopt},
       }) {
    permissions->setAccessibility(c.accessibility);
    permissions->setInputMonitoring(c.inputMonitoring);
    auto hotkey = make(controlShiftSpace);
    EXPECT_EQ(hotkey->start(), c.expected);
    // The five refused rows come before the two accepted ones, so installed() is false there
    // because no tap was ever installed, not because an earlier hotkey removed it.
    EXPECT_EQ(tap->installed(), !c.expected.has_value());
    EXPECT_EQ(hotkey->isStarted(), !c.expected.has_value());
  }
}

TEST_F(HotkeyTest, AsksTheTapForTheCombinationAndTheCancelKey) {
  auto hotkey = make(HotkeyCombo{std::nullopt, flag::option, true}, 105);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  const auto request = tap->lastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->comboKeyCode, std::nullopt);
  EXPECT_EQ(request->comboModifiers, flag::option);
  EXPECT_TRUE(request->rightAltOnly);
  EXPECT_EQ(request->cancelKeyCode, 105);
  // Naming a cancel key in the request doesn't take it. It is left to applications until there is
  // something to cancel.
  EXPECT_FALSE(tap->cancelKeyTaken());
}

TEST_F(HotkeyTest, ARefusedTapIsTapCreationFailedAndLogsTheCombination) {
  // Affects a single install, which is why the second start() below can succeed on the same
  // hotkey.
  tap->failNextInstall("another application already holds the combination");
  auto hotkey = make(controlShiftSpace);
  EXPECT_EQ(hotkey->start(), StartError::tapCreationFailed);
  EXPECT_EQ(names::of(StartError::tapCreationFailed), "tapCreationFailed");
  ASSERT_EQ(log.size(), 1u);
  // Modifiers are logged by name and the key by number, so kCS with kSpace reads
  // "Control+Shift+key 49".
  EXPECT_NE(log[0].find("Control+Shift+key 49"), std::string::npos) << log[0];
  // The tap's own reason has to survive into the log line, since the returned error doesn't carry
  // it.
  EXPECT_NE(log[0].find("already holds"), std::string::npos) << log[0];
  EXPECT_FALSE(hotkey->isStarted());
  // A later start may succeed.
  EXPECT_EQ(hotkey->start(), std::nullopt);
}

TEST_F(HotkeyTest, EdgesArriveOnTheQueueInOrderWithTheirTimes) {
  auto hotkey = make(controlShiftSpace);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  // Press and release are both swallowed, so the application never sees half of the combination.
  EXPECT_EQ(send(KeyEventType::keyDown, kSpace, kCS, 10.5), KeyVerdict::swallow);
  EXPECT_EQ(send(KeyEventType::keyUp, kSpace, kCS, 11.25), KeyVerdict::swallow);
  EXPECT_TRUE(edges.empty());  // nothing before the queue runs
  main.runUntilIdle();
  // The times are those of the key events, 10.5 and 11.25, not the moment the queue delivered
  // them.
  EXPECT_EQ(edges, (std::vector<TimedEdge>{{Edge::down, 10.5}, {Edge::up, 11.25}}));
}

TEST_F(HotkeyTest, APressOfALoneModifierComboBreaksTheLoneTapOnce) {
  namespace flag = platform::key_flag;
  // A right Alt press carries the general option bit and the bit of the right-hand key. The left
  // Alt case below sends the option bit alone, and a right-only combination must ignore it.
  const std::uint64_t rightAlt = flag::option | flag::rightOptionDevice;
  struct Case {
    const char* name;
    HotkeyCombo combo;
    std::vector<KeyEvent> events;
    // How often the hotkey should ask the tap to break the lone tap. It is once per press, so
    // another key pressed during the hold adds nothing, and zero when the combination has a key of
    // its own.
    int broken;
  };
  const Case cases[] = {
      {"right Alt pressed and released",
       {std::nullopt, flag::option, true},
       {event(KeyEventType::flagsChanged, 61, rightAlt, 1),
        event(KeyEventType::flagsChanged, 61, 0, 2)},
       1},
      {"right Alt with another key: broken at the press only",
       {std::nullopt, flag::option, true},
       {event(KeyEventType::flagsChanged, 61, rightAlt, 1),
        event(KeyEventType::keyDown, 3, rightAlt, 1.5),
        event(KeyEventType::keyUp, 3, rightAlt, 1.6), event(KeyEventType::flagsChanged, 61, 0, 2)},
       1},
      {"left Alt is not the combination",
       {std::nullopt, flag::option, true},
       {event(KeyEventType::flagsChanged, 58, flag::option, 1),
        event(KeyEventType::flagsChanged, 58, 0, 2)},
       0},
      {"a combination with a key is taken whole",
       controlShiftSpace,
       {event(KeyEventType::keyDown, kSpace, kCS, 1), event(KeyEventType::keyUp, kSpace, kCS, 2)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tap for each case makes lonesBroken() count from zero. It must be in place before
    // make(), which passes it to the hotkey.
    tap = std::make_shared<platform::fake::FakeKeyEventTap>();
    auto hotkey = make(c.combo);
    ASSERT_EQ(hotkey->start(), std::nullopt);
    for (const KeyEvent& e : c.events) tap->send(e);
    // Checked without running the queue: the break has to happen while the event is being handled.
    EXPECT_EQ(tap->lonesBroken(), c.broken);
  }
}

TEST_F(HotkeyTest, NothingEmittedBeforeStopReachesTheHandler) {
  auto hotkey = make(controlShiftSpace);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  // Leaves a down waiting in the queue, and no release follows, so stop() has both a queued edge
  // and a held press to forget.
  send(KeyEventType::keyDown, kSpace, kCS, 1);
  hotkey->stop();
  main.runUntilIdle();
  EXPECT_TRUE(edges.empty());
  EXPECT_FALSE(tap->installed());
  // Started again, the held state begins from scratch: a fresh press gives a down.
  ASSERT_EQ(hotkey->start(), std::nullopt);
  EXPECT_EQ(send(KeyEventType::keyDown, kSpace, kCS, 2), KeyVerdict::swallow);
  main.runUntilIdle();
  EXPECT_EQ(edges, (std::vector<TimedEdge>{{Edge::down, 2}}));
}

TEST_F(HotkeyTest, ADroppedHotkeyDeliversNothingQueued) {
  auto hotkey = make(controlShiftSpace);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  send(KeyEventType::keyDown, kSpace, kCS, 1);
  // The queued task outlives the hotkey here, so running it afterwards must neither touch the
  // destroyed object nor call the handler.
  hotkey.reset();
  main.runUntilIdle();
  EXPECT_TRUE(edges.empty());
}

TEST_F(HotkeyTest, TheCancelKeyIsTakenOnlyWhileAStartIsPendingOrTheSessionIsLive) {
  auto hotkey = make(controlShiftSpace);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  // Idle: Escape reaches the application.
  EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, 0.5), KeyVerdict::pass);
  EXPECT_FALSE(tap->cancelKeyTaken());

  send(KeyEventType::keyDown, kSpace, kCS, 1);
  EXPECT_TRUE(tap->cancelKeyTaken());  // the down is on its way
  // Swallowed although the handler hasn't run and no session is live yet: the pending start alone
  // is enough. Otherwise an Escape pressed right after the shortcut would be lost to the
  // application.
  EXPECT_EQ(send(KeyEventType::keyDown, kEscape, kCS, 1.1), KeyVerdict::swallow);

  // The owner publishes the live session from the handler, before the pending start drops.
  onEdge = [&](const TimedEdge& edge) {
    // Going live inside the handler leaves no gap between the pending start and the session in
    // which the cancel key would be given back.
    if (edge.edge == Edge::down) hotkey->publishSessionLive(true);
  };
  main.runUntilIdle();
  EXPECT_EQ(edges, (std::vector<TimedEdge>{{Edge::down, 1}, {Edge::escape, 1.1}}));
  EXPECT_TRUE(tap->cancelKeyTaken());
  EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, 2), KeyVerdict::swallow);
  send(KeyEventType::keyUp, kSpace, kCS, 2.5);

  // Idle again: the key stays taken for a second press until a key is pressed after its window,
  // and a press then reaches the application.
  hotkey->publishSessionLive(false);
  // The window runs from the last cancelling press, at 2. The press at 3.5 comes 1.5 seconds
  // later, past the one second, so it passes and also makes the tap give the key back.
  EXPECT_TRUE(tap->cancelKeyTaken());
  EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, 3.5), KeyVerdict::pass);
  EXPECT_FALSE(tap->cancelKeyTaken());
  EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, 4), KeyVerdict::pass);
  main.runUntilIdle();
  EXPECT_EQ(edges, (std::vector<TimedEdge>{
                       {Edge::down, 1}, {Edge::escape, 1.1}, {Edge::escape, 2}, {Edge::up, 2.5}}));
  // Requests are made on changes only: one to take the key and one to return it, with no repeats
  // for the presses between.
  EXPECT_EQ(tap->cancelKeyRequests(), (std::vector<bool>{true, false}));
}

// The first press of a double press cancels a short dictation at once; the second, within a
// second, belongs to it all the same and reaches no application. Later presses do.
TEST_F(HotkeyTest, TheSecondPressOfADoublePressThatCancelledIsKeptFromEveryone) {
  struct Case {
    const char* name;
    double second;       // when the second press comes
    KeyVerdict verdict;  // what becomes of it
  };
  for (const Case& c : {Case{"within the window", 2.6, KeyVerdict::swallow},
                        Case{"after it", 3.2, KeyVerdict::pass}}) {
    SCOPED_TRACE(c.name);
    // The edge list belongs to the fixture and would otherwise still hold the previous round's
    // edges.
    edges.clear();
    auto hotkey = make(controlShiftSpace);
    ASSERT_EQ(hotkey->start(), std::nullopt);
    onEdge = [&](const TimedEdge& edge) {
      if (edge.edge == Edge::down) hotkey->publishSessionLive(true);
      // Ending the session on the first Escape leaves the double-press window as the only reason
      // to keep the key, since the combination was released at 1.1.
      if (edge.edge == Edge::escape) hotkey->publishSessionLive(false);
    };
    send(KeyEventType::keyDown, kSpace, kCS, 1);
    send(KeyEventType::keyUp, kSpace, kCS, 1.1);
    main.runUntilIdle();
    EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, 2), KeyVerdict::swallow);
    send(KeyEventType::keyUp, kEscape, 0, 2.1);
    main.runUntilIdle();
    EXPECT_TRUE(tap->cancelKeyTaken());
    // The first press was at 2, so 2.6 is 0.6 seconds later and swallowed, while 3.2 is 1.2
    // seconds later and passes. Either way this press ends the hold on the key.
    EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, c.second), c.verdict);
    EXPECT_FALSE(tap->cancelKeyTaken());
    // In the first case this third press comes at 2.8, still within a second of the first, yet it
    // passes: the window covers one extra press, not everything inside it.
    EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, c.second + 0.2), KeyVerdict::pass);
    main.runUntilIdle();
    // The swallowed second press leaves no edge, so the owner isn't told to cancel twice.
    EXPECT_EQ(edges, (std::vector<TimedEdge>{{Edge::down, 1}, {Edge::up, 1.1}, {Edge::escape, 2}}));
    // The lambda refers to this round's hotkey, so it is dropped before the hotkey is.
    onEdge = nullptr;
    hotkey.reset();
  }
}

// A dictation that ends while its combination is still held (a cancel press ended it): the
// cancel key stays taken, and a later press is kept from everyone (with the combination's
// modifier it is a desktop binding, Alt+Escape), until the combination is let go.
TEST_F(HotkeyTest, TheCancelKeyStaysTakenWhileTheCombinationIsHeldAfterTheDictationEnded) {
  namespace flag = platform::key_flag;
  const std::uint64_t rightAlt = flag::option | flag::rightOptionDevice;
  struct Case {
    const char* name;
    HotkeyCombo combo;
    KeyEvent press;
    // An Escape pressed during the hold carries the combination's modifiers, so the test sends
    // them with it.
    std::uint64_t held;  // the flags while held
    KeyEvent release;
  };
  const Case cases[] = {
      {"right Alt",
       {std::nullopt, flag::option, true},
       event(KeyEventType::flagsChanged, 61, rightAlt, 1),
       rightAlt,
       event(KeyEventType::flagsChanged, 61, 0, 4)},
      {"Control+Shift+Space", controlShiftSpace, event(KeyEventType::keyDown, kSpace, kCS, 1), kCS,
       event(KeyEventType::keyUp, kSpace, kCS, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edges.clear();
    auto hotkey = make(c.combo);
    ASSERT_EQ(hotkey->start(), std::nullopt);
    onEdge = [&](const TimedEdge& edge) {
      if (edge.edge == Edge::down) hotkey->publishSessionLive(true);
      if (edge.edge == Edge::escape) hotkey->publishSessionLive(false);  // cancelled at once
    };
    tap->send(c.press);
    main.runUntilIdle();
    EXPECT_EQ(send(KeyEventType::keyDown, kEscape, c.held, 2), KeyVerdict::swallow);
    main.runUntilIdle();
    EXPECT_TRUE(tap->cancelKeyTaken());
    // Past the window of a second press: the held combination alone keeps it.
    EXPECT_EQ(send(KeyEventType::keyDown, kEscape, c.held, 3.5), KeyVerdict::swallow);
    tap->send(c.release);
    main.runUntilIdle();
    // Letting go of the combination is enough here. The window of the Escape at 2 was over long
    // before the release at 4, so no further key press is needed to return the key.
    EXPECT_FALSE(tap->cancelKeyTaken());
    EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, 5), KeyVerdict::pass);
    main.runUntilIdle();
    ASSERT_GE(edges.size(), 2u);
    EXPECT_EQ(edges[1], (TimedEdge{Edge::escape, 2}));
    // Shows that the press at 3.5 was swallowed silently. Whether an up follows the release is
    // left open, as the check only rules out another escape.
    for (std::size_t i = 2; i < edges.size(); ++i) EXPECT_NE(edges[i].edge, Edge::escape);
    EXPECT_EQ(tap->cancelKeyRequests().back(), false);
    onEdge = nullptr;
    hotkey.reset();
  }
}

TEST_F(HotkeyTest, WithoutACancelKeyNothingIsTaken) {
  auto hotkey = make(controlShiftSpace, std::nullopt);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  // A live session would normally take the cancel key. With none configured the tap gets no
  // request at all, not even one to release it.
  hotkey->publishSessionLive(true);
  EXPECT_EQ(send(KeyEventType::keyDown, kEscape, 0, 1), KeyVerdict::pass);
  EXPECT_TRUE(tap->cancelKeyRequests().empty());
}

// A cancel key pressed as part of the shortcut would be taken from it: the shortcut goes
// without one, and says so.
TEST_F(HotkeyTest, ACancelKeyThatIsAKeyOfTheShortcutIsLeftOut) {
  struct Case {
    const char* text;
    std::uint16_t cancel;
    bool kept;
  };
  // Key 61 is right Alt, so it clashes with any shortcut here that contains Alt, even one that
  // accepts either side, but not with Control+Shift+Space. Escape and 105 clash when they are the
  // shortcut's main key.
  for (const Case& c :
       {Case{"RightAlt", 61, false}, Case{"Alt+Space", 61, false},
        Case{"Control+Alt+Space", 61, false}, Case{"Control+Escape", kEscape, false},
        Case{"Shift+F13", 105, false}, Case{"RightAlt", kEscape, true}, Case{"RightAlt", 105, true},
        Case{"Control+Shift+Space", 61, true}, Case{"Meta+Shift+Space", kEscape, true}}) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.cancel));
    // Cleared before make(), so the notice counts whether it is written on construction or on
    // start.
    log.clear();
    const auto combo = platformCombo(c.text);
    ASSERT_TRUE(combo);
    auto hotkey = make(*combo, c.cancel);
    ASSERT_EQ(hotkey->start(), std::nullopt);
    const std::optional<std::uint16_t> expected =
        c.kept ? std::optional<std::uint16_t>(c.cancel) : std::nullopt;
    EXPECT_EQ(tap->lastRequest()->cancelKeyCode, expected);
    // The hotkey must report the same key it asked the tap for, so an owner can tell that none is
    // in use.
    EXPECT_EQ(hotkey->cancelKeyCode(), expected);
    EXPECT_EQ(log.size(), c.kept ? 0u : 1u);
  }
}

// The tap's word on the cancel key reaches the owner on the main queue, once per change.
TEST_F(HotkeyTest, TellsTheOwnerWhenAnotherApplicationKeepsTheCancelKey) {
  auto hotkey = make(controlShiftSpace);
  std::vector<bool> heard;
  hotkey->onCancelKeyHeldElsewhere([&](bool held) { heard.push_back(held); });
  // Empty until the tap has reported, which keeps "not known yet" apart from "free".
  EXPECT_EQ(hotkey->cancelKeyHeldElsewhere(), std::nullopt);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  tap->reportCancelKey(true);
  // The state can be read at once, while the callback waits for the queue.
  EXPECT_EQ(hotkey->cancelKeyHeldElsewhere(), true);
  EXPECT_TRUE(heard.empty());  // not on the tap thread
  // Repeats the same value before the queue runs; the two reports must lead to a single call.
  tap->reportCancelKey(true);
  main.runUntilIdle();
  EXPECT_EQ(heard, std::vector<bool>{true});
  tap->reportCancelKey(false);
  main.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(hotkey->cancelKeyHeldElsewhere(), false);
}

TEST_F(HotkeyTest, ADisabledTapCancelsAndDropsQueuedEdges) {
  auto hotkey = make(HotkeyCombo::defaultCombo());
  ASSERT_EQ(hotkey->start(), std::nullopt);
  // Queues a down at 1 that must never arrive: the tap is disabled before the queue runs, and the
  // cancel at 2 takes its place.
  send(KeyEventType::flagsChanged, 63, flag::secondaryFn, 1);
  EXPECT_EQ(send(KeyEventType::tapDisabled, 0, 0, 2), KeyVerdict::pass);
  main.runUntilIdle();
  EXPECT_EQ(edges, (std::vector<TimedEdge>{{Edge::cancel, 2}}));
  // The press in progress was forgotten: Fn still held is a new down.
  send(KeyEventType::flagsChanged, 63, flag::secondaryFn, 3);
  // Disabling while nothing is pressed cancels too.
  send(KeyEventType::flagsChanged, 63, 0, 4);
  main.runUntilIdle();
  // The up at 4 was already delivered, so nothing is held or queued, and the owner still gets a
  // cancel.
  send(KeyEventType::tapDisabled, 0, 0, 5);
  main.runUntilIdle();
  EXPECT_EQ(edges, (std::vector<TimedEdge>{
                       {Edge::cancel, 2}, {Edge::down, 3}, {Edge::up, 4}, {Edge::cancel, 5}}));
}

TEST_F(HotkeyTest, OurOwnKeysPassWithoutEdges) {
  auto hotkey = make(controlShiftSpace);
  ASSERT_EQ(hotkey->start(), std::nullopt);
  KeyEvent paste = event(KeyEventType::keyDown, kSpace, kCS, 1);
  // Key and modifiers match the combination exactly, so this flag is the sole reason the event
  // passes.
  paste.synthetic = true;
  EXPECT_EQ(tap->send(paste), KeyVerdict::pass);
  main.runUntilIdle();
  EXPECT_TRUE(edges.empty());
}

TEST_F(HotkeyTest, EdgesOnlyDropsTheTimestamp) {
  std::vector<Edge> seen;
  // Adapts a handler that wants just the edge to the timed form that Hotkey calls.
  auto handler = Hotkey::edgesOnly([&](Edge edge) { seen.push_back(edge); });
  handler(TimedEdge{Edge::cancel, 4});
  EXPECT_EQ(seen, std::vector<Edge>{Edge::cancel});
}

TEST(PlatformCombo, FnNeverReachesThisPlatform) {
  EXPECT_EQ(platformCombo("fn"), std::nullopt);
  // The whole text is refused; it isn't reduced to a Shift-only shortcut.
  EXPECT_EQ(platformCombo("fn+shift"), std::nullopt);
  EXPECT_EQ(platformCombo(""), std::nullopt);
  EXPECT_EQ(platformCombo("Control+Shift+Space"), (HotkeyCombo{kSpace, kCS, false}));
  // A lone modifier has no key code, and the last field limits it to the right-hand key.
  EXPECT_EQ(platformCombo("RightAlt"), (HotkeyCombo{std::nullopt, flag::option, true}));
}

}  // namespace
}  // namespace quendrile::desktop
