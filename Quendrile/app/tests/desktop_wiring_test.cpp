// The application delegate joined to a bridge over fake ports (offscreen): the status item's
// callbacks, the bridge's hooks, the voice-bar gate, fix-a-word and the weak hold on both.
#include <gtest/gtest.h>

#include <QTest>

#include "Quendrile/app/app_delegate.h"
#include "Quendrile/app/tests/bridge_fixture.h"
#include "Quendrile/app/tests/shell_doubles.h"

namespace quendrile::app {
namespace {

using desktop::NativeFeedback;
using Kind = NativeFeedback::Kind;

// Joins a delegate to the fixture's bridge and drives the pair from both ends. Some tests fire the
// hooks that attaching installs on the bridge and read the status item, the voice bar or the
// announcer; others trigger menu entries, links or the tray and read the window, the recorded
// events or the bridge. SetUp has to attach after the bridge exists, and the tests that drop one
// side first take copies of the hooks they still want to call. Work posted to the main queue is
// run by hand, so a test decides when time passes.
class DesktopWiring : public testing::BridgeFixture {
 protected:
  static void SetUpTestSuite() { testing::ensureApplication(); }

  void SetUp() override {
    BridgeFixture::SetUp();
    // The delegate gets the addresses of this fixture's presenter, icon and announcer, so they
    // must outlive it. The last argument is the quit callback, which only counts here.
    delegate = AppDelegate::make({&presenter, &icon, &announcer, nullptr, [this] { ++quits; }});
    window.resize(400, 300);
    presenter.adopt(&window);
    delegate->attach(bridge);
  }
  void TearDown() override {
    // The delegate goes first, while the bridge it is attached to and the doubles it points at
    // still exist.
    delegate.reset();
    BridgeFixture::TearDown();
  }

  desktop::StatusItem& item() { return *delegate->statusItem; }

  // A session that is listening, as a running dictation shows it.
  void startListening() {
    // The model file has to be there before the activation, and the activation has to give a
    // session before a dictation can begin.
    createModelFile();
    activate(full());
    beginDictation();
    ASSERT_TRUE(bridge->isDictating()) << bridge->liveWord();
  }

  std::vector<std::string> presenterLog;
  // Declared after presenterLog because its callback writes there: members are destroyed in
  // reverse order, so the log outlives the presenter.
  WindowPresenter presenter{[this](std::string_view line) { presenterLog.emplace_back(line); }};
  QWidget window;
  testing::RecordingIcon icon;
  testing::RecordingAnnouncer announcer;
  std::shared_ptr<AppDelegate> delegate;
  int quits = 0;
};

TEST_F(DesktopWiring, AttachKeepsTheBridgeAndMakesTheStatusItem) {
  EXPECT_EQ(delegate->dictation, bridge);
  ASSERT_NE(delegate->statusItem, nullptr);
  EXPECT_EQ(icon.menu, item().menu());
  ASSERT_NE(delegate->voiceBar, nullptr);
  ASSERT_NE(delegate->correctionPanel, nullptr);
  // Every hook of the bridge is installed.
  EXPECT_TRUE(bridge->desktopHooks().onMenu);
  EXPECT_TRUE(bridge->desktopHooks().onStateChange);
  EXPECT_TRUE(bridge->desktopHooks().onRecordingStateChange);
  EXPECT_TRUE(bridge->desktopHooks().onVoiceBarEnabled);
  EXPECT_TRUE(bridge->desktopHooks().voiceBarCancelled);
  EXPECT_TRUE(bridge->desktopHooks().voiceBarConfirmCancel);
  EXPECT_TRUE(bridge->desktopHooks().pasteFeedback);
  EXPECT_TRUE(bridge->desktopHooks().noticeFeedback);
}

// The gate applies to the voice bar alone: the status item is expected to show listening in both
// cases, while the bar follows voiceBarEnabled.
TEST_F(DesktopWiring, StateChangesReachTheStatusItemAndTheVoiceBarOnlyWhileItIsOn) {
  struct Case {
    std::string name;
    bool voiceBar;
    Kind barShows;
  };
  // With the bar off the expected kind is ready, which is what the loop presents beforehand;
  // finding it unchanged means the update was held back.
  const Case cases[] = {
      {"voice bar on", true, Kind::listening},
      {"voice bar off", false, Kind::ready},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate->voiceBar->dismiss(true);
    delegate->voiceBar->present(NativeFeedback::of(Kind::ready));
    bridge->updateSettings([&c](BridgeSettings& s) { s.voiceBarEnabled = c.voiceBar; });
    // Both rounds end in listening, so idle is sent in between and the second round's listening is
    // a change of state and not a repeat.
    bridge->desktopHooks().onStateChange("idle", std::nullopt);
    bridge->desktopHooks().onStateChange("listening", std::nullopt);
    EXPECT_EQ(item().feedback().kind(), Kind::listening);
    EXPECT_EQ(delegate->voiceBar->feedback().kind(), c.barShows);
  }
}

TEST_F(DesktopWiring, SwitchingTheVoiceBarOffDismissesItAndOnShowsNothing) {
  bridge->desktopHooks().onStateChange("listening", std::nullopt);
  ASSERT_EQ(delegate->voiceBar->feedback().kind(), Kind::listening);
  bridge->desktopHooks().onVoiceBarEnabled(false);
  // The fade runs on the main queue's clock, so the test moves that clock on instead of waiting.
  // Afterwards a missing panel counts as dismissed just as a hidden one does.
  main.advanceBy(dispatch::seconds(1));  // the fade out
  EXPECT_TRUE(!delegate->voiceBar->panel() || !delegate->voiceBar->panel()->isVisible());
  // The generation is taken before the bar is switched on again; if it is the same afterwards,
  // switching on presented nothing.
  const auto generation = delegate->voiceBar->generation();
  bridge->desktopHooks().onVoiceBarEnabled(true);
  EXPECT_EQ(delegate->voiceBar->generation(), generation);
  // The next state change shows the bar again, even one that repeats the last words.
  bridge->desktopHooks().onStateChange("listening", std::nullopt);
  EXPECT_EQ(delegate->voiceBar->feedback().kind(), Kind::listening);
}

TEST_F(DesktopWiring, FeedbackHooksSpeakThroughTheStatusItemAndShowInTheBar) {
  struct Case {
    std::string name;
    std::function<void()> fire;
    Kind barShows;
  };
  // The order matters for the check after the loop: "cancelled" fires first, and the status item
  // must still show it after the four others have fired.
  const Case cases[] = {
      {"cancelled", [&] { bridge->desktopHooks().voiceBarCancelled(); }, Kind::cancelled},
      {"pasted", [&] { bridge->desktopHooks().pasteFeedback("pasted"); }, Kind::success},
      {"copied", [&] { bridge->desktopHooks().pasteFeedback("copied"); }, Kind::clipboard},
      {"notice", [&] { bridge->desktopHooks().noticeFeedback("word_added"); }, Kind::notice},
      {"confirm cancel", [&] { bridge->desktopHooks().voiceBarConfirmCancel(3); },
       Kind::confirmCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    announcer.texts.clear();
    // Presenting ready before each case keeps the kind left by the case before from passing as
    // this one's result.
    delegate->voiceBar->present(NativeFeedback::of(Kind::ready));
    c.fire();
    EXPECT_EQ(delegate->voiceBar->feedback().kind(), c.barShows);
    // The cancelled case alone is exempt from having to announce something; its effect on the
    // status item is checked after the loop.
    if (c.name != "cancelled") {
      EXPECT_FALSE(announcer.texts.empty());
    }
  }
  EXPECT_EQ(item().feedback().kind(), Kind::cancelled) << "cancel shows in the status item";
}

TEST_F(DesktopWiring, RecordingStateReachesTheStatusItem) {
  // 62 seconds is one minute and two seconds, hence "01:02"; the leading space is part of the
  // title.
  bridge->desktopHooks().onRecordingStateChange(true, 62);
  EXPECT_TRUE(item().recordingTimerRunning());
  EXPECT_EQ(item().title(), " 01:02");
  bridge->desktopHooks().onRecordingStateChange(false, 0);
  EXPECT_FALSE(item().recordingTimerRunning());
}

TEST_F(DesktopWiring, MenuTextsReachTheStatusItemAndTheVoiceBar) {
  // The texts are looked up by key: "open" ends up on a menu entry and "live_listening" in the
  // voice bar's live copy. Languages come as code and label joined by a bar, followed by the
  // chosen code and the processing mode.
  bridge->desktopHooks().onMenu({{"open", "Ouvrir Quendrile"}, {"live_listening", "J'écoute"}},
                                {"auto|Auto", "fr|Français"}, "fr", "verbatim");
  EXPECT_EQ(item().entries().openItem->text(), "Ouvrir Quendrile");
  EXPECT_EQ(delegate->voiceBar->copy().liveCopy.at("live_listening"), "J'écoute");
}

TEST_F(DesktopWiring, TheStatusMenuActsOnTheBridge) {
  // Open and settings bring the window forward; settings also asks the interface.
  window.hide();
  item().entries().openItem->trigger();
  EXPECT_TRUE(window.isVisible());
  window.hide();
  events.clear();
  item().entries().settingsItem->trigger();
  EXPECT_TRUE(window.isVisible());
  // Comparing the whole list also shows that bringing the window forward sent no event of its own.
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"showSettings"}));

  // Nothing dictated yet: paste is off; afterwards it is on.
  item().menuNeedsUpdate();
  EXPECT_FALSE(item().entries().pasteItem->isEnabled());
  bridge->setLastTranscription("hello");
  // The entry is read again only after another menu update, since that is where its enabled state
  // is worked out from the bridge's last transcription.
  item().menuNeedsUpdate();
  EXPECT_TRUE(item().entries().pasteItem->isEnabled());

  item().entries().quitItem->trigger();
  EXPECT_EQ(quits, 1);
}

TEST_F(DesktopWiring, ALeftClickOnTheTrayOpensTheWindow) {
  window.hide();
  // This is an ASSERT because the next line calls the callback, which must not be empty.
  ASSERT_TRUE(icon.onActivate);
  icon.onActivate();
  EXPECT_TRUE(window.isVisible());
}

TEST_F(DesktopWiring, TheTrayIsReadyOnlyOnceAnEngineIsLoaded) {
  EXPECT_FALSE(item().ready()) << "no model yet";
  EXPECT_NE(item().statusText(), "Ready");
  createModelFile();
  activate(full());
  // Readiness is tied to the session: before the activation there is none, and the tray says
  // something other than "Ready".
  ASSERT_NE(bridge->session, nullptr);
  EXPECT_TRUE(item().ready());
  EXPECT_EQ(item().statusText(), "Ready");
}

TEST_F(DesktopWiring, ASettingsLinkOpensSettingsAndOtherLinksOnlyTheWindow) {
  struct Case {
    std::vector<QUrl> urls;
    bool showsSettings;
  };
  const Case cases[] = {
      {{QUrl("quendrile://settings")}, true},
      {{QUrl("QUENDRILE://Settings")}, true},
      {{QUrl("quendrile:settings")}, true},
      {{QUrl("https://example.com/settings"), QUrl("quendrile://settings")}, true},
      {{QUrl("quendrile://open")}, false},
      {{QUrl("quendrile://open"), QUrl("quendrile://settings")}, false},  // the first is read
      {{QUrl("https://settings")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.urls.back().toString().toStdString());
    window.hide();
    // The events are cleared for each case so that a showSettings from an earlier link cannot
    // satisfy a later one.
    events.clear();
    delegate->open(c.urls);
    EXPECT_EQ(eventNames(), c.showsSettings ? std::vector<std::string>{"showSettings"}
                                            : std::vector<std::string>{});
  }
}

TEST_F(DesktopWiring, WhileDictatingTheWindowStaysHiddenAndNoSettingsAreSent) {
  startListening();
  window.hide();
  events.clear();
  item().entries().openItem->trigger();
  item().entries().settingsItem->trigger();
  // The third way in, after the two menu entries. A link must be refused like them, and each
  // refusal names its source in the log, in the order tried.
  delegate->open({QUrl("quendrile://settings")});
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(eventNames(), std::vector<std::string>{});
  EXPECT_EQ(presenterLog, (std::vector<std::string>{
                              "[quendrile] refused activation while dictating: status-item-open",
                              "[quendrile] refused activation while dictating: status-item",
                              "[quendrile] refused activation while dictating: url-open"}));
  // Ends the dictation and lets the work it queued finish before the fixture is taken down.
  bridge->session->cancel();
  pump();
}

TEST_F(DesktopWiring, LevelIsTheSessionsLastPeakAndZeroWithoutOne) {
  EXPECT_EQ(delegate->voiceBar->level(), 0.0f);
  EXPECT_EQ(item().level(), 0.0f);
  startListening();
  // Bar and status item are compared with the session itself, so both have to read the level of
  // the session that is running now.
  EXPECT_FLOAT_EQ(delegate->voiceBar->level(), bridge->session->audioLevel());
  EXPECT_FLOAT_EQ(item().level(), bridge->session->audioLevel());
  bridge->session->cancel();
  pump();
}

TEST_F(DesktopWiring, FixAWordOpensThePanelOnlyWithTextAndAppliesTheCorrection) {
  // No dictation yet, then an empty one: no panel.
  item().entries().fixWordItem->trigger();
  EXPECT_FALSE(delegate->correctionPanel->isOpen());
  // An empty string is a different case from no transcription at all, and both must keep the panel
  // closed.
  bridge->setLastTranscription("");
  item().entries().fixWordItem->trigger();
  EXPECT_FALSE(delegate->correctionPanel->isOpen());

  bridge->setLastTranscription("their car");
  item().entries().fixWordItem->trigger();
  ASSERT_TRUE(delegate->correctionPanel->isOpen());
  EXPECT_EQ(delegate->correctionPanel->textView()->toPlainText(), "their car");
  delegate->correctionPanel->textView()->setPlainText("there car");
  QTest::keyClick(delegate->correctionPanel->textView(), Qt::Key_Return);  // applies
  EXPECT_FALSE(delegate->correctionPanel->isOpen());
  // The correction replaces the bridge's last transcription, so a later use of it gets "there
  // car".
  EXPECT_EQ(bridge->lastTranscription(), "there car");
}

TEST_F(DesktopWiring, CallbacksDoNothingOnceTheBridgeIsGone) {
  // A copy of the hook, because the bridge that stores it is about to go.
  auto onStateChange = bridge->desktopHooks().onStateChange;
  bridge->setLastTranscription("hello");
  // The delegate owns a share of the bridge too, so both references must be dropped before the
  // weak ones find nothing.
  delegate->dictation.reset();
  bridge.reset();
  main.runUntilIdle();
  item().menuNeedsUpdate();
  // "hello" was set before the bridge went, so a disabled entry shows that the text is asked of
  // the bridge each time the menu updates.
  EXPECT_FALSE(item().entries().pasteItem->isEnabled());
  EXPECT_FALSE(presenter.isDictating());
  EXPECT_EQ(item().level(), 0.0f);
  item().entries().fixWordItem->trigger();
  EXPECT_FALSE(delegate->correctionPanel->isOpen());
  // The voice-bar gate lets an update through when the bridge is gone.
  onStateChange("listening", std::nullopt);
  EXPECT_EQ(delegate->voiceBar->feedback().kind(), Kind::listening);
}

TEST_F(DesktopWiring, HooksDoNothingOnceTheDelegateIsGone) {
  // These copies keep the callbacks callable after the delegate is gone, here with the bridge
  // still alive; what they captured must therefore not keep the delegate alive or reach into it.
  auto onStateChange = bridge->desktopHooks().onStateChange;
  auto pasteFeedback = bridge->desktopHooks().pasteFeedback;
  auto onMenu = bridge->desktopHooks().onMenu;
  announcer.texts.clear();
  delegate.reset();
  onStateChange("listening", std::nullopt);
  pasteFeedback("pasted");
  onMenu({}, {}, "en", "exact_clean");
  // Nothing was announced: the status item went with the delegate (and nothing touched it).
  EXPECT_TRUE(announcer.texts.empty());
}

TEST_F(DesktopWiring, TerminationShutsTheBridgeDownAndReleasesIt) {
  std::weak_ptr<DictationBridge> weak = bridge;
  // Drops the fixture's reference so that the delegate's is what keeps the bridge alive, which the
  // next line confirms.
  bridge.reset();
  ASSERT_FALSE(weak.expired()) << "the delegate holds the bridge";
  delegate->willTerminate();
  EXPECT_EQ(delegate->dictation, nullptr);
  // Expiry is checked only after the main queue has run, since work posted during the shutdown may
  // hold the bridge until then.
  main.runUntilIdle();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quendrile::app
