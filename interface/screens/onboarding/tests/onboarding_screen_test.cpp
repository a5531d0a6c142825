// The onboarding screen over a real application state: the plan comes from the core for the
// native status the scripted native end answers, and every notice follows the state.
#include "interface/screens/onboarding/onboarding_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_text.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/screens/onboarding/keyboard_probe.h"
#include "interface/screens/onboarding/testing/native_statuses.h"
#include "interface/state/detached_task.h"
#include "interface/state/tests/state_fixture.h"

// Readable texts in test failures.
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << texts.join(", ").toStdString();
}

namespace quendrile::screens::onboarding {
namespace {

using channel::Value;
using design::QdButton;
using design::QdButtonKind;
using design::QdNotice;
using design::QdProgress;
using native::OnboardingPlan;
using native::OnboardingStep;
using testing::freshStatus;
using testing::grantedStatus;
using testing::withoutModel;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

// Finds a step for editing; null when the plan has none with that id. The pointer goes into the
// plan's own list, so it is good only until steps are added or removed. The plan adjusters below
// dereference it directly and therefore rely on the step being there.
OnboardingStep* stepOf(OnboardingPlan& plan, const std::string& id) {
  for (auto& step : plan.steps) {
    if (step.id == id) return &step;
  }
  return nullptr;
}

// Runs the real screen on a real state whose two ends are scripted: `native` answers the
// platform's status and `store` hands out settings and plans. A test scripts both, calls open(),
// then looks widgets up by object name. What the screen asks of its host ends up in `panes` and
// `actions`.
class OnboardingScreenTest : public ui::state::testing::StateFixture {
 protected:
  OnboardingScreenTest() {
    // The saved shortcut lets the fully granted status read as ready. Tests that want the shortcut
    // card take it away again with unsetHotkey or clearHotkey.
    store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}, {"hotkey", "RightAlt"}};
    native.answer("status", Value(freshStatus()));
  }
  // The screen has to go first. Members are destroyed in reverse order, so `panes`, `actions` and
  // `onAction`, which its callbacks use, would otherwise be gone before it.
  ~OnboardingScreenTest() override { screen.reset(); }

 public:
  // What the layout cases do to the loaded state.
  void clearHotkey() {
    // The hook changes only settings read after it is set, so it comes before the update that
    // makes the state read them again.
    unsetHotkey();
    await(state->settingsPart().updateSetting("sound_feedback",
                                              "true"));  // the settings are read again
  }
  // The settings read from now on carry no shortcut.
  void unsetHotkey() {
    store.adjustSettings = [](native::AppSettings& settings) { settings.hotkey.clear(); };
  }
  void failShortcutRetry() {
    // Scripted before the refresh, because it is during the refresh that the state asks for the
    // registration again and meets this refusal.
    native.answer("retryHotkey", Value(false));
    await(state->readinessPart().refreshFromPlatform());
  }
  void reportUnknownAction() { state->readinessPart().reportUnhandledAction("teleport"); }

 protected:
  // Only scripts the next answer. The state and the screen keep the old status until something
  // reads the platform again, such as loaded(), refreshFromPlatform() or a press on a re-check
  // button.
  void status(Value::Map map) { native.answer("status", Value(std::move(map))); }
  // Loaded with everything granted but the shortcut unregistered, and asking the native side
  // to register it again failing: the relaunch notice shows.
  void loadNeedingRelaunch() {
    Value::Map needing = grantedStatus();
    needing["hotkeyRegistered"] = false;
    status(needing);
    native.answer("retryHotkey", Value(false));
    loaded();
    await(state->readinessPart().refreshFromPlatform());
  }

  // Loads the state only when the test has not made one. A test that called make() alone therefore
  // opens the screen without a plan, and one that needs a special load does it before this call. A
  // further call replaces the screen but keeps the state.
  OnboardingScreen& open() {
    if (!state) loaded();
    screen = std::make_unique<OnboardingScreen>(
        *state, [this](const std::string& pane) { panes.push_back(pane); },
        [this](const OnboardingStep& step) {
          // Recorded before `onAction` runs, so the step is in the list even if the test's own
          // reaction changes the state.
          actions.push_back(step);
          if (onAction) onAction(step);
        });
    screen->resize(720, 900);
    screen->show();
    settle();
    return *screen;
  }

  // The widget of that type and name on the page now shown.
  template <class W = QWidget>
  W* shown(const QString& name) const {
    // The screen may hold more widgets of one name than the one on show. isVisibleTo(screen) asks
    // whether the widget would be seen whenever the screen is, so the answer does not depend on
    // the screen's own window being shown.
    for (W* widget : screen->findChildren<W*>(name)) {
      if (widget->isVisibleTo(screen.get())) return widget;
    }
    return nullptr;
  }
  template <class W = QWidget>
  QList<W*> allShown(const QString& name) const {
    QList<W*> found;
    for (W* widget : screen->findChildren<W*>(name)) {
      if (widget->isVisibleTo(screen.get())) found << widget;
    }
    return found;
  }
  // Relies on the object name stepButton gives: "step-button-" and the step's id. It finds the
  // button on a row as well as on the active card, and gives null when the step offers none.
  QdButton* button(const std::string& stepId) const {
    return shown<QdButton>(QStringLiteral("step-button-") + QString::fromStdString(stepId));
  }
  QWidget* row(const std::string& stepId) const {
    return shown(QStringLiteral("step-") + QString::fromStdString(stepId));
  }
  // The block that holds the row, by its name ("permission-group", "model-group", ...).
  QString groupOf(const std::string& stepId) const {
    // Climbs from the row through its parents and stops at the first name ending in "-group". The
    // result is empty when the row is missing or sits outside such a block.
    for (QWidget* at = row(stepId); at; at = at->parentWidget()) {
      if (at->objectName().endsWith("-group")) return at->objectName();
    }
    return {};
  }
  // The texts of the widgets of that name (or inside one of that name) under `inside`.
  std::vector<std::string> texts(QWidget* inside, const char* name) const {
    std::vector<std::string> found;
    if (!inside) return found;
    // The search returns only descendants of `inside`, so parentWidget() below is never null.
    for (QWidget* child : inside->findChildren<QWidget*>()) {
      const bool named = child->objectName() == name || child->parentWidget()->objectName() == name;
      if (!named) continue;
      if (auto* text = dynamic_cast<design::QdText*>(child))
        found.push_back(text->text().toStdString());
      if (auto* label = dynamic_cast<QLabel*>(child)) found.push_back(label->text().toStdString());
    }
    return found;
  }
  QString noticeBody(const QString& name) const {
    auto* notice = qobject_cast<QdNotice*>(screen->block(name));
    // A missing notice and a notice with an empty body both give an empty string; a test that must
    // tell them apart checks the blocks too.
    return notice ? notice->bodyText()->text() : QString();
  }

  std::unique_ptr<OnboardingScreen> screen;
  std::vector<std::string> panes;
  std::vector<OnboardingStep> actions;
  std::function<void(const OnboardingStep&)> onAction;
};

// make() builds the state without loading it, so there is no plan yet. The load then happens under
// the open screen, which has to replace the spinner by itself.
TEST_F(OnboardingScreenTest, WithoutAPlanOnlyTheSpinnerShows) {
  make();
  open();
  EXPECT_EQ(screen->blocks(), QStringList{"onboarding-spinner"});
  await(state->load());
  EXPECT_EQ(screen->blocks().first(), "onboarding-header") << "the plan arrived";
}

// --- The layout matrix ---

struct LayoutCase {
  // The part before the colon becomes the test's name, so it has to differ from case to case.
  const char* name;
  std::function<Value::Map()> status;
  // Edits the plan on its way from the store to the state, for layouts no status leads to.
  std::function<void(OnboardingPlan&)> adjust;
  std::function<void(OnboardingScreenTest&)> reach;  // once the screen shows
  QStringList blocks;
  const char* modelGroup;  // the block holding the model row
  // Buttons by step id and kind; a step missing here shows no button.
  std::map<std::string, QdButtonKind> buttons;
  std::vector<std::string> badges;  // step ids showing a done badge
};

class LayoutTest : public OnboardingScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

// The status and the plan's adjuster are set before the load, since the load reads both. `reach`
// runs after the screen is open and so also checks that the page follows later changes.
TEST_P(LayoutTest, BlocksRowsAndButtons) {
  const LayoutCase& c = GetParam();
  status(c.status());
  store.adjustPlan = c.adjust;
  loaded();
  open();
  // The screen follows what happens to the state while it shows.
  if (c.reach) c.reach(*this);
  EXPECT_EQ(screen->blocks(), c.blocks);
  EXPECT_EQ(groupOf("model").toStdString(), c.modelGroup);
  for (const char* id : {"microphone", "accessibility", "input_monitoring", "model", "hotkey"}) {
    SCOPED_TRACE(id);
    QdButton* shownButton = button(id);
    const auto expected = c.buttons.find(id);
    // The map lists the buttons in full: a step left out of it must show none, which is how the
    // cases check that done and locked rows offer nothing to press.
    if (expected == c.buttons.end()) {
      EXPECT_EQ(shownButton, nullptr);
      continue;
    }
    ASSERT_NE(shownButton, nullptr);
    EXPECT_EQ(shownButton->kind(), expected->second);
    EXPECT_TRUE(shownButton->isEnabled());
  }
  std::vector<std::string> badged;
  // The ids are gathered in the order of this list, so a case has to name its badges in the same
  // order for the vectors to be equal.
  for (const char* id : {"microphone", "accessibility", "input_monitoring", "model"}) {
    if (row(id) && row(id)->findChild<design::QdStatusBadge*>("done-badge")) badged.push_back(id);
  }
  EXPECT_EQ(badged, c.badges);
}

// Functions and not finished maps, so each test builds its own status when it runs and can change
// it freely.
const auto kFresh = [] { return freshStatus(); };
const auto kGranted = [] { return grantedStatus(); };
const auto kGrantedNoModel = [] { return withoutModel(grantedStatus()); };
const QStringList kHeaderAndGroup{"onboarding-header", "permission-group"};
const std::vector<std::string> kPermissions{"microphone", "accessibility", "input_monitoring"};

// Across these cases at most one button is primary. The blocks keep a fixed order: header,
// permission group, then the locked notice with the model group, the active card or the relaunch
// notice, and the failure notice last. The model row sits in the permission group unless a
// permission is locked or there are no permission rows.
INSTANTIATE_TEST_SUITE_P(
    Matrix, LayoutTest,
    ::testing::Values(
        LayoutCase{"fresh: the microphone leads, the model joins the group",
                   kFresh,
                   {},
                   {},
                   kHeaderAndGroup,
                   "permission-group",
                   {{"microphone", QdButtonKind::primary},
                    {"accessibility", QdButtonKind::secondary},
                    {"input_monitoring", QdButtonKind::secondary},
                    {"model", QdButtonKind::secondary}},
                   {}},
        LayoutCase{"blocking accessibility: its row's button is the primary one, no card",
                   [] {
                     Value::Map status = freshStatus();
                     // Makes the microphone row done and badged, so the lead passes to
                     // accessibility: its button turns primary while it stays an ordinary row.
                     status["microphone"] = 3;
                     return status;
                   },
                   {},
                   {},
                   kHeaderAndGroup,
                   "permission-group",
                   {{"accessibility", QdButtonKind::primary},
                    {"input_monitoring", QdButtonKind::secondary},
                    {"model", QdButtonKind::secondary}},
                   {"microphone"}},
        LayoutCase{"permissions granted: the model row leads",
                   kGrantedNoModel,
                   {},
                   {},
                   kHeaderAndGroup,
                   "permission-group",
                   {{"model", QdButtonKind::primary}},
                   {"microphone", "accessibility", "input_monitoring"}},
        LayoutCase{"a locked permission: no button, the notice, the model on its own",
                   [] {
                     // The locked step loses its button and no other button becomes primary in its
                     // stead. The model moves out of the permission group into its own group below
                     // the notice.
                     Value::Map status = freshStatus();
                     status["microphone"] = 1;  // restricted by a device policy
                     return status;
                   },
                   {},
                   {},
                   {"onboarding-header", "permission-group", "locked-notice", "model-group"},
                   "model-group",
                   {{"accessibility", QdButtonKind::secondary},
                    {"input_monitoring", QdButtonKind::secondary},
                    {"model", QdButtonKind::secondary}},
                   {}},
        LayoutCase{"no permission steps: the model row in a group of its own",
                   kGrantedNoModel,
                   [](OnboardingPlan& plan) {
                     // Leaves only the model and the shortcut. Without permission rows the
                     // permission group is not built at all, rather than shown empty.
                     std::erase_if(plan.steps, [](const OnboardingStep& step) {
                       return step.id != "model" && step.id != "hotkey";
                     });
                   },
                   {},
                   {"onboarding-header", "model-group"},
                   "model-group",
                   {{"model", QdButtonKind::primary}},
                   {}},
        LayoutCase{"the shortcut blocks: the active card with its full-width button",
                   kGranted,
                   {},
                   [](OnboardingScreenTest& test) { test.clearHotkey(); },
                   {"onboarding-header", "permission-group", "active-card"},
                   "permission-group",
                   {{"hotkey", QdButtonKind::primary}},
                   {"microphone", "accessibility", "input_monitoring", "model"}},
        LayoutCase{"an empty action label: no button on the row or the card",
                   kGranted,
                   [](OnboardingPlan& plan) {
                     // Both steps are reopened and lose their labels, one for the card and one for
                     // a row. `blocking` and `ready` are changed along with them, so the plan
                     // agrees with itself and the shortcut gets the card.
                     stepOf(plan, "hotkey")->status = "todo";
                     stepOf(plan, "hotkey")->actionLabel.clear();
                     stepOf(plan, "microphone")->status = "todo";
                     stepOf(plan, "microphone")->actionLabel.clear();
                     plan.blocking = "hotkey";
                     plan.ready = false;
                   },
                   {},
                   {"onboarding-header", "permission-group", "active-card"},
                   "permission-group",
                   {},
                   {"accessibility", "input_monitoring", "model"}},
        LayoutCase{"ready: every row done, nothing else",
                   kGranted,
                   {},
                   {},
                   kHeaderAndGroup,
                   "permission-group",
                   {},
                   {"microphone", "accessibility", "input_monitoring", "model"}},
        LayoutCase{"a failed shortcut registration: the relaunch notice",
                   [] {
                     Value::Map status = grantedStatus();
                     // This status is one half of the case; `reach` adds the refused retry, after
                     // which the relaunch notice shows. All rows stay done, since permissions and
                     // model are untouched.
                     status["hotkeyRegistered"] = false;
                     return status;
                   },
                   {},
                   [](OnboardingScreenTest& test) { test.failShortcutRetry(); },
                   {"onboarding-header", "permission-group", "relaunch-notice"},
                   "permission-group",
                   {},
                   {"microphone", "accessibility", "input_monitoring", "model"}},
        LayoutCase{"a failure text: the failure notice last",
                   [] {
                     Value::Map status = freshStatus();
                     // Uses the locked layout, which already has the most blocks, to show that the
                     // failure notice still comes after the model group.
                     status["microphone"] = 1;
                     return status;
                   },
                   {},
                   [](OnboardingScreenTest& test) { test.reportUnknownAction(); },
                   {"onboarding-header", "permission-group", "locked-notice", "model-group",
                    "failure-notice"},
                   "model-group",
                   {{"accessibility", QdButtonKind::secondary},
                    {"input_monitoring", QdButtonKind::secondary},
                    {"model", QdButtonKind::secondary}},
                   {}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so other characters become
      // underscores: "a locked permission: no button, ..." gives "a_locked_permission". The cast
      // to unsigned char is needed because isalnum is undefined for negative values.
      std::string name;
      for (const char ch : std::string(info.param.name)) {
        if (ch == ':') break;
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      }
      return name;
    });

// --- This system ---

// Every state of this system's plan: what the rows say and that their buttons read the system
// again, never a settings pane or a policy.
TEST_F(OnboardingScreenTest, OnLinuxTheStepsSayWhatToChangeAndCheckAgain) {
  struct Case {
    const char* name;
    // Applied to a new copy of the granted status each time, so a case changes just what it names
    // and nothing carries over.
    std::function<void(Value::Map&)> change;
    QStringList blocks;
    std::vector<std::string> buttons;    // step ids with a "Check again" button
    std::vector<std::string> explained;  // step ids whose row says what to change
  };
  const Case cases[] = {
      {"all present", [](Value::Map&) {}, kHeaderAndGroup, {}, {}},
      {"no sound server",
       [](Value::Map& status) { status["microphone"] = 2; },
       kHeaderAndGroup,
       {"microphone"},
       {"microphone"}},
      {"wayland session",
       [](Value::Map& status) {
         status["accessibility"] = "notGranted";
         status["inputMonitoring"] = "denied";
       },
       {"onboarding-header", "permission-group", "locked-notice", "model-group"},
       {"accessibility"},
       {"accessibility"}},
      {"no accessibility bus",
       [](Value::Map& status) { status["passwordFieldCheck"] = false; },
       kHeaderAndGroup,
       {"password_fields"},
       {"password_fields"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old screen goes before the status changes, so every case opens its screen on the new
    // plan instead of following the step from one case to the next.
    screen.reset();
    store.platform = "linux";
    Value::Map now = grantedStatus();
    c.change(now);
    status(now);
    // The state is loaded once and kept. Later cases bring their status in through a refresh, so
    // they also show that the plan recovers from the case before.
    if (state) {
      await(state->readinessPart().refreshFromPlatform());
    } else {
      loaded();
    }
    open();
    EXPECT_EQ(screen->blocks(), c.blocks);
    for (const char* id : {"microphone", "accessibility", "password_fields"}) {
      SCOPED_TRACE(id);
      ASSERT_NE(row(id), nullptr);
      EXPECT_EQ(groupOf(id), "permission-group");
      const bool hasButton = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
      ASSERT_EQ(button(id) != nullptr, hasButton);
      if (hasButton) {
        EXPECT_EQ(button(id)->label(), "Check again");
      }
      const bool explained =
          std::find(c.explained.begin(), c.explained.end(), id) != c.explained.end();
      // The explanation is expected exactly once on a row that needs a change and not at all on
      // the others; no row names a settings path here.
      EXPECT_EQ(texts(row(id), "step-why").size(), explained ? 1u : 0u);
      EXPECT_TRUE(texts(row(id), "step-settings-path").empty());
    }
    // This system's plan has no such step, and that holds in the Wayland case too, where the
    // status does report input monitoring as denied.
    EXPECT_EQ(row("input_monitoring"), nullptr);
    if (c.blocks.contains("locked-notice")) {
      EXPECT_EQ(noticeBody("locked-notice").toStdString(),
                "This session does not let Quendrile hear its shortcut or type into other "
                "apps. Log out, choose an X11 session at the login screen, and log in again.");
    }
    for (const std::string& id : c.buttons) {
      // Empties the log, so the single plan read counted below can only come from the click.
      forgetCalls();
      status(grantedStatus());
      button(id)->click();
      settle();
      // The screen handles a re-check itself: neither the step callback nor the settings callback
      // of the host is called.
      EXPECT_TRUE(actions.empty()) << id;
      EXPECT_TRUE(panes.empty()) << id;
      EXPECT_EQ(log->only("store:onboarding_plan").size(), 1u) << id << ": the button re-checks";
      EXPECT_EQ(button(id), nullptr) << id << ": the new plan shows it present";
      break;  // the state is all present now
    }
  }
}

// Reading the system again takes a while: the button shows that it is checking meanwhile.
TEST_F(OnboardingScreenTest, CheckAgainShowsItIsCheckingUntilTheAnswerComes) {
  store.platform = "linux";
  Value::Map missing = grantedStatus();
  // Missing before and after the check, so the row keeps its button and the end of the busy state
  // can be seen on it.
  missing["microphone"] = 2;  // no sound server
  status(missing);
  loaded();
  open();
  ASSERT_NE(button("microphone"), nullptr);
  EXPECT_FALSE(button("microphone")->busy());
  // Keeps the next status request unanswered. Otherwise the check could be over before the test
  // had a chance to see the busy button.
  native.hold("status");
  button("microphone")->click();
  // One held request proves that the click has started the check. Only then is it meaningful to
  // look for the busy state.
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  settle();
  ASSERT_NE(button("microphone"), nullptr);
  EXPECT_TRUE(button("microphone")->busy());
  EXPECT_FALSE(button("microphone")->isEnabled()) << "a second press waits for the first";
  native.answerHeld();
  // Looks the button up anew on each turn and allows for none, because the arriving plan may build
  // the row again.
  ASSERT_TRUE(spinUntil([&] { return button("microphone") && !button("microphone")->busy(); }));
  EXPECT_TRUE(button("microphone")->isEnabled());
}

// --- Rows ---

TEST_F(OnboardingScreenTest, SettingsStepsShowWhyAndPathAndReCheck) {
  struct Case {
    const char* name;
    const char* accessibility;  // the native word
    const char* action;
    const char* path;
  };
  const Case cases[] = {
      {"not allowed yet", "denied", "open_settings",
       "System Settings › Privacy & Security › Accessibility"},
      {"allowed but not working", "grantedButNotWorking", "re_add_in_settings",
       "System Settings › Privacy & Security › Accessibility — select Quendrile, press −, then + "
       "and add it again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.reset();
    actions.clear();
    Value::Map before = freshStatus();
    before["accessibility"] = c.accessibility;
    status(before);
    if (state) {
      await(state->readinessPart().refreshFromPlatform());
    } else {
      loaded();
    }
    open();
    QdButton* fix = button("accessibility");
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->label(), "Check again") << "no settings pane to open on this desktop";
    EXPECT_EQ(texts(row("accessibility"), "step-why"),
              std::vector<std::string>{"This is what lets Quendrile place text at your cursor "
                                       "instead of making you copy and paste."});
    EXPECT_EQ(texts(row("accessibility"), "step-settings-path"), std::vector<std::string>{c.path});
    EXPECT_TRUE(texts(row("microphone"), "step-why").empty()) << "asked for in the app";

    forgetCalls();
    // Changes the scripted answer only; the screen still shows the old plan. The click has to read
    // the platform for the button to disappear.
    status(grantedStatus());
    fix->click();
    settle();
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(panes.empty());
    EXPECT_EQ(log->only("store:onboarding_plan").size(), 1u) << "the button re-checks";
    EXPECT_EQ(button("accessibility"), nullptr) << "the new plan shows the permission granted";
  }
}

TEST_F(OnboardingScreenTest, WithSettingsPanesTheStepOpensItsPaneWithoutReChecking) {
  open();
  // Switches off the re-check in place of settings links while the screen is open. The button goes
  // from "Check again" back to the plan's own label, and the explanation leaves the row. The
  // button is therefore looked up after this call.
  screen->setOpensSystemSettings(true);
  QdButton* open = button("accessibility");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->label(), "Open settings");
  EXPECT_TRUE(texts(row("accessibility"), "step-why").empty());
  forgetCalls();
  open->click();
  settle();
  // The host receives the step's settings target, not the step: this path goes through the first
  // callback, and `actions` stays empty.
  EXPECT_EQ(panes, std::vector<std::string>{"accessibility"});
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(log->only("store:onboarding_plan").empty());
}

TEST_F(OnboardingScreenTest, TheStepActionReceivesTheStepOfTheButton) {
  struct Case {
    const char* name;
    std::function<Value::Map()> status;
    // False takes the shortcut out of the settings, which turns the shortcut into the blocking
    // step and gives it the card.
    bool shortcut;
    std::string stepId;
    std::string action;
  };
  const Case cases[] = {
      {"microphone", kFresh, true, "microphone", "request_in_app"},
      {"input monitoring", kFresh, true, "input_monitoring", "request_in_app"},
      {"model", kFresh, true, "model", "download_model"},
      {"shortcut card", kGranted, false, "hotkey", "choose_hotkey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.reset();
    actions.clear();
    status(c.status());
    if (!state) loaded();
    // Drops the hook a former case may have left, so that each case starts from settings with a
    // shortcut and removes it only if it says so.
    store.adjustSettings = nullptr;
    if (!c.shortcut) unsetHotkey();
    // Both reads are needed: the update makes the state read the settings again, and the refresh
    // brings in the case's status and a plan to match.
    await(state->settingsPart().updateSetting("sound_feedback", "true"));
    await(state->readinessPart().refreshFromPlatform());
    open();
    QdButton* pressed = button(c.stepId);
    ASSERT_NE(pressed, nullptr);
    pressed->click();
    // Checked straight after the click, without running events: the button calls the host's
    // callback directly.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].id, c.stepId);
    EXPECT_EQ(actions[0].action, c.action);
    // A copy, because stepOf needs a plan it may modify and the state gives out a read-only one.
    OnboardingPlan plan = *state->readinessPart().plan();
    EXPECT_EQ(actions[0], *stepOf(plan, c.stepId)) << "the whole step, as the plan holds it";
  }
}

// Follows a failure all the way round. The click hands the step to `onAction`, which reports the
// action to the state; the state keeps it as an error, and the screen shows that error as its last
// block. Dismiss clears the error in the state, and the notice goes with it.
TEST_F(OnboardingScreenTest, AnUnknownActionEndsInTheFailureNoticeUntilDismissed) {
  store.adjustPlan = [](OnboardingPlan& plan) {
    stepOf(plan, "hotkey")->action = "teleport";
    stepOf(plan, "hotkey")->actionLabel = "Beam me";
  };
  status(grantedStatus());
  // With no shortcut in the settings the altered step is the open one and gets a button to press.
  // Set before open(), which does the loading.
  unsetHotkey();
  // What the host does with a step it does not know.
  onAction = [this](const OnboardingStep& step) {
    state->readinessPart().reportUnhandledAction(step.action);
  };
  open();
  ASSERT_NE(button("hotkey"), nullptr);
  button("hotkey")->click();
  settle();
  EXPECT_EQ(screen->blocks().last(), "failure-notice");
  auto* notice = qobject_cast<QdNotice*>(screen->block("failure-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->titleText()->text(), "That did not go through");
  EXPECT_EQ(notice->bodyText()->text(), "unhandled onboarding action: teleport");
  ASSERT_NE(notice->actionButton(), nullptr);
  EXPECT_EQ(notice->actionButton()->label(), "Dismiss");

  notice->actionButton()->click();
  settle();
  // Checks the state as well as the page: hiding the notice alone would let the error come back at
  // the next rebuild.
  EXPECT_FALSE(state->settingsPart().error().has_value());
  EXPECT_FALSE(screen->blocks().contains("failure-notice"));
}

TEST_F(OnboardingScreenTest, AFailedReCheckKeepsThePlanAndShowsTheCoreMessage) {
  open();
  // The first refresh meets this failure and the second does not. In between, the header and the
  // group still come from the last good plan, with the notice added below.
  store.failWithCore("onboarding_plan", 1, "the plan could not be read");
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_EQ(screen->blocks(),
            (QStringList{"onboarding-header", "permission-group", "failure-notice"}));
  EXPECT_EQ(noticeBody("failure-notice"), "the plan could not be read");
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_EQ(screen->blocks(), kHeaderAndGroup) << "a later refresh clears it";
}

TEST_F(OnboardingScreenTest, TheRelaunchNoticeRestartsTheApp) {
  // Has to come before open(), which would otherwise load the state with the constructor's fresh
  // status.
  loadNeedingRelaunch();
  open();
  auto* notice = qobject_cast<QdNotice*>(screen->block("relaunch-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->titleText()->text(), "One restart and the shortcut is live");
  EXPECT_EQ(notice->kind(), design::QdNoticeKind::info);
  forgetCalls();
  notice->actionButton()->click();
  settle();
  EXPECT_EQ(native.callsOf("relaunch").size(), 1u);
}

// --- The library entry ---

// The host's entry: a line that brings its own gaps.
QWidget* entryWidget() {
  auto* entry = new QWidget;
  entry->setObjectName("local-library-entry");
  auto* column = new QVBoxLayout(entry);
  // The 16 pixels above and below are the entry's own space. This is why the block after it is
  // expected to follow without a further gap.
  column->setContentsMargins(0, 16, 0, 16);
  auto* open = new QPushButton("Open Library");
  open->setObjectName("open-local-library");
  column->addWidget(open);
  return entry;
}

TEST_F(OnboardingScreenTest, TheLibraryEntrySitsBelowTheStepsAndLivesAcrossRebuilds) {
  // Gives a page with the relaunch notice, and the unknown action below adds the failure notice.
  // The entry thus has a block with a button on either side, which the position and Tab order
  // checks need.
  loadNeedingRelaunch();
  open();
  reportUnknownAction();
  settle();
  // Without an entry: the gap between the relaunch notice and the failure notice.
  const QStringList before = screen->blocks();
  ASSERT_TRUE(before.contains("relaunch-notice"));
  ASSERT_EQ(before.last(), "failure-notice");
  const QString above = before.at(before.size() - 2);
  // QRect::bottom() is the last row inside the rectangle, so one more is taken off. For example, a
  // block at 100 with height 50 has its bottom at 149, and a next block at 162 gives a gap of 12.
  const int gap =
      screen->block("failure-notice")->y() - screen->block(above)->geometry().bottom() - 1;

  // A QPointer turns null when its widget is deleted. That is how this test tells an entry that
  // survives a rebuild from one the screen has let go.
  QPointer<QWidget> entry = entryWidget();
  screen->setLibraryEntry(entry);
  settle();
  QStringList expected = before;
  // The failure notice is last in the list, so inserting at size - 1 puts the entry directly
  // before it.
  expected.insert(expected.size() - 1, "local-library-entry");
  EXPECT_EQ(screen->blocks(), expected);
  ASSERT_TRUE(entry->isVisibleTo(screen.get()));
  // It follows the space after the block above it; its own gaps do the rest.
  EXPECT_EQ(entry->y(), screen->block(above)->geometry().bottom() + 1 + gap);
  EXPECT_EQ(screen->block("failure-notice")->y(), entry->geometry().bottom() + 1);
  // Tab reaches it after the steps' buttons and before the failure notice's.
  const auto tabOrder = [&](const QWidget* wanted) {
    // Counts the widgets passed in the focus chain, starting after the screen. The chain is a
    // ring, so coming back to the screen ends the search with -1. It also holds widgets Tab would
    // skip, so the numbers serve to compare order and not to count key presses.
    int index = 0;
    for (QWidget* at = screen->nextInFocusChain(); at != screen.get();
         at = at->nextInFocusChain(), ++index) {
      if (at == wanted) return index;
    }
    return -1;
  };
  auto* relaunch = qobject_cast<QdNotice*>(screen->block("relaunch-notice"));
  auto* failure = qobject_cast<QdNotice*>(screen->block("failure-notice"));
  ASSERT_TRUE(relaunch && relaunch->actionButton() && failure && failure->actionButton());
  const int entryButton = tabOrder(entry->findChild<QPushButton*>("open-local-library"));
  EXPECT_LT(tabOrder(relaunch->actionButton()), entryButton);
  EXPECT_LT(entryButton, tabOrder(failure->actionButton()));

  // A rebuild (the failure dismissed) keeps the same widget in its place.
  state->settingsPart().dismissFailure();
  settle();
  // The page was built anew around the entry. Had the old page taken its children down with it,
  // this pointer would be null.
  ASSERT_FALSE(entry.isNull());
  EXPECT_EQ(screen->blocks().last(), "local-library-entry");
  EXPECT_TRUE(entry->isVisibleTo(screen.get()));

  // The entry decides its own visibility, and a rebuild keeps the choice either way.
  entry->hide();
  // Reporting the failure again forces a rebuild while the entry is hidden. A rebuild that simply
  // showed what it puts in the page would undo the host's choice.
  reportUnknownAction();
  settle();
  ASSERT_FALSE(entry.isNull());
  // blocks() lists what has a place on the page, hidden or not, so membership and visibility are
  // checked separately.
  EXPECT_TRUE(screen->blocks().contains("local-library-entry"));
  EXPECT_FALSE(entry->isVisibleTo(screen.get()));
  entry->show();
  settle();
  EXPECT_TRUE(entry->isVisibleTo(screen.get()));
  // The rebuilt page keeps the Tab order.
  relaunch = qobject_cast<QdNotice*>(screen->block("relaunch-notice"));
  // Looked up again along with the relaunch notice, because the pointers from before may belong to
  // a page that no longer exists.
  failure = qobject_cast<QdNotice*>(screen->block("failure-notice"));
  ASSERT_TRUE(relaunch && relaunch->actionButton() && failure && failure->actionButton());
  const int rebuiltEntryButton = tabOrder(entry->findChild<QPushButton*>("open-local-library"));
  EXPECT_LT(tabOrder(relaunch->actionButton()), rebuiltEntryButton);
  EXPECT_LT(rebuiltEntryButton, tabOrder(failure->actionButton()));
  state->settingsPart().dismissFailure();
  settle();
  EXPECT_TRUE(entry->isVisibleTo(screen.get()));

  // Another entry replaces it; none removes it.
  QPointer<QWidget> second = entryWidget();
  screen->setLibraryEntry(second);
  settle();
  // The screen owns its entry: the first one is deleted once the pending events have run, and the
  // second stands in the same place.
  EXPECT_TRUE(entry.isNull());
  EXPECT_EQ(screen->blocks().last(), "local-library-entry");
  screen->setLibraryEntry(nullptr);
  settle();
  // Null is the way to take the entry off, and it deletes the widget too, so a host cannot keep it
  // for later use.
  EXPECT_TRUE(second.isNull());
  EXPECT_FALSE(screen->blocks().contains("local-library-entry"));
}

TEST_F(OnboardingScreenTest, WithoutAPlanTheLibraryEntryWaitsUnseen) {
  make();
  open();
  QPointer<QWidget> entry = entryWidget();
  screen->setLibraryEntry(entry);
  settle();
  // The entry is accepted but is no block yet, since only a page built from a plan has a place for
  // it.
  EXPECT_EQ(screen->blocks(), QStringList{"onboarding-spinner"});
  // Showing itself while no page holds it puts nothing over the spinner.
  entry->show();
  settle();
  EXPECT_FALSE(entry->isVisibleTo(screen.get()));
  // The waiting entry is hidden, not dropped, so the host need not set it again when the plan
  // comes.
  ASSERT_FALSE(entry.isNull());
  // The plan arrives: the entry takes its place, shown as it chose.
  await(state->load());
  settle();
  EXPECT_TRUE(screen->blocks().contains("local-library-entry"));
  EXPECT_TRUE(entry->isVisibleTo(screen.get()));
}

// --- The model row ---

TEST_F(OnboardingScreenTest, TheModelRowRepairsAndReportsAFailedDownload) {
  Value::Map corrupt = grantedStatus();
  // The file is still reported as present but does not load. That pair is what makes the row offer
  // a repair in place of a first download, and the damage text takes the place of the usual
  // explanation.
  corrupt["modelLoads"] = false;
  status(corrupt);
  open();
  ASSERT_NE(button("model"), nullptr);
  EXPECT_EQ(button("model")->label(), "Download again");
  EXPECT_EQ(texts(row("model"), "model-damaged"),
            std::vector<std::string>{"The model file /models/ggml-large-v3-turbo-q5_0.bin is "
                                     "damaged and cannot be loaded. Put a good copy in its place "
                                     "and choose Check again, or download it again."})
      << "the repair names the damaged file";
  EXPECT_TRUE(texts(row("model"), "step-why").empty());

  Value::Map unaddressed = grantedStatus();
  unaddressed["modelPresent"] = false;
  unaddressed["modelURL"] = "";
  status(unaddressed);
  // Moves the open screen from the damaged file to no file, so the row is looked up again below.
  await(state->readinessPart().refreshFromPlatform());
  // This attempt fails, and its message appears under the row rather than in the page's failure
  // notice. The button stays for another try.
  await(state->readinessPart().downloadModel());
  auto* failed = row("model")->findChild<QdNotice*>("download-failed-notice");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->titleText()->text(), "The model did not download");
  EXPECT_EQ(failed->bodyText()->text(), "This platform cannot download models yet.");
  EXPECT_TRUE(texts(row("model"), "step-why").empty()) << "one block under the row";
  EXPECT_NE(button("model"), nullptr) << "the download can be tried again";
}

// Without a network a user copies the model file into the folder the row names and checks
// again: the native side loads the model again and the plan follows, with no restart.
struct CheckAgainCase {
  const char* name;
  bool present;  // the status after the check: the file is in the folder
  bool loads;    // ... and the native side loads it
  bool done;     // the model step reads as done
  bool damaged;  // the row names the file as damaged
  bool hint;     // the row says where to copy the file
};

class CheckAgainTest : public OnboardingScreenTest,
                       public ::testing::WithParamInterface<CheckAgainCase> {};

// Starts without a model and with a failed download, then presses Check again. The click asks the
// native side to load the model, reads the plan again and clears the old failure. What the row
// shows afterwards depends only on whether the file is present and loads.
TEST_P(CheckAgainTest, ReadsTheModelsFolderAgain) {
  const CheckAgainCase& c = GetParam();
  Value::Map absent = grantedStatus();
  absent["modelPresent"] = false;
  absent["modelLoads"] = false;
  absent["modelURL"] = "";
  status(absent);
  open();
  // A download tried without a network left its failure under the row.
  await(state->readinessPart().downloadModel());
  ASSERT_NE(row("model")->findChild<QdNotice*>("download-failed-notice"), nullptr);
  EXPECT_EQ(texts(row("model"), "model-copy-hint"),
            std::vector<std::string>{"No network? Copy ggml-large-v3-turbo-q5_0.bin into "
                                     "/models, then choose Check again."});
  // A button of its own beside the step's button, so the user can check the folder without giving
  // up the download.
  auto* check = shown<QdButton>("model-check-button");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->label(), "Check again");
  ASSERT_NE(button("model"), nullptr) << "the download stays on offer";

  Value::Map after = absent;
  after["modelPresent"] = c.present;
  after["modelLoads"] = c.loads;
  // The native side reads the folder when it is asked to load the model.
  native.answer("activate", [this, after](const Value&) {
    status(after);
    return channel::Reply(Value(after.at("modelLoads")));
  });
  // Needed for the wait below, which looks for a plan read in the log and would be satisfied at
  // once by an earlier one.
  forgetCalls();
  check->click();
  ASSERT_TRUE(
      native::testing::spinUntil([&] { return !log->only("store:onboarding_plan").empty(); }));
  // The plan has been read by now, but the page follows it through events that still have to run.
  settle();

  ASSERT_EQ(native.callsOf("activate").size(), 1u);
  EXPECT_FALSE(state->readinessPart().downloadError().has_value())
      << "the old network failure is gone";
  EXPECT_EQ(row("model")->findChild<QdNotice*>("download-failed-notice"), nullptr);
  const OnboardingStep* model = state->readinessPart().plan()->step("model");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->isDone(), c.done);
  // The check stays on offer for as long as the model is not done, a damaged file included, and
  // leaves with the step.
  EXPECT_EQ(shown<QdButton>("model-check-button") != nullptr, !c.done);
  EXPECT_EQ(texts(row("model"), "model-damaged").size(), c.damaged ? 1u : 0u);
  if (c.damaged) {
    EXPECT_NE(texts(row("model"), "model-damaged")[0].find(
                  "/models/ggml-large-v3-turbo-q5_0.bin is damaged"),
              std::string::npos);
  }
  EXPECT_EQ(texts(row("model"), "model-copy-hint").size(), c.hint ? 1u : 0u);
}

// The three outcomes of a check. The copy hint shows only while no file is there; once a file is
// found that does not load, the damage text replaces it. Either way the step stays open.
INSTANTIATE_TEST_SUITE_P(
    ModelRow, CheckAgainTest,
    ::testing::Values(CheckAgainCase{"a copied file loads", true, true, true, false, false},
                      CheckAgainCase{"a copied file is damaged", true, false, false, true, false},
                      CheckAgainCase{"nothing copied yet", false, false, false, false, true}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may not contain spaces: "a copied file loads" becomes "a_copied_file_loads".
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

TEST_F(OnboardingScreenTest, ThePlansOwnProgressReadsAsAFraction) {
  status(kGrantedNoModel());
  store.adjustPlan = [](OnboardingPlan& plan) {
    OnboardingStep* model = stepOf(plan, "model");
    model->status = "in_progress";
    model->action = "wait";
    // No download is running, so the bar takes the plan's number: 42 percent becomes the fraction
    // 0.42 for the bar and returns as 42 in the label.
    model->progress = 42;
  };
  open();
  auto* bar = row("model")->findChild<QdProgress*>("download-progress");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->value().has_value());
  EXPECT_DOUBLE_EQ(*bar->value(), 0.42);
  EXPECT_EQ(bar->labelText()->text(), "Downloading — 42%");
  EXPECT_EQ(button("model"), nullptr) << "no button while downloading";
}

// Adds a local model server and a temporary models folder, so a download really runs and can be
// stopped part way. Tests set the route themselves, most of them through startStalled.
class RunningDownloadTest : public OnboardingScreenTest {
 protected:
  RunningDownloadTest() {
    Value::Map served = kGrantedNoModel();
    served["modelsDirectory"] = models.filePath("models").toStdString();
    served["model"] = "model.bin";
    served["modelSizeMB"] = 0;
    // Members are built before the constructor's body runs, so the server already has an address
    // and the folder a path to put into the status.
    served["modelURL"] = server.url("/model");
    status(served);
  }

  // The user presses Download (the host starts the state's download); the server stops part
  // way.
  void startStalled(native::testing::ModelRoute route) {
    // Of a body of 1000 bytes, 426 arrive. That holds the fraction at 0.426, which a label has to
    // round up to 43.
    route.stallAfter = 426;
    server.route("/model", route);
    // Plays the host's part. The download runs detached because it has to go on after the click
    // has returned.
    onAction = [this](const OnboardingStep& step) {
      if (step.action == "download_model")
        ui::state::runDetached(state->readinessPart().downloadModel(), "download");
    };
    open();
    ASSERT_NE(button("model"), nullptr);
    button("model")->click();
    // Returns as soon as the state holds a download, which may be before the first byte. A test
    // that needs a certain progress waits for it afterwards.
    ASSERT_TRUE(
        native::testing::spinUntil([&] { return state->readinessPart().download() != nullptr; }));
  }

  // A stalled download would never end by itself. Disposing of the state stops it, and the wait
  // makes sure it is gone before the server and the folder are destroyed, which happens after this
  // body. Without a state there is nothing to stop.
  ~RunningDownloadTest() override {
    if (!state) return;
    state->dispose();
    EXPECT_TRUE(
        native::testing::spinUntil([&] { return state->readinessPart().download() == nullptr; }));
  }

  QTemporaryDir models;
  native::testing::LoopbackModelServer server;
};

TEST_F(RunningDownloadTest, NoDownloadStartsUntilTheUserAsks) {
  server.route("/model", native::testing::modelRoute(200, QByteArray(1000, 'w')));
  open();
  // The load has already happened in open(); a refresh is the other moment at which a download
  // could start by itself, so both are covered before the server's requests are checked.
  await(state->readinessPart().refreshFromPlatform());
  settle();
  EXPECT_TRUE(server.requests().empty()) << "the plan asks for the model, the user has not";
  EXPECT_EQ(state->readinessPart().download(), nullptr);
  EXPECT_FALSE(state->readinessPart().autoPrepareStarted());
  ASSERT_NE(button("model"), nullptr);
  EXPECT_EQ(button("model")->label(), "Download");
  EXPECT_EQ(texts(row("model"), "model-copy-hint").size(), 1u);
}

TEST_F(RunningDownloadTest, AKnownFractionShowsTheRoundedPercent) {
  auto route = native::testing::modelRoute(200, QByteArray(1000, 'w'));
  // Sends the body in small pieces, so progress climbs in steps. The test therefore waits for
  // 0.426 itself, not just for any progress.
  route.chunkSize = 100;
  startStalled(route);
  ASSERT_TRUE(native::testing::spinUntil([&] {
    return state->readinessPart().downloadProgress() &&
           *state->readinessPart().downloadProgress() >= 0.426;
  }));
  settle();
  auto* bar = row("model")->findChild<QdProgress*>("download-progress");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->value().has_value());
  // The bar gets the exact fraction, 426 of 1000, while the label rounds 42.6 to 43.
  EXPECT_DOUBLE_EQ(*bar->value(), 0.426);
  EXPECT_EQ(bar->labelText()->text(), "Downloading — 43%");
  EXPECT_EQ(button("model"), nullptr);
}

TEST_F(RunningDownloadTest, ProgressMovesTheSameBar) {
  auto route = native::testing::modelRoute(200, QByteArray(1000, 'w'));
  startStalled(route);
  ASSERT_TRUE(native::testing::spinUntil(
      [&] { return state->readinessPart().downloadProgress().has_value(); }));
  settle();
  // Guarded pointers to the bar and its row show whether later progress moves them or replaces
  // them; a replaced bar would leave this one null or no longer on the page.
  QPointer<QdProgress> bar = row("model")->findChild<QdProgress*>("download-progress");
  ASSERT_NE(bar, nullptr);
  const QPointer<QWidget> modelRow = row("model");

  struct Step {
    std::optional<double> fraction;
    std::optional<double> value;
    const char* label;
  };
  // The fractions do not only rise. 0.995 already reads as 100% because 99.5 is rounded, the
  // unknown one turns the same bar indeterminate, and 0.05 brings it back with a low number, as
  // when a download starts over.
  const Step steps[] = {{0.9, 0.9, "Downloading — 90%"},
                        {0.995, 0.995, "Downloading — 100%"},
                        {std::nullopt, std::nullopt, "Downloading the speech model"},
                        {0.05, 0.05, "Downloading — 5%"}};
  for (const Step& step : steps) {
    // Emitted by hand, so the test chooses the fractions and does not depend on what the server
    // sends.
    Q_EMIT state->readinessPart().download()->progress(step.fraction);
    settle();
    ASSERT_TRUE(bar) << "the page was built again";
    EXPECT_EQ(row("model"), modelRow.data());
    EXPECT_EQ(bar->value(), step.value);
    EXPECT_EQ(bar->labelText()->text(), step.label);
  }
}

TEST_F(RunningDownloadTest, AnUnknownFractionShowsTheIndeterminateBar) {
  auto route = native::testing::modelRoute(200, QByteArray(1000, 'w'));
  // Without a declared length the downloader cannot tell which part 426 bytes are, so the fraction
  // stays unknown.
  route.declareLength = false;
  startStalled(route);
  // There is no progress value to wait for here, so the test watches the server's count of bytes
  // sent instead.
  ASSERT_TRUE(native::testing::spinUntil([&] { return server.bodyBytesSent() >= 426; }));
  settle();
  ASSERT_NE(state->readinessPart().download(), nullptr);
  auto* bar = row("model")->findChild<QdProgress*>("download-progress");
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->value().has_value());
  EXPECT_EQ(bar->labelText()->text(), "Downloading the speech model");
}

// --- The keyboard probe of the active card ---

TEST_F(OnboardingScreenTest, TheKeyboardCardReChecksWhileItsFieldHasTheFocus) {
  status(grantedStatus());
  store.adjustPlan = [](OnboardingPlan& plan) {
    // Adds a step the core's plan does not have here and names it as blocking, which puts it in
    // the active card. It is this card that carries the keyboard probe.
    OnboardingStep full;
    full.id = "full_access";
    full.status = "todo";
    full.action = "open_settings";
    full.title = "Full Access for the keyboard";
    full.why = "The keyboard needs Full Access.";
    full.actionLabel = "Open settings";
    full.settingsTarget = "keyboard_full_access";
    full.settingsPath = "Settings › Keyboards";
    plan.steps.push_back(full);
    plan.blocking = "full_access";
    plan.ready = false;
  };
  open();
  EXPECT_EQ(screen->blocks().last(), "active-card");
  KeyboardProbe* probe = screen->keyboardProbe();
  ASSERT_NE(probe, nullptr);
  EXPECT_FALSE(probe->probing());
  EXPECT_EQ(texts(screen->block("active-card"), "step-settings-path"),
            std::vector<std::string>{"Settings › Keyboards"});

  screen->activateWindow();
  // The window has to be active first: a field in an inactive window gets no keyboard focus, and
  // the probe would stay idle.
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  // Clears the plan reads made by opening the screen, so the one awaited below has to come from a
  // tick of the probe.
  forgetCalls();
  probe->field()->setFocus(Qt::OtherFocusReason);
  settle();
  ASSERT_TRUE(probe->probing());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return log->only("store:onboarding_plan").size() >= 1; }, 5000));
  // A rebuild on every tick would replace the field the user is typing in, take its focus away and
  // so stop the probe after its first check.
  EXPECT_EQ(screen->keyboardProbe(), probe) << "an unchanged plan keeps the card and its focus";
  EXPECT_TRUE(probe->probing());

  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  EXPECT_FALSE(probe->probing()) << "the window lost the keyboard";
}

}  // namespace
}  // namespace quendrile::screens::onboarding
