// The global shortcut on a real X server: keys pressed by another client through XTEST, a
// target window in a process of its own that reports which keys reached it.
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Quendrile/desktop/shortcut/hotkey.h"
#include "Quendrile/desktop/shortcut/tests/menu_window.h"
#include "platform/desktop/linux/x11_key_synth.h"
#include "platform/desktop/linux/x11_key_tap.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/services/fake/fake_services.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::desktop {
namespace {

namespace flag = platform::key_flag;
using Edge = Hotkey::Edge;
using platform::testing::readFile;
using platform::testing::waitUntil;

class X11Hotkey : public platform::testing::XvfbTest<X11Hotkey> {
 public:
  static constexpr const char* displayName = "hotkey";

 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    keyboard = std::make_unique<platform::testing::XTestKeyboard>(xvfb->name());
    ASSERT_TRUE(keyboard->connected());
    targetLog = xvfb->folder() /
                (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 ".target.log");
    target = std::make_unique<platform::testing::ChildProcess>(
        std::vector<std::string>{QUENDRILE_X_KEY_TARGET}, xvfb->clientEnvironment(),
        targetLog.string());
    ASSERT_TRUE(waitUntil([&] { return readFile(targetLog).find("ready ") != std::string::npos; }))
        << readFile(targetLog);
  }

  void TearDown() override {
    hotkey.reset();
    tap.reset();
    target.reset();
    keyboard.reset();
  }

  std::optional<Hotkey::StartError> start(HotkeyCombo combo,
                                          std::optional<std::uint16_t> cancel = 53) {
    platform::X11KeyTap::Options options;
    options.display = xvfb->name();
    options.syntheticKeys = synthetic;
    options.log = [this](std::string_view line) { log.emplace_back(line); };
    tap = std::make_shared<platform::X11KeyTap>(options);
    Hotkey::Services services{tap, permissions,
                              [this](dispatch::Task task) { main.async(std::move(task)); },
                              options.log};
    hotkey = std::make_unique<Hotkey>(
        combo, cancel, [this](const Hotkey::TimedEdge& edge) { edges.push_back(edge); }, services);
    return hotkey->start();
  }

  // Pumps the main queue until `count` edges arrived (or ten seconds passed).
  bool edgesReach(std::size_t count) {
    return main.runUntil([&] { return edges.size() >= count; });
  }
  std::vector<Edge> edgeKinds() const {
    std::vector<Edge> kinds;
    for (const auto& e : edges) kinds.push_back(e.edge);
    return kinds;
  }
  bool targetSaw(const std::string& line) {
    return readFile(targetLog).find(line + "\n") != std::string::npos;
  }
  // Types a marker key: once the window saw it, it saw whatever reached it before.
  bool targetCaughtUp() {
    auto count = [&] {
      const std::string text = readFile(targetLog);
      std::size_t n = 0;
      for (auto at = text.find("up z\n"); at != std::string::npos;
           at = text.find("up z\n", at + 1)) {
        ++n;
      }
      return n;
    };
    const std::size_t before = count();
    keyboard->tap({XK_z});
    return waitUntil([&] { return count() > before; });
  }
  // Waits until the tap has handled everything requested of it so far.
  void tapSettles() {
    tap->performAndWait([] {});
  }

  dispatch::ManualQueue main;
  std::shared_ptr<platform::fake::FakePermissions> permissions =
      std::make_shared<platform::fake::FakePermissions>();
  std::shared_ptr<platform::SyntheticKeyRecord> synthetic =
      std::make_shared<platform::SyntheticKeyRecord>();
  std::unique_ptr<platform::testing::XTestKeyboard> keyboard;
  std::filesystem::path targetLog;
  std::unique_ptr<platform::testing::ChildProcess> target;
  std::shared_ptr<platform::X11KeyTap> tap;
  std::unique_ptr<Hotkey> hotkey;
  std::vector<Hotkey::TimedEdge> edges;
  std::vector<std::string> log;
};

TEST_F(X11Hotkey, ACombinationIsTakenFromTheFocusedWindowOtherKeysReachIt) {
  ASSERT_EQ(start(HotkeyCombo{49, flag::control | flag::shift, false}), std::nullopt);
  keyboard->press(XK_Control_L);
  keyboard->press(XK_Shift_L);
  keyboard->press(XK_space);
  ASSERT_TRUE(edgesReach(1)) << readFile(targetLog);
  keyboard->release(XK_space);
  ASSERT_TRUE(edgesReach(2));
  keyboard->release(XK_Shift_L);
  keyboard->release(XK_Control_L);
  EXPECT_EQ(edgeKinds(), (std::vector<Edge>{Edge::down, Edge::up}));
  EXPECT_LE(edges[0].timestamp, edges[1].timestamp);
  // Space alone and Control+Space are not the combination.
  keyboard->tap({XK_space});
  keyboard->tap({XK_Control_L, XK_space});
  ASSERT_TRUE(targetCaughtUp()) << readFile(targetLog);
  const std::string seen = readFile(targetLog);
  EXPECT_EQ(seen.find("down Shift_L\ndown space"), std::string::npos) << seen;
  EXPECT_NE(seen.find("down Control_L\ndown Shift_L\nup Shift_L\nup Control_L\n"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("up Control_L\ndown space\nup space\ndown Control_L\ndown space\n"),
            std::string::npos)
      << seen;
  EXPECT_EQ(edges.size(), 2u);
}

TEST_F(X11Hotkey, AGrabbedPressTheRulesPassOnIsReplayedToTheWindow) {
  // Right Alt and left Alt set the same X modifier, so left Alt+Space reaches the grab too;
  // the rules pass it on (not the right key) and the window still receives it.
  ASSERT_EQ(start(HotkeyCombo{49, flag::option, true}), std::nullopt);
  keyboard->tap({XK_Alt_L, XK_space});
  ASSERT_TRUE(targetCaughtUp()) << readFile(targetLog);
  EXPECT_TRUE(targetSaw("down Alt_L\ndown space")) << readFile(targetLog);
  main.runUntilIdle();
  EXPECT_TRUE(edges.empty());
  keyboard->tap({XK_Alt_R, XK_space});
  ASSERT_TRUE(edgesReach(2));
  EXPECT_EQ(edgeKinds(), (std::vector<Edge>{Edge::down, Edge::up}));
  ASSERT_TRUE(targetCaughtUp());
  EXPECT_FALSE(targetSaw("down Alt_R\ndown space")) << readFile(targetLog);
}

TEST_F(X11Hotkey, ModifierOnlyRightAltWhicheverKeysymItProduces) {
  const KeyCode rightAlt = keyboard->keycode(XK_Alt_R);
  ASSERT_NE(rightAlt, 0);
  for (KeySym sym : {XK_Alt_R, XK_ISO_Level3_Shift}) {
    SCOPED_TRACE(XKeysymToString(sym));
    keyboard->remap(rightAlt, sym);
    edges.clear();
    ASSERT_EQ(start(HotkeyCombo{std::nullopt, flag::option, true}), std::nullopt);
    keyboard->tap({XK_Alt_L});  // the left key never counts
    keyboard->pressCode(rightAlt);
    ASSERT_TRUE(edgesReach(1));
    keyboard->releaseCode(rightAlt);
    ASSERT_TRUE(edgesReach(2));
    // A key pressed while held cancels the press.
    keyboard->pressCode(rightAlt);
    keyboard->tap({XK_b});
    keyboard->releaseCode(rightAlt);
    ASSERT_TRUE(edgesReach(4));
    main.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(edgeKinds(), (std::vector<Edge>{Edge::down, Edge::up, Edge::down, Edge::cancel}));
    hotkey.reset();
  }
  keyboard->remap(rightAlt, XK_Alt_R);
}

// Windows of two toolkits with a menu bar over a focused line, each in a process of its own;
// each logs "focus: <widget>" when the focus moves, "menu bar: ..." when its bar takes the
// keyboard and "menu: File" when the File menu opens (the Tk one is menu_window.h's).
struct MenuWindow {
  const char* name;
  std::vector<std::string> argv;
  std::string fieldFocused;  // the line it logs once the field has the focus
};

TEST_F(X11Hotkey, ADictationOnALoneModifierLeavesMenuBarsAndFocusAloneAltWithAKeyStaysAlt) {
  const auto script = xvfb->folder() / "menu.tcl";
  {
    std::ofstream out(script);
    out << testing::kTkMenuScript;
  }
  const KeyCode rightAlt = keyboard->keycode(XK_Alt_R);
  ASSERT_NE(rightAlt, 0);
  for (const MenuWindow& w :
       {MenuWindow{"Qt", {QUENDRILE_TEXT_TARGET, "menu"}, "focus: line\n"},
        MenuWindow{"Tk", {"/usr/bin/wish", script.string()}, "focus: .line\n"}}) {
    SCOPED_TRACE(w.name);
    if (!std::filesystem::exists(w.argv[0])) {
      ADD_FAILURE() << w.argv[0] << " is missing (scripts/setup installs it)";
      continue;
    }
    const auto windowLog = xvfb->folder() / (std::string(w.name) + "-menu.log");
    std::vector<std::string> env = xvfb->clientEnvironment();
    env.push_back("QT_QPA_PLATFORM=xcb");
    platform::testing::ChildProcess window(w.argv, env, windowLog.string());
    ASSERT_TRUE(waitUntil([&] { return testing::readyLine(windowLog).has_value(); }))
        << readFile(windowLog);
    const Window id = std::strtoul(testing::readyLine(windowLog)->c_str(), nullptr, 0);
    ASSERT_TRUE(
        waitUntil([&] { return platform::testing::giveInputFocus(keyboard->display(), id); }));
    ASSERT_TRUE(waitUntil([&] {
      return readFile(windowLog).find(w.fieldFocused) != std::string::npos;
    })) << readFile(windowLog);
    edges.clear();
    ASSERT_EQ(start(HotkeyCombo{std::nullopt, flag::option, true}), std::nullopt);
    const std::size_t before = readFile(windowLog).size();

    // A dictation: the right Alt key pressed and released alone (once the tap has handled the
    // press, as it has long before a person lets go).
    keyboard->pressCode(rightAlt);
    keyboard->sync();
    ASSERT_TRUE(edgesReach(1));
    tapSettles();
    keyboard->releaseCode(rightAlt);
    keyboard->sync();
    ASSERT_TRUE(edgesReach(2));
    main.runUntil([] { return false; }, std::chrono::milliseconds(800));
    const std::string afterDictation = readFile(windowLog).substr(before);
    EXPECT_EQ(afterDictation.find("menu"), std::string::npos) << afterDictation;
    EXPECT_EQ(afterDictation.find("focus: "), std::string::npos) << afterDictation;

    // The same key with F is Alt+F: the File menu opens, and the press is no dictation.
    keyboard->pressCode(rightAlt);
    keyboard->tap({XK_f});
    keyboard->releaseCode(rightAlt);
    keyboard->sync();
    EXPECT_TRUE(waitUntil([&] {
      return readFile(windowLog).find("menu: File") != std::string::npos;
    })) << readFile(windowLog);
    ASSERT_TRUE(edgesReach(4));
    EXPECT_EQ(edgeKinds(), (std::vector<Edge>{Edge::down, Edge::up, Edge::down, Edge::cancel}));
    keyboard->tap({XK_Escape});
    keyboard->tap({XK_Escape});
    hotkey.reset();
  }
}

// The window sees one key without a symbol ("?") go down and up between the modifiers' press
// and release, and never a Control key the user did not press.
TEST_F(X11Hotkey, TheBreakOfALoneModifierIsAKeyWithoutASymbolNeverControl) {
  struct Case {
    const char* name;
    HotkeyCombo combo;
    std::vector<KeySym> held;  // pressed in order, released in reverse
    std::string seen;          // what the window sees, in order
  };
  const Case cases[] = {
      {"right Alt",
       {std::nullopt, flag::option, true},
       {XK_Alt_R},
       "down Alt_R\ndown ?\nup ?\nup Alt_R\n"},
      {"Control and Shift",
       {std::nullopt, flag::control | flag::shift, false},
       {XK_Control_L, XK_Shift_L},
       "down Control_L\ndown Shift_L\ndown ?\nup ?\nup Shift_L\nup Control_L\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edges.clear();
    const std::size_t before = readFile(targetLog).size();
    ASSERT_EQ(start(c.combo), std::nullopt);
    for (KeySym key : c.held) keyboard->press(key);
    keyboard->sync();
    ASSERT_TRUE(edgesReach(1));
    tapSettles();
    for (auto key = c.held.rbegin(); key != c.held.rend(); ++key) keyboard->release(*key);
    keyboard->sync();
    ASSERT_TRUE(edgesReach(2));
    ASSERT_TRUE(targetCaughtUp()) << readFile(targetLog);
    const std::string seen = readFile(targetLog).substr(before);
    EXPECT_EQ(seen.rfind(c.seen, 0), 0u) << seen;
    EXPECT_EQ(seen.find("Control_R"), std::string::npos) << seen;
    if (c.held.front() == XK_Alt_R) {
      EXPECT_EQ(seen.find("Control"), std::string::npos) << seen;
    }
    // The break never reached the rules: the press ended on its own release.
    EXPECT_EQ(edgeKinds(), (std::vector<Edge>{Edge::down, Edge::up}));
    hotkey.reset();
  }
}

TEST_F(X11Hotkey, OurOwnKeysAreMarkedAndPassWithoutEdges) {
  ASSERT_EQ(start(HotkeyCombo{std::nullopt, flag::option, true}), std::nullopt);
  const KeyCode rightAlt = keyboard->keycode(XK_Alt_R);
  keyboard->pressCode(rightAlt);
  ASSERT_TRUE(edgesReach(1));
  const KeyCode v = keyboard->keycode(XK_v);
  synthetic->posting(v, true);
  synthetic->posting(v, false);
  keyboard->tap({XK_v});  // posted by "us": no cancel
  keyboard->releaseCode(rightAlt);
  ASSERT_TRUE(edgesReach(2));
  EXPECT_EQ(edgeKinds(), (std::vector<Edge>{Edge::down, Edge::up}));
  EXPECT_EQ(synthetic->pending(), 0u);
  ASSERT_TRUE(targetCaughtUp());
  EXPECT_TRUE(targetSaw("down v"));
}

TEST_F(X11Hotkey, KeysOurSynthesiserPostsPassTheShortcutUntouched) {
  // The paste chord and BackSpaces, posted while a modifier-only shortcut is held, would
  // cancel the press if they were ordinary keys; a Control+V shortcut never sees our paste.
  ASSERT_EQ(start(HotkeyCombo{std::nullopt, flag::option, true}), std::nullopt);
  platform::X11KeySynth synth({xvfb->name(), synthetic});
  const KeyCode rightAlt = keyboard->keycode(XK_Alt_R);
  keyboard->pressCode(rightAlt);
  ASSERT_TRUE(edgesReach(1));
  ASSERT_TRUE(synth.postPaste());
  ASSERT_TRUE(synth.postDeletes(2));
  ASSERT_TRUE(waitUntil([&] { return synthetic->pending() == 0; })) << synthetic->pending();
  keyboard->releaseCode(rightAlt);
  ASSERT_TRUE(edgesReach(2));
  EXPECT_EQ(edgeKinds(), (std::vector<Edge>{Edge::down, Edge::up}));
  hotkey.reset();

  edges.clear();
  ASSERT_EQ(start(HotkeyCombo{9, flag::control, false}), std::nullopt);  // Control+V
  ASSERT_TRUE(synth.postPaste());
  ASSERT_TRUE(targetCaughtUp());
  EXPECT_TRUE(targetSaw("down Control_L\ndown v")) << readFile(targetLog);
  main.runUntilIdle();
  EXPECT_TRUE(edges.empty());
}

TEST_F(X11Hotkey, TheCancelKeyIsTakenOnlyWhileADictationIsLive) {
  ASSERT_EQ(start(HotkeyCombo{49, flag::control | flag::shift, false}), std::nullopt);
  keyboard->tap({XK_Escape});
  ASSERT_TRUE(targetCaughtUp());
  EXPECT_TRUE(targetSaw("down Escape"));

  hotkey->publishSessionLive(true);
  tapSettles();
  keyboard->tap({XK_Escape});
  ASSERT_TRUE(edgesReach(1));
  EXPECT_EQ(edgeKinds(), std::vector<Edge>{Edge::escape});

  const auto escapesSeen = [&] {
    const std::string seen = readFile(targetLog);
    std::size_t count = 0;
    for (auto at = seen.find("down Escape"); at != std::string::npos;
         at = seen.find("down Escape", at + 1)) {
      ++count;
    }
    return count;
  };
  hotkey->publishSessionLive(false);
  tapSettles();
  // A press right after the one that ended the dictation is the second of a double press: kept
  // from the window too.
  keyboard->tap({XK_Escape});
  ASSERT_TRUE(targetCaughtUp());
  EXPECT_EQ(escapesSeen(), 1u) << readFile(targetLog);
  // Past that window the next press reaches the window (replayed to it as the key goes back),
  // and so does the one after.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  keyboard->tap({XK_Escape});
  keyboard->tap({XK_Escape});
  ASSERT_TRUE(targetCaughtUp());
  EXPECT_EQ(escapesSeen(), 3u) << readFile(targetLog);
  main.runUntilIdle();
  EXPECT_EQ(edges.size(), 1u);
}

// Another client holding the cancel key both ways (through XInput 2 and a core grab) keeps it:
// the shortcut hears so once started, before any dictation, when the state it holds matters.
TEST_F(X11Hotkey, ACancelKeyAnotherClientKeepsIsReported) {
  struct Case {
    const char* name;
    unsigned state;  // AnyModifier for every state
    bool matters;    // with the right Alt shortcut
  };
  const KeyCode escape = keyboard->keycode(XK_Escape);
  Display* other = keyboard->display();
  const Window root = DefaultRootWindow(other);
  for (const Case& c : {Case{"every state", AnyModifier, true}, Case{"with Alt", Mod1Mask, true},
                        Case{"with Control and Shift", ControlMask | ShiftMask, false}}) {
    SCOPED_TRACE(c.name);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XIGrabModifiers modifiers{static_cast<int>(c.state == AnyModifier ? XIAnyModifier : c.state),
                              0};
    ASSERT_EQ(XIGrabKeycode(other, XIAllMasterDevices, escape, root, XIGrabModeAsync,
                            XIGrabModeAsync, False, &mask, 1, &modifiers),
              0);
    XGrabKey(other, escape, c.state, root, False, GrabModeAsync, GrabModeAsync);
    keyboard->sync();
    log.clear();
    edges.clear();
    ASSERT_EQ(start(HotkeyCombo{std::nullopt, flag::option, true}), std::nullopt);
    EXPECT_EQ(hotkey->cancelKeyHeldElsewhere(), c.matters);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("could not be taken"), std::string::npos) << log[0];

    // Given back: the next dictation takes it, and the shortcut hears that it is free again.
    XIUngrabKeycode(other, XIAllMasterDevices, escape, root, 1, &modifiers);
    XUngrabKey(other, escape, c.state, root);
    keyboard->sync();
    hotkey->publishSessionLive(true);
    tapSettles();
    EXPECT_EQ(hotkey->cancelKeyHeldElsewhere(), false);
    keyboard->tap({XK_Escape});
    ASSERT_TRUE(edgesReach(1));
    EXPECT_EQ(edgeKinds(), std::vector<Edge>{Edge::escape});
    hotkey.reset();
  }
}

// A desktop that binds Alt+Escape through XInput 2 (as some window managers do) refuses the
// tap's XInput 2 grab of those states: they are taken with core grabs, and the press is ours.
TEST_F(X11Hotkey, StatesAnotherClientHoldsThroughXInput2AreTakenWithCoreGrabs) {
  const KeyCode escape = keyboard->keycode(XK_Escape);
  Display* other = keyboard->display();
  const Window root = DefaultRootWindow(other);
  int opcode = 0, event = 0, error = 0;
  ASSERT_TRUE(XQueryExtension(other, "XInputExtension", &opcode, &event, &error));
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_KeyPress);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XIGrabModifiers altStates[] = {{Mod1Mask, 0}, {Mod1Mask | Mod2Mask, 0}};
  ASSERT_EQ(XIGrabKeycode(other, XIAllMasterDevices, escape, root, XIGrabModeAsync, XIGrabModeAsync,
                          False, &mask, 2, altStates),
            0);
  keyboard->sync();
  ASSERT_EQ(start(HotkeyCombo{std::nullopt, flag::option, true}), std::nullopt);
  EXPECT_EQ(hotkey->cancelKeyHeldElsewhere(), false);
  EXPECT_TRUE(log.empty()) << log.front();
  hotkey->publishSessionLive(true);
  tapSettles();
  keyboard->tap({XK_Alt_L, XK_Escape});
  ASSERT_TRUE(edgesReach(1));
  EXPECT_EQ(edgeKinds(), std::vector<Edge>{Edge::escape});
  ASSERT_TRUE(targetCaughtUp());
  EXPECT_FALSE(targetSaw("down Escape")) << readFile(targetLog);
  bool otherGotIt = false;
  while (XPending(other) > 0) {
    XEvent got;
    XNextEvent(other, &got);
    otherGotIt = otherGotIt || (got.type == GenericEvent && got.xcookie.extension == opcode);
  }
  EXPECT_FALSE(otherGotIt);
  XIUngrabKeycode(other, XIAllMasterDevices, escape, root, 2, altStates);
  keyboard->sync();
}

TEST_F(X11Hotkey, ACombinationHeldByAnotherClientCannotBeTaken) {
  const KeyCode space = keyboard->keycode(XK_space);
  XGrabKey(keyboard->display(), space, ControlMask | ShiftMask,
           DefaultRootWindow(keyboard->display()), False, GrabModeAsync, GrabModeAsync);
  keyboard->sync();
  EXPECT_EQ(start(HotkeyCombo{49, flag::control | flag::shift, false}),
            Hotkey::StartError::tapCreationFailed);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Control+Shift+key 49"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("another application"), std::string::npos) << log[0];
  XUngrabKey(keyboard->display(), space, ControlMask | ShiftMask,
             DefaultRootWindow(keyboard->display()));
  keyboard->sync();
  EXPECT_EQ(hotkey->start(), std::nullopt);
}

TEST_F(X11Hotkey, FnCannotBeRegisteredHere) {
  EXPECT_EQ(start(HotkeyCombo::defaultCombo()), Hotkey::StartError::tapCreationFailed);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Fn"), std::string::npos) << log[0];
}

// Each shortcut a user can pick here, pressed and released several times in a row on an X
// server that has seen no key yet: every press gives its own down and up.
TEST(X11HotkeyCycles, EveryDefaultAndPresetCombinationGivesAnEdgePairOnEveryPress) {
  struct Case {
    const char* text;
    std::vector<KeySym> keys;  // pressed in order, released in reverse
  };
  const Case cases[] = {
      {"RightAlt", {XK_Alt_R}},
      {"Control+Shift+Space", {XK_Control_L, XK_Shift_L, XK_space}},
      {"Control+Alt+Space", {XK_Control_L, XK_Alt_L, XK_space}},
      {"Meta+Shift+Space", {XK_Super_L, XK_Shift_L, XK_space}},
  };
  constexpr int kCycles = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::testing::XvfbDisplay server(
        platform::testing::testFolder(std::string("hotkey-cycles-") + c.text));
    QUENDRILE_REQUIRE_FIXTURE(server.ready(), server.why());
    const auto combo = platformCombo(c.text);
    ASSERT_TRUE(combo);
    dispatch::ManualQueue main;
    std::vector<Edge> edges;
    std::vector<std::string> log;
    platform::X11KeyTap::Options options;
    options.display = server.name();
    options.log = [&](std::string_view line) { log.emplace_back(line); };
    auto tap = std::make_shared<platform::X11KeyTap>(options);
    Hotkey hotkey(
        *combo, 53, [&](const Hotkey::TimedEdge& edge) { edges.push_back(edge.edge); },
        Hotkey::Services{tap, std::make_shared<platform::fake::FakePermissions>(),
                         [&](dispatch::Task task) { main.async(std::move(task)); }, options.log});
    ASSERT_EQ(hotkey.start(), std::nullopt);
    platform::testing::XTestKeyboard keyboard(server.name());
    ASSERT_TRUE(keyboard.connected());
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      SCOPED_TRACE("press " + std::to_string(cycle));
      for (KeySym key : c.keys) keyboard.press(key);
      EXPECT_TRUE(main.runUntil([&] { return edges.size() >= std::size_t(2 * cycle - 1); }));
      for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key) keyboard.release(*key);
      EXPECT_TRUE(main.runUntil([&] { return edges.size() >= std::size_t(2 * cycle); }));
      if (HasFailure()) break;
    }
    std::vector<Edge> expected;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      expected.push_back(Edge::down);
      expected.push_back(Edge::up);
    }
    EXPECT_EQ(edges, expected);
    for (const auto& line : log) ADD_FAILURE() << line;
    hotkey.stop();
  }
}

// An X server of this test's own, ended and started again on the same display.
TEST(X11HotkeyServer, ALostServerIsReportedAndTheShortcutWorksAgainWhenItIsBack) {
  platform::testing::XvfbDisplay server(platform::testing::testFolder("hotkey-restart"));
  QUENDRILE_REQUIRE_FIXTURE(server.ready(), server.why());
  dispatch::ManualQueue main;
  std::mutex mutex;
  std::vector<std::string> lost;
  int restored = 0;
  std::vector<std::string> log;
  platform::X11KeyTap::Options options;
  options.display = server.name();
  options.log = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    log.emplace_back(line);
  };
  options.lost = [&](const std::string& reason) {
    std::lock_guard lock(mutex);
    lost.push_back(reason);
  };
  options.restored = [&] {
    std::lock_guard lock(mutex);
    ++restored;
  };
  options.firstRetry = std::chrono::milliseconds(50);
  options.mostRetry = std::chrono::milliseconds(400);
  auto tap = std::make_shared<platform::X11KeyTap>(options);
  std::vector<Edge> edges;
  Hotkey hotkey(
      HotkeyCombo{std::nullopt, flag::option, true}, std::nullopt,
      [&](const Hotkey::TimedEdge& edge) { edges.push_back(edge.edge); },
      Hotkey::Services{tap, std::make_shared<platform::fake::FakePermissions>(),
                       [&](dispatch::Task task) { main.async(std::move(task)); }, options.log});
  ASSERT_EQ(hotkey.start(), std::nullopt);
  const auto pressCombo = [&](platform::testing::XTestKeyboard& keyboard) {
    keyboard.tap({XK_Alt_R});
  };
  const auto locked = [&](auto read) {
    std::lock_guard lock(mutex);
    return read();
  };

  auto keyboard = std::make_unique<platform::testing::XTestKeyboard>(server.name());
  ASSERT_TRUE(keyboard->connected());
  pressCombo(*keyboard);
  ASSERT_TRUE(main.runUntil([&] { return edges.size() >= 2; }));
  EXPECT_EQ(edges, (std::vector<Edge>{Edge::down, Edge::up}));
  // A dictation held while the server goes away ends.
  keyboard->press(XK_Alt_R);
  ASSERT_TRUE(main.runUntil([&] { return edges.size() >= 3; }));
  keyboard.reset();  // a client of the server that ends goes first
  server.stop();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return locked([&] { return !lost.empty(); }); }));
  EXPECT_NE(locked([&] { return lost.front(); }).find(server.name() + " broke"), std::string::npos);
  ASSERT_TRUE(main.runUntil([&] { return edges.size() >= 4; }));
  EXPECT_EQ(edges.back(), Edge::cancel);

  ASSERT_TRUE(server.restart()) << server.why();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return locked([&] { return restored == 1; }); }));
  keyboard = std::make_unique<platform::testing::XTestKeyboard>(server.name());
  ASSERT_TRUE(keyboard->connected());
  pressCombo(*keyboard);
  ASSERT_TRUE(main.runUntil([&] { return edges.size() >= 6; }));
  EXPECT_EQ(std::vector<Edge>(edges.begin() + 4, edges.end()),
            (std::vector<Edge>{Edge::down, Edge::up}));
  EXPECT_EQ(locked([&] { return lost.size(); }), 1u);
  const auto lines = locked([&] { return log; });
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[quendrile] the shortcut works again"),
            lines.end());
  hotkey.stop();
}

}  // namespace
}  // namespace quendrile::desktop
