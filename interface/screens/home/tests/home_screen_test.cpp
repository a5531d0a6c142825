// The home screen over a real application state: dictation states, shortcut problems and the
// cap warning arrive as native events through the dictation channel, settings and plan come
// from the core, and the screen's controls reach the native side through the state.
#include "interface/screens/home/home_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "interface/design/qd_button.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_text.h"
#include "interface/screens/home/src/home_parts.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::screens::home {
namespace {

using channel::Value;
using design::QdColors;
using design::QdNotice;
using design::QdNoticeKind;

// A recorder that the test switches on and off.
class FakeCapture final : public CaptureSource {
 public:
  bool capturing() const override { return on; }
  // Stores the flag before emitting, so a slot that reads capturing() from changed() sees the new
  // value. The signal goes out even when the value is the same as before.
  void set(bool value) {
    on = value;
    Q_EMIT changed();
  }
  bool on = false;
};

// Each test prepares store rows and scripted native answers first, then calls open(), then sends
// events and reads the widgets back by object name. The lookups return null for a missing piece,
// so tests assert on the pointer before they use it.
class HomeScreenTest : public ui::state::testing::DictationFixture {
 protected:
  // Gives every test a shortcut without Fn. A test that needs another one overwrites this row
  // before open().
  HomeScreenTest() { store.rows["hotkey"] = "RightAlt"; }
  // The screen is built on a reference to the state that the base fixture holds, so it has to go
  // first.
  ~HomeScreenTest() override { screen.reset(); }

  // Builds a ready state only when the test has not made one, which lets a test open the screen on
  // a state that is still without a plan. The capture source stays owned by the caller, and null
  // means there is no recorder.
  HomeScreen& open(CaptureSource* capture = nullptr) {
    if (!state) ready();
    screen = std::make_unique<HomeScreen>(*state, capture);
    screen->resize(640, 480);
    screen->show();
    ui::state::testing::settle();
    return *screen;
  }

  // Returns the first match that is visible relative to the screen. A widget that exists but is
  // hidden counts as absent, so a null result means "not shown" rather than "never created".
  template <class T>
  T* find(const char* name) const {
    const auto found = screen->findChildren<T*>(QString::fromLatin1(name));
    for (T* each : found) {
      if (each->isVisibleTo(screen.get())) return each;
    }
    return nullptr;
  }

  StatusLine* status() const { return find<StatusLine>("home-live-status"); }
  // The placeholder makes a missing status line fail a text comparison instead of crashing on a
  // null pointer.
  QString statusText() const { return status() ? status()->text()->text() : QString("<none>"); }
  ShortcutBanner* banner() const { return find<ShortcutBanner>("home-banner"); }
  QLabel* detail() const { return find<QLabel>("home-failure-detail"); }
  QdNotice* notice(const char* name) const { return find<QdNotice>(name); }
  AfterLine* after() const { return find<AfterLine>("home-after"); }

  // The top-to-bottom order of the visible pieces, by name.
  std::vector<QString> order() const {
    std::vector<std::pair<int, QString>> placed;
    for (QWidget* each : screen->findChildren<QWidget*>()) {
      if (each->objectName().startsWith("home-") && each->isVisibleTo(screen.get())) {
        // Nested widgets report positions relative to their own parent, so each is mapped to the
        // screen to make the y values comparable.
        placed.emplace_back(each->mapTo(screen.get(), QPoint(0, 0)).y(), each->objectName());
      }
    }
    // Pairs sort by y and then by name, so pieces with the same top edge come out alphabetically.
    // A container and a child that starts at its very top still have a fixed order.
    std::sort(placed.begin(), placed.end());
    std::vector<QString> names;
    for (const auto& [top, name] : placed) names.push_back(name);
    return names;
  }

  std::unique_ptr<HomeScreen> screen;
};

TEST_F(HomeScreenTest, WithoutAPlanOnlyASpinner) {
  // The state made here has no plan yet. Because it exists, open() does not call ready() itself.
  make(companions());
  open();
  EXPECT_TRUE(screen->model().loading);
  EXPECT_EQ(order(), std::vector<QString>{"home-spinner"});
  // The plan arrives while the screen is already open, so the same screen has to drop the spinner
  // and build the banner.
  ready();
  EXPECT_FALSE(screen->model().loading);
  EXPECT_NE(banner(), nullptr);
}

TEST_F(HomeScreenTest, ReadyShowsTheShortcutBannerWithTheStatusInside) {
  open();
  ASSERT_NE(banner(), nullptr);
  EXPECT_EQ(banner()->shortcut(), "Right Alt");
  EXPECT_EQ(banner()->sentence()->text(), "Press Right Alt and talk");
  ASSERT_NE(status(), nullptr);
  EXPECT_TRUE(banner()->isAncestorOf(status())) << "the status stands inside the banner";
  EXPECT_EQ(statusText(), "Ready");
  EXPECT_EQ(status()->color(), &QdColors::liveText);
  EXPECT_EQ(status()->accessibleName(), "Ready");
  EXPECT_GE(banner()->keycapRect().width(), ShortcutBanner::keycapMin);
  EXPECT_GE(banner()->keycapRect().height(), ShortcutBanner::keycapMin);
  // The keycap is painted by the banner, so assistive technology reads only the sentence.
  const auto children = banner()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  EXPECT_EQ(children.size(), 2) << "the sentence and the status line";
}

// One native event and what the status line must show for it. The color is compared as a role,
// meaning which entry of QdColors is used, not as a resolved shade.
struct LiveCase {
  const char* name;
  Value::Map event;
  const char* text;
  design::QdColorRole color;
  bool ends;  // an end state, acknowledged after a few seconds
};

class LiveStatusOverState : public HomeScreenTest,
                            public ::testing::WithParamInterface<LiveCase> {};

// Checks each case twice, right after the event and again after 6000 ms. For example, "Inserted"
// has become "Ready" by then, while "Listening" still stands because only a new event ends it.
TEST_P(LiveStatusOverState, FollowsTheNativeStateAndReturnsToReady) {
  open();
  sendState(GetParam().event);
  EXPECT_EQ(statusText().toStdString(), GetParam().text);
  EXPECT_EQ(status()->color(), GetParam().color);
  advance(6000);  // every end state is acknowledged by now
  EXPECT_EQ(statusText().toStdString(), GetParam().ends ? "Ready" : GetParam().text);
}

// The last argument turns each case name into the test name suffix. GoogleTest accepts only
// letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    States, LiveStatusOverState,
    ::testing::Values(
        LiveCase{"listening", {{"state", "listening"}}, "Listening", &QdColors::liveText, false},
        LiveCase{"processing", {{"state", "processing"}}, "Working", &QdColors::accentText, false},
        LiveCase{"pasted",
                 {{"state", "finished"}, {"outcome", "pasted"}, {"text", "Hi."}},
                 "Inserted",
                 &QdColors::positiveText,
                 true},
        LiveCase{"mic_denied",
                 {{"state", "refused"}, {"reason", "microphone_not_authorized"}},
                 "Microphone not allowed",
                 &QdColors::warningText,
                 true},
        LiveCase{"failed",
                 {{"state", "failed"}, {"message", "no model"}},
                 "Something went wrong",
                 &QdColors::negativeText,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeScreenTest, AFinishedStateGoesBackToReadyAfterThreeSeconds) {
  open();
  // The outcome "inserted" reads the same on the status line as "pasted" does in the table above.
  sendState({{"state", "finished"}, {"outcome", "inserted"}, {"text", "Hi."}, {"undoable", true}});
  EXPECT_EQ(statusText(), "Inserted");
  ASSERT_NE(after(), nullptr);
  advance(3000);
  EXPECT_EQ(statusText(), "Ready");
  EXPECT_EQ(after(), nullptr) << "the after-dictation line leaves with the state";
}

TEST_F(HomeScreenTest, AFailureShowsItsMessageUnderTheBannerAndRetries) {
  open();
  sendState({{"state", "failed"}, {"message", "whisper: decoder failed"}, {"can_retry", true}});
  ASSERT_NE(detail(), nullptr);
  EXPECT_EQ(detail()->text(), "whisper: decoder failed");
  EXPECT_TRUE(detail()->textInteractionFlags() & Qt::TextSelectableByMouse);
  // The sentence and the status line are children of the banner, so they follow it in this list.
  // The failure text and the retry button come below the whole banner.
  EXPECT_EQ(order(),
            (std::vector<QString>{"home-banner", "home-banner-sentence", "home-live-status",
                                  "home-failure-detail", "home-after"}));
  ASSERT_NE(after(), nullptr);
  ASSERT_NE(after()->button(), nullptr);
  EXPECT_EQ(after()->text(), nullptr) << "only the button";
  EXPECT_EQ(after()->button()->label(), "Try again with the audio we kept");
  // Clears the calls recorded while opening, so the count below covers the click alone.
  forgetCalls();
  after()->button()->click();
  ui::state::testing::settle();
  EXPECT_EQ(native.callsOf("retryLast").size(), 1u);
}

TEST_F(HomeScreenTest, UndoingTheAiEditTurnsTheButtonIntoALine) {
  open();
  sendState({{"state", "finished"}, {"outcome", "inserted"}, {"text", "Hi."}, {"undoable", true}});
  ASSERT_NE(after(), nullptr);
  ASSERT_NE(after()->button(), nullptr);
  EXPECT_EQ(after()->button()->label(), "Undo AI edit");
  after()->button()->click();
  ui::state::testing::settle();
  EXPECT_EQ(native.callsOf("undoPolish").size(), 1u);
  // No time has been advanced, so the finished state is still showing and its line remains, now
  // with text in place of the button.
  ASSERT_NE(after(), nullptr);
  ASSERT_NE(after()->text(), nullptr);
  EXPECT_EQ(after()->text()->text(), "Back to the local text");
  EXPECT_EQ(after()->button(), nullptr);
}

TEST_F(HomeScreenTest, ThePasswordFieldFactsFollowTheRefusal) {
  // The answer is scripted before the refusal arrives, so it is in place when the screen needs the
  // facts. They are shown as key=value pairs joined by a middle dot, with the boolean written out
  // as "true".
  native.answer("secureFieldDiagnostics",
                Value::map({{"app", "Mail"}, {"role", "AXTextField"}, {"secureEventInput", true}}));
  open();
  sendState({{"state", "refused"}, {"reason", "secure_field"}});
  EXPECT_EQ(statusText(), "Not in a password field");
  ASSERT_NE(detail(), nullptr);
  EXPECT_EQ(detail()->text(), "app=Mail · role=AXTextField · secureEventInput=true");

  // A refusal for another reason must clear the earlier facts, or they would appear to explain the
  // wrong problem.
  sendState({{"state", "refused"}, {"reason", "accessibility"}});
  EXPECT_EQ(statusText(), "Cannot type into other apps yet");
  EXPECT_EQ(detail(), nullptr);
}

TEST_F(HomeScreenTest, AShortcutProblemTakesTheTopAndMovesTheDetailAboveTheBanner) {
  open();
  // The failure comes first so that its detail is on screen when the shortcut problem arrives and
  // the two can be compared by position.
  sendState({{"state", "failed"}, {"message", "no model"}});
  native.sendEvent("hotkeyUnavailable", Value::map({{"reason", "grantedButNotWorking"}}));
  ui::state::testing::settle();
  QdNotice* warning = notice("home-hotkey-notice");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->kind(), QdNoticeKind::warning);
  EXPECT_EQ(warning->titleText()->text(), "The shortcut is not registered");
  EXPECT_TRUE(warning->bodyText()->text().startsWith("macOS lists Quendrile as allowed"));
  EXPECT_EQ(status(), nullptr) << "the banner loses its status line";
  const std::vector<QString> shown = order();
  // A name that is not shown yields shown.size(), which is past every real index. A missing notice
  // therefore fails the first comparison and a missing detail fails the second.
  const auto at = [&](const char* name) {
    return std::find(shown.begin(), shown.end(), QString(name)) - shown.begin();
  };
  EXPECT_LT(at("home-hotkey-notice"), at("home-failure-detail"));
  EXPECT_LT(at("home-failure-detail"), at("home-banner"));

  forgetCalls();
  warning->actionButton()->click();
  ui::state::testing::settle();
  // Asserting the count first keeps the index on the next line within bounds.
  ASSERT_EQ(native.callsOf("openSettings").size(), 1u);
  EXPECT_EQ(native.callsOf("openSettings")[0], Value::map({{"pane", "accessibility"}}));
}

TEST_F(HomeScreenTest, TheCapWarningShowsWhileListeningOnly) {
  open();
  sendState({{"state", "listening"}});
  native.sendEvent("capWarning");
  ui::state::testing::settle();
  ASSERT_NE(after(), nullptr);
  ASSERT_NE(after()->text(), nullptr);
  EXPECT_EQ(after()->text()->text(), "One minute left in this dictation");
  sendState({{"state", "processing"}});
  EXPECT_EQ(after(), nullptr) << "a new state clears the warning";
}

TEST_F(HomeScreenTest, TheAttentionNoticeIsDismissed) {
  open();
  // The report surfaces as the error of the settings part. Dismissing has to clear that error as
  // well as remove the notice, so both are checked at the end.
  state->readinessPart().reportUnhandledAction("teleport");
  QdNotice* attention = notice("home-attention");
  ASSERT_NE(attention, nullptr);
  EXPECT_EQ(attention->kind(), QdNoticeKind::negative);
  EXPECT_EQ(attention->titleText()->text(), "Something needs attention");
  EXPECT_EQ(attention->bodyText()->text(), "unhandled onboarding action: teleport");
  EXPECT_EQ(attention->actionButton()->label(), "Dismiss");
  attention->actionButton()->click();
  ui::state::testing::settle();
  EXPECT_FALSE(state->settingsPart().error());
  EXPECT_EQ(notice("home-attention"), nullptr);
}

TEST_F(HomeScreenTest, AnFnShortcutWarnsThatThisSystemsKeyboardsSendNoFn) {
  // Replaces the row set by the fixture constructor. It has to happen before open(), which builds
  // the state.
  store.rows["hotkey"] = "Fn";
  open();  // the scripted shell answers keyboardSeesFn false, as this system's shell does
  // Confirms that the stored shortcut reached the settings, so a missing notice below cannot be
  // blamed on the setup.
  ASSERT_TRUE(state->settingsPart().settings()->hotkey.find("Fn") != std::string::npos)
      << state->settingsPart().settings()->hotkey;
  QdNotice* fn = notice("home-fn-notice");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->kind(), QdNoticeKind::warning);
  EXPECT_EQ(fn->titleText()->text(), "This keyboard does not send fn");
  EXPECT_EQ(fn->actionButton(), nullptr);
}

TEST_F(HomeScreenTest, AClaimedFnKeyOffersTheKeyboardSettings) {
  store.rows["hotkey"] = "Fn";
  // Starts from the default status and changes two entries, so the rest of the answer stays as in
  // the other tests. With a keyboard that does send fn, the notice becomes information with a
  // button instead of a warning without one.
  Value::Map status = ui::state::testing::ScriptedNative::defaultStatus();
  status["keyboardSeesFn"] = true;
  status["fnKeyClaim"] = "input_source";
  native.answer("status", Value(status));
  open();
  QdNotice* fn = notice("home-fn-notice");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->kind(), QdNoticeKind::info);
  EXPECT_TRUE(fn->bodyText()->text().contains("switches your input language"));
  forgetCalls();
  fn->actionButton()->click();
  ui::state::testing::settle();
  ASSERT_EQ(native.callsOf("openSettings").size(), 1u);
  EXPECT_EQ(native.callsOf("openSettings")[0], Value::map({{"pane", "keyboard"}}));
}

TEST_F(HomeScreenTest, NoFnNoticeForAShortcutWithoutFn) {
  open();
  EXPECT_EQ(notice("home-fn-notice"), nullptr);
}

TEST_F(HomeScreenTest, AMeetingCaptureReplacesTheBannerWithTheRecordingNotice) {
  FakeCapture capture;
  open(&capture);
  // The screen learns of the recording through the changed() signal alone; nothing is reopened or
  // settled here.
  capture.set(true);
  QdNotice* recording = notice("home-recording");
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->kind(), QdNoticeKind::info);
  // The expected title is read from the plan, so the wording is the core's and not fixed in this
  // test.
  EXPECT_EQ(recording->titleText()->text().toStdString(),
            state->readinessPart().plan()->recording.at("recording"));
  EXPECT_EQ(banner(), nullptr);
  EXPECT_EQ(status(), nullptr);
  capture.set(false);
  EXPECT_EQ(notice("home-recording"), nullptr);
  EXPECT_NE(banner(), nullptr);
}

TEST_F(HomeScreenTest, ANotificationThatChangesNothingKeepsTheWidgets) {
  open();
  ShortcutBanner* before = banner();
  await(state->settingsPart().updateSetting("sound_feedback", "true"));
  // Comparing pointers shows that the widget itself was kept, which equal text would not prove.
  EXPECT_EQ(banner(), before);
  await(state->settingsPart().updateSetting("hotkey", "Control+Alt+Space"));
  // The banner is looked up again because a changed shortcut may replace the widget, leaving the
  // earlier pointer unusable.
  ASSERT_NE(banner(), nullptr);
  EXPECT_EQ(banner()->sentence()->text(), "Press Ctrl+Alt+Space and talk");
}

// The dictation rows follow the dictation: a setting that changes nothing they show leaves
// them as built, a dictation state builds them again.
TEST_F(HomeScreenTest, ASettingChangeDoesNotRebuildTheDictationRows) {
  open();
  // Opening the screen may already have built the rows, so the test counts from here. Two setting
  // changes must leave the number as it is, and one dictation state must raise it by exactly one.
  const int built = screen->rebuilds();
  await(state->settingsPart().updateSetting("sound_feedback", "false"));
  await(state->settingsPart().updateSetting("voice_bar", "false"));
  // Lets pending work run, so that a delayed rebuild would be counted too.
  ui::state::testing::settle();
  EXPECT_EQ(screen->rebuilds(), built);
  sendState({{"state", "listening"}});
  EXPECT_EQ(screen->rebuilds(), built + 1);
}

}  // namespace
}  // namespace quendrile::screens::home
