// The two shortcuts driven through the real shortcut over a scripted key stream, on the fake
// clock of the main queue.
#include "Quendrile/app/shortcut_driving.h"

#include "Quendrile/app/tests/bridge_fixture.h"
#include "platform/desktop/fake/fake_key_event_tap.h"

namespace quendrile::app {
namespace {

using channel::Value;
using platform::KeyEvent;
using platform::KeyEventType;
namespace flag = platform::key_flag;

constexpr std::uint16_t kSpace = 49;
constexpr std::uint16_t kQ = 12;
constexpr std::uint16_t kEscape = 53;
constexpr std::uint64_t kCS = flag::control | flag::shift;

class ShortcutDriving : public testing::BridgeFixture {
 protected:
  ShortcutDriving() {
    // Called for every registration, and each call adds a new tap, so taps.back() is the shortcut
    // registered last and older entries may belong to replaced ones.
    driver = std::make_shared<ShortcutDriver>([this] {
      taps.push_back(std::make_shared<platform::fake::FakeKeyEventTap>());
      return desktop::Hotkey::Services{taps.back(), permissions, {}, [this](std::string_view line) {
                                         tapLog.emplace_back(line);
                                       }};
    });
  }

  void SetUp() override {
    BridgeFixture::SetUp();
    setDesktopHook(&DesktopHooks::onStateChange,
                   [this](const std::string& state, const std::optional<std::string>&) {
                     states.push_back(state);
                   });
    setDesktopHook(&DesktopHooks::voiceBarConfirmCancel,
                   [this](std::int64_t seconds) { confirms.push_back(seconds); });
    setDesktopHook(&DesktopHooks::voiceBarCancelled, [this] { ++cancelledShown; });
  }

  // Activates with both shortcuts; the dictation tap is the first made, quick note the second.
  void activateWith(const std::string& trigger, const std::string& quicknote = "") {
    createModelFile();
    bridge->updateSettings([&](BridgeSettings& s) { s.quicknoteSpec = quicknote; });
    auto request = full();
    request.hotkey = "Control+Shift+Space";
    request.trigger = trigger;
    ASSERT_TRUE(activate(request)->value());
    ASSERT_TRUE(driver->dictationRegistered());
    dictationTap = taps.back();
    // The quick-note shortcut is registered after the dictation one, so with both present the
    // dictation tap is the last but one.
    if (!quicknote.empty()) dictationTap = taps[taps.size() - 2];
  }

  double now() const { return main.clock().uptimeSeconds(); }

  void key(const std::shared_ptr<platform::fake::FakeKeyEventTap>& tap, KeyEventType type,
           std::uint16_t code, std::uint64_t flags) {
    KeyEvent event;
    event.type = type;
    event.keyCode = code;
    event.flags = flags;
    // Events carry the time of the same fake clock that wait advances, so the shortcut measures
    // holds and gaps exactly as the test spells them out.
    event.timestamp = dispatch::seconds(now());
    tap->send(event);
    pump();
  }
  // A press; a dictation it starts hears a second of speech.
  void press() {
    // Remembers the state before the key goes down, so that audio is delivered only for a press
    // that starts a dictation and not for one that ends it.
    const bool wasListening = listening();
    key(dictationTap, KeyEventType::keyDown, kSpace, kCS);
    if (!wasListening && listening()) {
      captures.back()->deliver(std::vector<float>(16000, 0.1f));
      pump();
    }
  }
  void release() { key(dictationTap, KeyEventType::keyUp, kSpace, kCS); }
  void escape() { key(dictationTap, KeyEventType::keyDown, kEscape, 0); }
  void spoil() { key(dictationTap, KeyEventType::tapDisabled, 0, 0); }
  void wait(double seconds) {
    main.advanceBy(dispatch::seconds(seconds));
    pump();
  }
  bool listening() const { return bridge->liveState() == dictation::SessionState::Kind::listening; }
  // The session left listening without being cancelled by the user.
  bool ended() const {
    // Searches the whole history, which is never cleared: once one dictation has reached
    // processing, this stays true for later ones in the same test.
    return std::find(states.begin(), states.end(), "processing") != states.end();
  }

  std::vector<std::shared_ptr<platform::fake::FakeKeyEventTap>> taps;
  std::shared_ptr<platform::fake::FakeKeyEventTap> dictationTap;
  std::vector<std::string> tapLog;
  std::vector<std::string> states;
  std::vector<std::int64_t> confirms;
  int cancelledShown = 0;
};

TEST_F(ShortcutDriving, ATapEndsTheDictationWhenTheSecondTapWindowCloses) {
  activateWith("push_to_talk");
  press();
  EXPECT_TRUE(listening());
  wait(0.1);
  release();
  // The window runs from the release: at 0.349 s a second tap could still come, and the next
  // millisecond completes 0.35 s and ends the dictation.
  wait(0.349);
  EXPECT_TRUE(listening());
  wait(0.001);
  EXPECT_TRUE(ended());
}

TEST_F(ShortcutDriving, HoldingDictatesUntilRelease) {
  activateWith("push_to_talk");
  press();
  wait(2);
  EXPECT_TRUE(listening());
  // After a hold of two seconds the release ends the dictation immediately, with no wait for a
  // second tap.
  release();
  EXPECT_TRUE(ended());
}

TEST_F(ShortcutDriving, ADoubleTapIsHandsFreeUntilTheNextPress) {
  activateWith("push_to_talk");
  press();
  wait(0.1);
  release();
  // 0.2 s is inside the 0.35 s window, so the next press counts as the second tap. The first tap's
  // timer has to be dropped here, or it would end the dictation soon afterwards.
  wait(0.2);
  press();
  wait(0.1);
  release();
  wait(30);
  EXPECT_TRUE(listening()) << "the tap's timer must not end a hands-free dictation";
  EXPECT_FALSE(ended());
  press();
  EXPECT_TRUE(ended());
  release();
}

TEST_F(ShortcutDriving, AResetWhilePendingMakesTheTimerDoNothing) {
  activateWith("push_to_talk");
  press();
  wait(0.1);
  release();
  // Setting the same trigger again still resets the gesture. The tap's timer was pending, and the
  // wait of a whole second carries the clock well past the moment it was due.
  EXPECT_EQ(callValue("setTrigger", Value::map({{"trigger", "push_to_talk"}})), Value(true));
  wait(1);
  EXPECT_TRUE(listening());
  EXPECT_FALSE(ended());
}

TEST_F(ShortcutDriving, EscapeCancelsAShortDictationAndConfirmsALongOne) {
  activateWith("toggle");
  // 20 s: cancelled at once.
  press();
  release();
  wait(20);
  escape();
  EXPECT_EQ(bridge->liveWord(), "idle");
  EXPECT_EQ(cancelledShown, 1);
  // The toggle has to be cleared with the cancel, or the next press would count as the end of a
  // dictation instead of a start.
  EXPECT_FALSE(driver->toggledOn());
  EXPECT_TRUE(confirms.empty());

  // 45 s: asked to confirm; a second Escape within 2 s cancels.
  press();
  release();
  wait(45);
  escape();
  EXPECT_TRUE(listening());
  EXPECT_EQ(confirms, (std::vector<std::int64_t>{45}));
  // 1.5 s later the confirmation is still open, so this Escape cancels and adds no entry to
  // confirms.
  wait(1.5);
  escape();
  EXPECT_EQ(bridge->liveWord(), "idle");
  EXPECT_EQ(cancelledShown, 2);

  // 45 s again: a second Escape after 2 s asks again.
  press();
  release();
  wait(45);
  escape();
  wait(2.5);
  escape();
  EXPECT_TRUE(listening());
  // The list covers both long dictations: 45 from the one already cancelled, then 45 and 47 from
  // this one. The last is 45 + 2.5 = 47.5 seconds with the fraction dropped.
  EXPECT_EQ(confirms, (std::vector<std::int64_t>{45, 45, 47}));
}

TEST_F(ShortcutDriving, EscapeWithoutAListeningStartCancelsAtOnce) {
  activateWith("push_to_talk");
  // Without a start time there is no length to weigh against the confirmation limit, so Escape has
  // to take the path that does not ask.
  bridge->listeningBegan.reset();
  driver->escapePressed(*bridge->session);
  EXPECT_TRUE(confirms.empty());
  EXPECT_EQ(bridge->liveWord(), "idle");
}

// The confirmation guards what the user said, not the time the recognition takes: ten seconds
// of speech recognised for fifty are cancelled by one press, sixty of speech ask first.
TEST_F(ShortcutDriving, EscapeDuringARecognitionCountsOnlyTheListening) {
  activateWith("toggle");
  struct Case {
    double listened;
    std::vector<std::int64_t> confirms;
  };
  for (const Case& c : {Case{10, {}}, Case{60, {60}}}) {
    confirms.clear();
    press();
    release();
    ASSERT_TRUE(listening());
    // Start and end lie exactly c.listened apart, with 50 s of recognition after them. Counting
    // from the start to now would make the first case 60 s instead of 10 and would wrongly ask.
    bridge->listeningBegan = now() - c.listened - 50;
    bridge->listeningEnded = now() - 50;
    escape();
    EXPECT_EQ(confirms, c.confirms) << c.listened;
    // The clock has not moved since the first Escape, so this one confirms the cancel and leaves
    // the bridge idle for the next case.
    if (!c.confirms.empty()) escape();
    EXPECT_EQ(bridge->liveWord(), "idle") << c.listened;
  }
}

TEST_F(ShortcutDriving, ToggleModeStartsAndEndsOnPressesAndCancelsASpoiledPress) {
  activateWith("toggle");
  press();
  EXPECT_TRUE(listening());
  EXPECT_TRUE(driver->toggledOn());
  release();
  wait(5);
  EXPECT_TRUE(listening()) << "releases do nothing in toggle mode";
  press();
  EXPECT_TRUE(ended());
  EXPECT_FALSE(driver->toggledOn());
  release();

  // A spoiled press cancels and clears the toggle, even with nothing live: the toggle is left
  // on by a dictation that ended without the shortcut.
  press();
  ASSERT_TRUE(driver->toggledOn());
  // Cancelling through the session bypasses the shortcut driver, which is why the toggle stays on
  // while nothing is live.
  bridge->session->cancel();
  pump();
  ASSERT_TRUE(driver->toggledOn());
  ASSERT_EQ(bridge->liveWord(), "idle");
  press();
  spoil();
  EXPECT_FALSE(driver->toggledOn());
  EXPECT_EQ(bridge->liveWord(), "idle");
}

// The resets the bridge and the channel ask for: both drop a pending gesture timer; the
// gesture reset also turns the toggle off and keeps a pending cancel confirmation, the press
// reset keeps the toggle and drops the confirmation.
TEST_F(ShortcutDriving, ResetsDropThePendingTimerAndClearWhatTheySay) {
  activateWith("push_to_talk");
  press();
  ASSERT_TRUE(listening());
  const auto generation = driver->timerGeneration();
  // The key is still down at this point. The release that follows belongs to a gesture already
  // dropped, so it must not start a timer that ends the dictation.
  driver->resetGesture();
  EXPECT_GT(driver->timerGeneration(), generation);
  release();
  wait(2);
  EXPECT_TRUE(listening()) << "the dropped timer never ends the dictation";

  bridge->session->cancel();
  pump();
  // Activating again makes a new tap and points dictationTap at it; the dictation left over from
  // the first half is cancelled beforehand so that this press starts a new one.
  activateWith("toggle");
  press();
  ASSERT_TRUE(driver->toggledOn());
  wait(45);
  escape();
  ASSERT_EQ(confirms.size(), 1u);
  const auto before = driver->timerGeneration();
  driver->resetPress();
  EXPECT_GT(driver->timerGeneration(), before);
  EXPECT_TRUE(driver->toggledOn()) << "a press reset keeps the toggle";
  // No time has passed since the first Escape, so had the confirmation survived the press reset,
  // this one would have cancelled. It asks again instead, which also opens a new confirmation.
  escape();
  EXPECT_EQ(confirms.size(), 2u) << "the confirmation was dropped: Escape asks again";
  EXPECT_TRUE(listening());

  // The confirmation opened by the previous Escape is still pending. The gesture reset clears the
  // toggle only, so the next Escape can cancel.
  driver->resetGesture();
  EXPECT_FALSE(driver->toggledOn());
  escape();
  EXPECT_EQ(bridge->liveWord(), "idle") << "the confirmation stays through a gesture reset";
}

TEST_F(ShortcutDriving, NothingHappensDuringAMeetingCaptureOrABlockedEngineSwitch) {
  auto meeting = std::make_shared<fake::FakeMeetingCapture>();
  activateWith("push_to_talk", "Control+Shift+Q");
  bridge->setCapture(meeting);
  meeting->setRecording(true);
  press();
  release();
  key(taps.back(), KeyEventType::keyDown, kQ, kCS);
  EXPECT_EQ(bridge->liveWord(), "idle");
  EXPECT_FALSE(driver->quicknoteLive());
  // Recording is turned off before the next part, so that the blocked engine switch alone has to
  // keep the press from starting a dictation.
  meeting->setRecording(false);

  bridge->engine().engineSwitchBlocked = true;
  press();
  EXPECT_EQ(bridge->liveWord(), "idle");
  release();
}

TEST_F(ShortcutDriving, DictationYieldsRecordingWork) {
  activateWith("push_to_talk");
  transcriber->setActive("rec-1");
  diarizer->setBusy(true);
  press();
  EXPECT_TRUE(listening());
  EXPECT_TRUE(transcriber->cancellation()->isCancelled());
  EXPECT_EQ(diarizer->cancels(), 1);
}

TEST_F(ShortcutDriving, QuickNoteBeginsEndsAndCancels) {
  activateWith("push_to_talk", "Control+Shift+Q");
  auto quicknoteTap = taps.back();
  events.clear();
  key(quicknoteTap, KeyEventType::keyDown, kQ, kCS);
  EXPECT_TRUE(driver->quicknoteLive());
  // Sent straight to the driver, past the tap, so the driver's own check for a live quick note is
  // what stops a second quicknoteBegin.
  driver->handleQuicknoteEdge(desktop::Hotkey::Edge::down);  // a second down: nothing more
  key(quicknoteTap, KeyEventType::keyUp, kQ, kCS);
  EXPECT_FALSE(driver->quicknoteLive());
  key(quicknoteTap, KeyEventType::keyDown, kQ, kCS);
  // The modifiers are still held from the quick-note press, so the cancel key has to be recognised
  // together with them.
  key(quicknoteTap, KeyEventType::keyDown, kEscape, kCS);
  EXPECT_FALSE(driver->quicknoteLive());
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"quicknoteBegin", "quicknoteEnd",
                                                    "quicknoteBegin", "quicknoteCancel"}));

  // While a dictation is live the quick-note shortcut is ignored.
  events.clear();
  press();
  ASSERT_TRUE(listening());
  driver->handleQuicknoteEdge(desktop::Hotkey::Edge::down);
  EXPECT_FALSE(driver->quicknoteLive());
  // The dictation may send events of its own, so only the absence of quicknoteBegin is checked and
  // not an empty list.
  for (const auto& name : eventNames()) EXPECT_NE(name, "quicknoteBegin");
}

TEST_F(ShortcutDriving, UnregistrableShortcutsAreReportedWithTheirReason) {
  struct Case {
    std::string text;
  };
  for (const std::string text : {"Control+Shift+Nonsense", "", "fn", "Fn+Space"}) {
    SCOPED_TRACE(text);
    events.clear();
    EXPECT_EQ(callValue("setHotkey", Value::map({{"hotkey", text}})), Value(false));
    EXPECT_EQ(bridge->engine().startupProblem,
              "The shortcut " + text + " is not one this platform can register.");
    ASSERT_EQ(eventNames(), (std::vector<std::string>{"hotkeyUnavailable"}));
    EXPECT_EQ(events[0].arguments, Value::map({{"reason", "unsupported_combo"}, {"combo", text}}));
  }
  // Every one of these texts is refused before a tap is made, so an unusable shortcut leaves
  // nothing installed.
  EXPECT_TRUE(taps.empty());

  events.clear();
  // A valid combination can still be refused for want of permission. The reason then stands alone,
  // without the combo entry that an unsupported combination carries.
  permissions->setAccessibility(platform::AccessibilityState::notGranted);
  EXPECT_EQ(callValue("setHotkey", Value::map({{"hotkey", "Control+Shift+Space"}})), Value(false));
  EXPECT_EQ(bridge->engine().startupProblem, "notTrusted");
  ASSERT_EQ(eventNames(), (std::vector<std::string>{"hotkeyUnavailable"}));
  EXPECT_EQ(events[0].arguments, Value::map({{"reason", "notTrusted"}}));

  events.clear();
  permissions->setAccessibility(platform::AccessibilityState::working);
  // The retry names no combination, so it depends on a shortcut remembered from an earlier call.
  EXPECT_EQ(callValue("retryHotkey"), Value(true));
  EXPECT_TRUE(eventNames().empty());
}

TEST_F(ShortcutDriving, QuickNoteShortcutReportsOnlyThroughItsOwnEvent) {
  struct Case {
    std::string text;
    bool registered;
    std::optional<Value> event;
  };
  // Off, none and empty text mean that no shortcut is wanted: the answer is false but no event is
  // sent. Text is trimmed and its case ignored for these words, and a refused combination is
  // reported in its trimmed form.
  const Case cases[] = {
      {" Off ", false, std::nullopt},
      {"NONE", false, std::nullopt},
      {"", false, std::nullopt},
      {" Control+Shift+Nonsense ", false,
       Value::map({{"reason", "unsupported_combo"}, {"combo", "Control+Shift+Nonsense"}})},
      {"Control+Shift+Q", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    events.clear();
    EXPECT_EQ(callValue("setQuicknoteHotkey", Value::map({{"hotkey", c.text}})),
              Value(c.registered));
    const auto names = eventNames();
    if (c.event) {
      ASSERT_EQ(names, (std::vector<std::string>{"quicknoteHotkeyUnavailable"}));
      EXPECT_EQ(events[0].arguments, *c.event);
    } else {
      EXPECT_TRUE(names.empty());
    }
  }
  // The startup problem belongs to the dictation shortcut, so even the refused quick-note
  // combination must leave it unset.
  EXPECT_EQ(bridge->engine().startupProblem, std::nullopt);
}

TEST_F(ShortcutDriving, TheThreeCancelKeys) {
  activateWith("toggle", "Control+Shift+Q");
  auto quicknoteTap = taps.back();
  EXPECT_EQ(dictationTap->lastRequest()->cancelKeyCode, 53);
  EXPECT_EQ(callValue("setCancelKey", Value::map({{"cancelKey", "f13"}})), Value(true));
  // Only the dictation shortcut is registered again, with the new key.
  EXPECT_EQ(taps.back()->lastRequest()->cancelKeyCode, 105);
  EXPECT_EQ(quicknoteTap->lastRequest()->cancelKeyCode, 53);
  EXPECT_TRUE(quicknoteTap->installed());

  // The setting is read with the core's cancel-key words: trimmed, any letter case.
  struct Case {
    std::string name;
    std::optional<std::uint16_t> code;
  };
  // Each call registers the dictation shortcut again, so the code is read from the newest tap: "
  // Escape " gives 53 and "RAlt" gives 61, while "none" and empty text give no code at all.
  const Case cases[] = {
      {"escape", 53},       {"esc", 53},  {" Escape ", 53},       {"f13", 105},
      {"right_option", 61}, {"RAlt", 61}, {"none", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(callValue("setCancelKey", Value::map({{"cancelKey", c.name}})), Value(true));
    EXPECT_EQ(taps.back()->lastRequest()->cancelKeyCode, c.code) << c.name;
  }

  EXPECT_EQ(callValue("setCancelKey", Value::map({{"cancelKey", "none"}})), Value(true));
  // The registration replaced the tap, so the keys below have to go to the new one to reach the
  // shortcut.
  dictationTap = taps.back();
  EXPECT_EQ(dictationTap->lastRequest()->cancelKeyCode, std::nullopt);
  press();
  release();
  escape();
  EXPECT_TRUE(listening()) << "no cancel key: Escape is not taken";
}

// Another application keeping the cancel key: the interface hears each change, and the voice
// bar names the key when a dictation begins (after it shows listening) or while one runs.
TEST_F(ShortcutDriving, ACancelKeyAnotherApplicationKeepsIsToldToTheInterfaceAndTheVoiceBar) {
  std::vector<std::string> warned;
  std::vector<std::string> shownBefore;
  setDesktopHook(&DesktopHooks::voiceBarCancelKeyTaken, [&](const std::string& key) {
    warned.push_back(key);
    // Keeps the state shown last at the moment of each warning, which lets the test prove that
    // listening was shown before the key was named.
    shownBefore.push_back(states.empty() ? "" : states.back());
  });
  activateWith("toggle");
  dictationTap->reportCancelKey(true);  // the tap's try once installed
  pump();
  const auto lastEvent = [&] {
    // Searches from the newest event backwards, since each change of the key adds another one. An
    // empty value means that none was sent.
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
      if (event->method == "cancelKeyTaken") return event->arguments;
    }
    return Value();
  };
  EXPECT_EQ(lastEvent(), Value::map({{"key", "escape"}, {"taken", true}}));
  EXPECT_TRUE(warned.empty()) << "no dictation yet";

  press();
  release();
  ASSERT_TRUE(listening());
  EXPECT_EQ(warned, std::vector<std::string>{"Escape"});
  EXPECT_EQ(shownBefore, std::vector<std::string>{"listening"});
  // Giving the key back warns of nothing, and losing it again during the same dictation warns once
  // more, so the list grows by exactly one entry.
  dictationTap->reportCancelKey(false);
  dictationTap->reportCancelKey(true);  // taken away again while live
  pump();
  EXPECT_EQ(warned, (std::vector<std::string>{"Escape", "Escape"}));
  // In toggle mode this press ends the running dictation, so the key is next released while
  // nothing is live.
  press();
  release();
  pump();

  // Free again: said once, and the next dictation shows nothing.
  dictationTap->reportCancelKey(false);
  pump();
  EXPECT_EQ(lastEvent(), Value::map({{"key", "escape"}, {"taken", false}}));
  wait(5);
  press();
  release();
  EXPECT_EQ(warned.size(), 2u);
}

TEST_F(ShortcutDriving, TheCancelKeyIsTakenOnlyWhileADictationIsLive) {
  // Toggle mode keeps the dictation live after the release, which shows that the cancel key
  // follows the dictation and not the shortcut being held down.
  activateWith("toggle");
  EXPECT_FALSE(dictationTap->cancelKeyTaken());
  press();
  release();
  EXPECT_TRUE(dictationTap->cancelKeyTaken());
  press();
  release();
  // Lets the queued work that follows the end of the dictation run first, since giving the key
  // back may depend on it.
  pump();
  EXPECT_FALSE(dictationTap->cancelKeyTaken());
}

}  // namespace
}  // namespace quendrile::app
