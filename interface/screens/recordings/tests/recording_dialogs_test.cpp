// The start and summary-consent dialogs over a real controller: Start needs the participants'
// consent, the summary box follows the account and the workspaces, the model text does not
// block, and what the dialog chose reaches the controller's start.
#include "interface/screens/recordings/recording_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/screens/recordings/recording_page.h"
#include "interface/screens/recordings/tests/screen_fixture.h"
#include "interface/state/account/summary_consent.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::recordings {
namespace {

using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

using channel::Value;

// Builds a workspace in the map shape the channel delivers. The name carries markup on purpose, so
// a test can show that it is displayed literally. Without departments the "departments" key is
// left out instead of holding an empty list; workspace("org-2", {"dept-2"}) gets one department
// named "Dept dept-2".
Value::Map workspace(const std::string& id, std::vector<std::string> departments = {}) {
  Value::Map made{{"id", Value(id)}, {"name", Value("<b>Team " + id + "</b>")}};
  if (departments.empty()) return made;
  Value::List list;
  for (const auto& department : departments)
    list.push_back(Value::map({{"id", department}, {"name", "Dept " + department}}));
  made["departments"] = Value(std::move(list));
  return made;
}

// Puts the desktop form of the recordings view over the fixture's controller. Tests set up the
// account and workspaces first, open a dialog through the page's own controls, and then compare
// what the dialog shows with what the controller holds.
class RecordingDialogsTest : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    loadedWithRecordings();
    view = new RecordingView(*state, true);
    show(view);
  }
  // Goes through the page's Start button, then settles so that the dialog can open before it is
  // looked up. The result is null when no such dialog is open, so callers assert on it first.
  StartDialog* startDialog() {
    view->desktop()->startButton()->click();
    settle();
    settle();
    return openDialog<StartDialog>();
  }
  // The names of the summary controls and lines shown in a saved recording's detail.
  QStringList summaryControlsOfDetail() {
    run(controller->start("en", false, std::nullopt, std::nullopt));
    run(controller->save());
    // The transcription has to be complete before the detail is opened; otherwise the names
    // collected below would describe a recording still being processed.
    EXPECT_EQ(ended(controller->current()), "processing_complete");
    settle();
    QStringList names;
    const auto rows = view->desktop()->rows();
    // ASSERT macros need a function that returns void, so the failure is added by hand. Without
    // it, the empty list returned here would satisfy the test that expects no summary controls,
    // although no detail had been looked at.
    if (rows.empty()) {
      ADD_FAILURE() << "no recording row";
      return names;
    }
    rows.front()->activate();
    settle();
    auto* detail = openDialog<RecordingDetail>();
    if (detail == nullptr) {
      ADD_FAILURE() << "no detail";
      return names;
    }
    for (QWidget* shown : detail->findChildren<QWidget*>()) {
      // Visibility is taken relative to the detail, so a control that exists but was hidden inside
      // it does not count.
      if (shown->isVisibleTo(detail) && shown->objectName().startsWith("recording-summary"))
        names << shown->objectName();
    }
    closeDialogs();
    return names;
  }
  RecordingView* view = nullptr;
};

TEST_F(RecordingDialogsTest, StartNeedsTheConsentBoxAndEscapeStartsNothing) {
  StartDialog* dialog = startDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->startButton()->isEnabled());
  dialog->consentBox()->click();
  EXPECT_TRUE(dialog->startButton()->isEnabled());
  dialog->consentBox()->click();
  EXPECT_FALSE(dialog->startButton()->isEnabled());
  // The third click leaves the box ticked, so Escape is tried while Start is enabled and a
  // recording really could have begun.
  dialog->consentBox()->click();
  QTest::keyClick(dialog, Qt::Key_Escape);
  settle();
  settle();
  EXPECT_EQ(openDialog<StartDialog>(), nullptr);
  // Both sides are checked: the controller holds no recording, and the recorder was not asked for
  // a run.
  EXPECT_TRUE(controller->items().empty());
  EXPECT_TRUE(recorder.runs.empty());
}

TEST_F(RecordingDialogsTest, SignedOutTheSummaryBoxIsDisabledAndExplained) {
  StartDialog* dialog = startDialog();
  ASSERT_NE(dialog, nullptr);
  settle();
  EXPECT_FALSE(dialog->summaryBox()->isEnabled());
  EXPECT_TRUE(dialog->summaryText()->isVisible());
  // The expected text comes from the view's copy table, so rewording the message does not break
  // the test.
  EXPECT_EQ(dialog->summaryText()->text(), view->word("summary_account"));
}

TEST_F(RecordingDialogsTest, ABuildWithSummariesOffersThemInTheDetail) {
  // Counterpart of the test without summaries below: it proves that the helper finds names when
  // there are some, which gives the empty result there its meaning.
  EXPECT_FALSE(summaryControlsOfDetail().isEmpty());
}

class RecordingDialogsWithoutSummariesTest : public RecordingDialogsTest {
 protected:
  void SetUp() override {
    // The flag must be set before the base SetUp, which loads the state and builds the view from
    // it.
    summariesBuiltIn = false;
    RecordingDialogsTest::SetUp();
  }
};

TEST_F(RecordingDialogsWithoutSummariesTest, NothingSpeaksOfASummaryOrASignInForOne) {
  // Confirms that the flag reached the controller; without that, the checks for absence below
  // would be testing the wrong build.
  ASSERT_FALSE(controller->summariesBuiltIn());
  StartDialog* dialog = startDialog();
  ASSERT_NE(dialog, nullptr);
  settle();
  EXPECT_FALSE(dialog->summaryBox()->isVisible());
  EXPECT_FALSE(dialog->summaryText()->isVisible());
  // QdText has no meta-object of its own: the widgets are told apart by their type.
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    auto* text = dynamic_cast<design::QdText*>(child);
    // A text that exists but is hidden says nothing to the user, so only visible ones are
    // compared.
    if (text == nullptr || !text->isVisible()) continue;
    EXPECT_NE(text->text(), view->word("summary_boundary"));
    EXPECT_NE(text->text(), view->word("summary_account"));
  }
  // Closes the start dialog without starting, so the helper below makes its own recording and
  // reads the detail with no other dialog open.
  QTest::keyClick(dialog, Qt::Key_Escape);
  settle();
  EXPECT_EQ(summaryControlsOfDetail(), QStringList{});
}

TEST_F(RecordingDialogsTest, OneWorkspaceIsTakenAndASignOutUnticksTheSummaryBox) {
  offerWorkspaces({workspace("org-1")});
  signIn(std::string("user-1"));
  StartDialog* dialog = startDialog();
  ASSERT_NE(dialog, nullptr);
  // The box depends on the workspace list, so its state means nothing until loading has ended.
  ASSERT_TRUE(spinUntil([&] { return !controller->workspacesLoading(); }));
  settle();
  ASSERT_TRUE(controller->summaryAvailable());
  // One workspace: no drop-down, and the box is enabled.
  EXPECT_EQ(dialog->destination()->workspaceBox(), nullptr);
  EXPECT_TRUE(dialog->summaryBox()->isEnabled());
  dialog->summaryBox()->click();
  settle();
  EXPECT_TRUE(dialog->summaryBox()->isChecked());
  // Signing out has to clear the tick as well as disable the box. Both are checked directly after
  // the call, while the dialog stays open.
  signIn(std::nullopt);
  EXPECT_FALSE(dialog->summaryBox()->isChecked());
  EXPECT_FALSE(dialog->summaryBox()->isEnabled());
  // Signing in again does not tick it back.
  signIn(std::string("user-1"));
  run(controller->checkProcessing());
  // Waits until summaries are available again. Otherwise the box could be unticked merely because
  // the sign-in had not taken effect, and the check would prove nothing.
  ASSERT_TRUE(spinUntil([&] { return controller->summaryAvailable(); }));
  settle();
  EXPECT_FALSE(dialog->summaryBox()->isChecked());
}

TEST_F(RecordingDialogsTest, TheModelTextDoesNotBlockAndTheChoicesReachTheStart) {
  // Set before the dialog opens, so it finds the model not ready. The test then carries on to a
  // successful start, which shows that the text is a notice and not a lock.
  recorder.transcriptionReady = false;
  offerWorkspaces({workspace("org-1", {"dept-1"}), workspace("org-2", {"dept-2"})});
  signIn(std::string("user-1"));
  StartDialog* dialog = startDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !controller->checkingProcessing(); }));
  settle();
  EXPECT_TRUE(dialog->modelText()->isVisible());
  // Several workspaces: nothing is chosen and the box waits for a choice.
  ASSERT_NE(dialog->destination()->workspaceBox(), nullptr);
  EXPECT_FALSE(dialog->summaryBox()->isEnabled());
  QComboBox* workspaces = dialog->destination()->workspaceBox();
  // Names are shown as they are, never as markup.
  EXPECT_EQ(workspaces->itemText(1), QStringLiteral("<b>Team org-2</b>"));
  workspaces->setCurrentIndex(1);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal
  // is sent by hand.
  Q_EMIT workspaces->activated(1);
  settle();
  QComboBox* departments = dialog->destination()->departmentBox();
  ASSERT_NE(departments, nullptr);
  // Unlike the workspace list, this one begins with the entry for the organisation's default, so
  // dept-2, the sole department of org-2, sits at index 1.
  EXPECT_EQ(departments->itemText(0), view->word("summary_org_default"));
  departments->setCurrentIndex(1);
  Q_EMIT departments->activated(1);
  settle();
  dialog = openDialog<StartDialog>();
  ASSERT_TRUE(dialog->summaryBox()->isEnabled());
  // The summary and the participants' consent are separate ticks: the first makes the start carry
  // a workspace, the second enables Start.
  dialog->summaryBox()->click();
  dialog->consentBox()->click();
  ASSERT_TRUE(press(dialog->startButton()));
  ASSERT_TRUE(spinUntil([&] { return controller->current() != nullptr; }));
  settle();
  const auto& started = *controller->current();
  EXPECT_EQ(started.processingLanguage, "en");
  EXPECT_EQ(started.processingAccount, "user-1");
  EXPECT_EQ(started.summaryOrgId, "org-2");
  EXPECT_EQ(started.summaryDeptId, "dept-2");
  EXPECT_EQ(recorder.runs.size(), 1u);
}

TEST_F(RecordingDialogsTest, WithoutTheSummaryBoxTheStartCarriesNoWorkspace) {
  offerWorkspaces({workspace("org-1")});
  signIn(std::string("user-1"));
  StartDialog* dialog = startDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->consentBox()->click();
  ASSERT_TRUE(press(dialog->startButton()));
  ASSERT_TRUE(spinUntil([&] { return controller->current() != nullptr; }));
  // A workspace is on offer and the user is signed in, yet neither an organisation nor a consent
  // time is stored, because the summary box was left unticked.
  EXPECT_EQ(controller->current()->summaryOrgId, std::nullopt);
  EXPECT_EQ(controller->current()->processingConsentAt, std::nullopt);
}

TEST_F(RecordingDialogsTest, ASummaryAllowedForThePersonalWorkspaceIsRememberedAndSkipsTheDialog) {
  offerWorkspaces({workspace("org-1")});
  signIn(std::string("user-1"));
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->save());
  // Kept as a handle to the controller's own recording: the consent given later is read back
  // through it, and it stays usable after a second recording becomes current.
  const Recording first = controller->current();
  ASSERT_EQ(ended(first), "processing_complete");
  run(controller->checkProcessing());
  settle();
  // The saved recording is a row; its processing block lives in its detail.
  view->desktop()->rows().front()->activate();
  settle();
  auto* action = shownButton(openDialog<RecordingDetail>(),
                             QString::fromStdString("recording-summary-" + first->id));
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(press(action));
  auto* consent = openDialog<SummaryConsentDialog>();
  ASSERT_NE(consent, nullptr);
  // The confirm button need not be enabled as soon as the dialog opens, so the press waits for it.
  ASSERT_TRUE(spinUntil([&] { return consent->confirmButton()->isEnabled(); }));
  ASSERT_TRUE(press(consent->confirmButton()));
  settle();
  EXPECT_EQ(openDialog<SummaryConsentDialog>(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return first->processingConsentAt.has_value(); }));
  EXPECT_EQ(first->summaryOrgId, "org-1");
  EXPECT_TRUE(account::summaryConsentRemembered(*state));
  closeDialogs();

  // The next allowance goes without a dialog.
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->save());
  const Recording second = controller->current();
  ASSERT_EQ(ended(second), "processing_complete");
  // Calls the view directly instead of going through the detail. The consent time must then appear
  // with nobody pressing a button, which is what shows that the remembered answer was used.
  view->launch(view->enableSummary(second), "test summary");
  ASSERT_TRUE(spinUntil([&] { return second->processingConsentAt.has_value(); }));
  EXPECT_EQ(openDialog<SummaryConsentDialog>(), nullptr);
}

TEST_F(RecordingDialogsTest, AnAccountSwitchDisablesTheConsentConfirmForGood) {
  offerWorkspaces({workspace("org-1")});
  signIn(std::string("user-1"));
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->save());
  const Recording recording = controller->current();
  ASSERT_EQ(ended(recording), "processing_complete");
  view->launch(view->enableSummary(recording), "test summary");
  settle();
  auto* consent = openDialog<SummaryConsentDialog>();
  ASSERT_NE(consent, nullptr);
  ASSERT_TRUE(spinUntil([&] { return consent->confirmButton()->isEnabled(); }));
  signIn(std::string("user-2"));
  EXPECT_FALSE(consent->confirmButton()->isEnabled());
  // Coming back to the first account must not revive a dialog that was opened before the switch.
  signIn(std::string("user-1"));
  run(controller->checkProcessing());
  // With summaries available again, a button that is still disabled can be put down to the switch
  // and not to a missing workspace.
  ASSERT_TRUE(spinUntil([&] { return controller->summaryAvailable(); }));
  settle();
  EXPECT_FALSE(consent->confirmButton()->isEnabled());
  QTest::keyClick(consent, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(recording->processingConsentAt.has_value());
}

}  // namespace
}  // namespace quendrile::screens::recordings
