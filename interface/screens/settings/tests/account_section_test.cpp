// The account block on the general page's account tab, driven through its controls (found by
// their keys) against the real state's account side over the loopback backend and relay.
#include "interface/screens/settings/account_section.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include "interface/design/qd_button.h"
#include "interface/design/qd_segment.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/screens/settings/tests/account_pane_fixture.h"
#include "interface/screens/settings/tests/pane_fixture.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/screens/settings/transient_line.h"
#include "interface/state/detached_task.h"

namespace quendrile::screens {
namespace {

using channel::Value;
using testing::kDelete;
using testing::kPasswordGrant;
using testing::modelRoute;
using testing::ModelRoute;
using testing::tokenAnswer;

// Builds on the account pane fixture. The two const helpers, view and noticesInOrder, only read
// what is on screen, while submitSignIn and openDeleteDialog act through the real controls, so the
// page has to be open before they are called.
class AccountSectionTest : public testing::AccountPaneFixture {
 protected:
  // Which of the three views shows.
  std::string view() const {
    // isVisible() is true in Qt only when the ancestors are visible too, so a page that was never
    // shown gives "none". The views are asked in a fixed order: if two showed at once, the first
    // one asked would be named.
    const AccountSection& s = section();
    if (s.signedInView()->isVisible()) return "signedIn";
    if (s.pendingView()->isVisible()) return "pending";
    return s.signedOutView()->isVisible() ? "signedOut" : "none";
  }
  // Signs in with the password through the form; the backend answers `answer`.
  void submitSignIn(const ModelRoute& answer, const QString& email = "ada@example.com") {
    // The answer has to be in place before the click, because the click is what sets off the
    // request.
    relay.server().route(kPasswordGrant, answer);
    type("account-email", email);
    type("account-password", QStringLiteral("correct horse"));
    click("account-submit");
    // The click returns with authBusy already true, as the busy test asserts, so this wait cannot
    // end before the sign-in has begun. When it ends, the outcome can be read without a further
    // wait.
    waitFor([this] { return !device->flows->authBusy(); });
  }
  // Gives null when no dialog came up. Callers check that themselves, since gtest's ASSERT macros
  // work only in functions that return void.
  ModalQuestion* openDeleteDialog() {
    click("account-delete");
    QApplication::processEvents();
    return find<ModalQuestion>("account-delete-dialog");
  }
  // The section's deletion outcomes from top to bottom.
  QStringList noticesInOrder() const {
    // The y position comes first in the pair so that sorting gives the order on screen and not the
    // order of the keys in the loop. Since y() is relative to the parent, the comparison holds
    // only while the notices share one parent.
    std::vector<std::pair<int, QString>> shown;
    for (const char* key :
         {"account-deletion-accepted", "account-deletion-owner", "account-deletion-reauth"}) {
      // A hidden notice still has to exist as a widget, because the pointer is used without a null
      // check.
      const QWidget* notice = find(key);
      if (notice->isVisible()) shown.emplace_back(notice->y(), QString::fromLatin1(key));
    }
    std::sort(shown.begin(), shown.end());
    QStringList keys;
    for (const auto& [y, key] : shown) keys << key;
    return keys;
  }
};

TEST_F(AccountSectionTest, TheAccountTabHoldsTheAccountAndSyncBlocksBeforeBackup) {
  open();
  const QStringList rows = testing::describeRows(page->rows());
  const qsizetype at = rows.indexOf("§" + t("section_account") + "/account");
  ASSERT_GE(at, 0) << rows.join(' ').toStdString();
  // mid() stops at the end of the list, so missing rows give a shorter list and a readable
  // mismatch, not a read out of range. The third entry is the next heading, which proves that
  // nothing else sits between the two blocks and backup.
  EXPECT_EQ(rows.mid(at + 1, 3),
            (QStringList{"account", "vault-settings", "§" + t("section_backup") + "/device"}));

  // Without sign-in configured there is neither block.
  account::AccountFlows unconfigured(account::AccountServices{}, device->clock);
  // Attaching flows with empty services replaces the device's flows in the state, and the refresh
  // then has to drop both rows.
  unconfigured.attach(*device->state);
  page->refresh();
  EXPECT_FALSE(testing::describeRows(page->rows()).contains("account"));
  EXPECT_FALSE(testing::describeRows(page->rows()).contains("vault-settings"));
  // The local flows object is destroyed when the test body ends, while the state lives on in the
  // fixture, so the state is handed back to the device's own flows first.
  device->flows->attach(*device->state);
}

TEST_F(AccountSectionTest, TypedTextsSurviveTheRebuildsOfThePage) {
  open();
  type("account-email", "ada@example.com");
  type("account-password", "half typed");
  AccountSection* before = &section();
  const int builds = page->rowBuilds();

  // The setting has nothing to do with the account; it is changed only to make the page build its
  // rows again.
  ui::state::testing::run(device->state->settingsPart().updateSetting("sound_feedback", "false"));
  quiet();
  // Without a proven rebuild the checks below would pass trivially. They hold because the page
  // puts the same section object back, and the typed texts live in that section's line edits.
  ASSERT_GT(page->rowBuilds(), builds);
  EXPECT_EQ(&section(), before);
  EXPECT_EQ(find<QLineEdit>("account-email")->text(), "ada@example.com");
  EXPECT_EQ(find<QLineEdit>("account-password")->text(), "half typed");
}

TEST_F(AccountSectionTest, TheViewFollowsTheAccountState) {
  open();
  EXPECT_EQ(view(), "signedOut");

  // A 400 is not always a plain failure: this error code switches to the pending view, while
  // invalid_grant in other tests leaves the form in place with a failure text.
  submitSignIn(modelRoute(400, R"({"error_code":"email_not_confirmed"})"));
  EXPECT_EQ(view(), "pending");

  device->flows->forgetPendingVerification();
  quiet();
  EXPECT_EQ(view(), "signedOut");

  submitSignIn(modelRoute(200, tokenAnswer("user-1")));
  EXPECT_EQ(view(), "signedIn");
  EXPECT_EQ(textOf("account-signed-in-email"), "ada@example.com");
  EXPECT_EQ(&section(), find<AccountSection>("account-section"));  // the same block throughout
}

TEST_F(AccountSectionTest, BusyDisablesExactlyTheControlsThatStartAnAction) {
  open();
  // Signed out: a sign-in runs.
  relay.server().route(kPasswordGrant, modelRoute(400, R"({"error_code":"invalid_grant"})"));
  type("account-email", "ada@example.com");
  type("account-password", "pw");
  click("account-submit");
  // Busy has to hold here, before the test waits for the reply. Otherwise the loop below would
  // look at an idle form and say nothing about locking.
  ASSERT_TRUE(device->flows->authBusy());
  for (const char* key :
       {"segment-signIn", "segment-create", "account-email", "account-password",
        "account-password-show", "account-submit", "account-forgot", "account-google"}) {
    EXPECT_FALSE(enabled(key)) << key;
  }
  waitFor([this] { return !device->flows->authBusy(); });
  // The sign-in failed, so this also shows that a failure gives every one of these controls back.
  for (const char* key :
       {"segment-signIn", "segment-create", "account-email", "account-password",
        "account-password-show", "account-submit", "account-forgot", "account-google"}) {
    EXPECT_TRUE(enabled(key)) << key;
  }

  // Pending: "Send it again" waits, "Use a different account" never does.
  submitSignIn(modelRoute(400, R"({"error_code":"email_not_confirmed"})"));
  ASSERT_TRUE(shown("account-resend"));
  // The sign-in is started on the flows directly because the form is hidden in the pending view.
  // The flows pointer is a parameter and not a capture: a coroutine copies its parameters into its
  // frame, while captures stay in the lambda object, which may be gone when the coroutine resumes.
  ui::state::runDetached(
      [](account::AccountFlows* flows) -> QCoro::Task<> {
        co_await flows->authSignIn("ada@example.com", "again");
      }(device->flows.get()),
      "a sign-in");
  ASSERT_TRUE(device->flows->authBusy());
  EXPECT_FALSE(enabled("account-resend"));
  EXPECT_TRUE(enabled("account-use-other"));
  waitFor([this] { return !device->flows->authBusy(); });
  EXPECT_TRUE(enabled("account-resend"));

  // Signed in: a deletion runs; the consent switch is not an account action.
  device->state->writeMark("summary_consent", Value::map({{"user-1", 1772700000}}));
  signIn("user-1");
  // Refusing the password proof ends the deletion early and keeps the session, so the signed-in
  // controls are still there to be checked once busy ends.
  relay.server().route(kPasswordGrant, modelRoute(400, "{}"));
  ModalQuestion* dialog = openDeleteDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->findChild<QLineEdit*>("account-delete-password"), "pw");
  dialog->yesButton()->click();
  ASSERT_TRUE(device->flows->authBusy());
  EXPECT_FALSE(enabled("account-sign-out"));
  EXPECT_FALSE(enabled("account-delete"));
  EXPECT_TRUE(enabled("account-summary-consent"));
  waitFor([this] { return !device->flows->authBusy(); });
  EXPECT_TRUE(enabled("account-sign-out"));
  EXPECT_TRUE(enabled("account-delete"));
}

TEST_F(AccountSectionTest, CreateModeDropsForgotPasswordAndShowsThePasswordHint) {
  open();
  struct Case {
    const char* segment;
    bool creating;
    const char* submitKey;
  };
  // The form starts in sign-in mode, which submitSignIn relies on, so "create" goes first and both
  // clicks really switch the mode. In the other order the first click would land on the segment
  // that is already chosen.
  for (const Case& c : {Case{"segment-create", true, "account_create"},
                        Case{"segment-signIn", false, "account_sign_in"}}) {
    SCOPED_TRACE(c.segment);
    click(c.segment);
    QApplication::processEvents();
    EXPECT_EQ(section().creating(), c.creating);
    EXPECT_TRUE(find<QAbstractButton>(c.segment)->isChecked());
    EXPECT_EQ(shown("account-forgot"), !c.creating);
    EXPECT_EQ(textOf("account-password-hint"), c.creating ? t("account_password_hint") : "");
    EXPECT_EQ(find<design::QdButton>("account-submit")->label(), t(c.submitKey));
    // Assistive technology reads the segments as one group of radio buttons.
    for (const char* key : {"segment-signIn", "segment-create"}) {
      QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(find(key));
      ASSERT_NE(segment, nullptr);
      EXPECT_EQ(segment->role(), QAccessible::RadioButton);
      // The key is wrapped in std::string because comparing two const char pointers would compare
      // addresses. Over the inner loop this proves that the clicked segment is checked and the
      // other one is not.
      EXPECT_EQ(segment->state().checked, std::string(key) == c.segment);
    }
  }
}

TEST_F(AccountSectionTest, ReturnMovesToThePasswordThenSubmitsInTheCurrentMode) {
  open();
  relay.server().route(kPasswordGrant, modelRoute(400, R"({"error_code":"invalid_grant"})"));
  relay.server().route("/auth/v1/signup", modelRoute(200, R"({"id":"new"})"));
  struct Case {
    const char* segment;
    const char* target;
  };
  for (const Case& c :
       {Case{"segment-signIn", kPasswordGrant}, Case{"segment-create", "/auth/v1/signup"}}) {
    SCOPED_TRACE(c.segment);
    // Each round has to start on the signed-out form, so a pending verification is dropped first,
    // and quiet() lets the page catch up before the segment is clicked.
    device->flows->forgetPendingVerification();
    quiet();
    click(c.segment);
    auto* email = find<QLineEdit>("account-email");
    auto* password = find<QLineEdit>("account-password");
    email->setFocus();
    type("account-email", "ada@example.com");
    QTest::keyClick(email, Qt::Key_Return);
    // Return in the address field only moves the focus. The zero count that follows proves that
    // nothing was sent yet, so the single request awaited below must come from Return in the
    // password field.
    EXPECT_EQ(QApplication::focusWidget(), password);
    EXPECT_EQ(requests(c.target), 0u);
    type("account-password", "long enough");
    QTest::keyClick(password, Qt::Key_Return);
    // Each mode has its own target and the received requests add up over the test, so a count of
    // one is right in both rounds.
    waitFor([this, &c] { return requests(c.target) == 1; });
    const auto& sent = relay.server().received().back();
    EXPECT_TRUE(sent.target.starts_with(c.target)) << sent.target;
    EXPECT_NE(sent.body.indexOf("\"password\":\"long enough\""), -1) << sent.body.toStdString();
  }
}

TEST_F(AccountSectionTest, AnUnconfirmedSignInNamesTheAddressAndUseOtherKeepsTheTypedTexts) {
  open();
  // The spaces around the address are deliberate: the pending text must name the trimmed address,
  // while the field must still hold the text exactly as typed.
  submitSignIn(modelRoute(400, R"({"error_code":"email_not_confirmed"})"), "  ada@example.com ");
  ASSERT_EQ(view(), "pending");
  EXPECT_EQ(textOf("account-verify-title"), t("account_verify_title"));
  EXPECT_EQ(textOf("account-verify-body"),
            t("account_verify_body").replace("{email}", "ada@example.com"));
  EXPECT_EQ(textOf("account-pending-failure"), t("auth_err_unconfirmed"));

  // Sending the link again: the failure it meets shows; success clears it.
  relay.server().route("/auth/v1/resend", modelRoute(429, "{}"));
  click("account-resend");
  // Both conditions are needed. The server can count the request before the client has handled the
  // reply, and the button is enabled again only when the action has ended, so the failure text is
  // final at that point.
  waitFor([this] { return requests("/auth/v1/resend") == 1 && enabled("account-resend"); });
  EXPECT_EQ(textOf("account-pending-failure"), t("auth_err_rate"));
  relay.server().route("/auth/v1/resend", modelRoute(200, "{}"));
  click("account-resend");
  // The count includes the first try, so the second request brings it to 2.
  waitFor([this] { return requests("/auth/v1/resend") == 2 && enabled("account-resend"); });
  EXPECT_EQ(textOf("account-pending-failure"), "");

  // Leaving the pending view this way ends in the same form with both fields untouched, unlike a
  // completed sign-in, after which the password is gone.
  click("account-use-other");
  quiet();
  EXPECT_EQ(view(), "signedOut");
  EXPECT_EQ(find<QLineEdit>("account-email")->text(), "  ada@example.com ");
  EXPECT_EQ(find<QLineEdit>("account-password")->text(), "correct horse");
}

TEST_F(AccountSectionTest, AfterSignInAndSignOutThePasswordFieldIsEmptyAndTheAddressStays) {
  open();
  submitSignIn(modelRoute(200, tokenAnswer("user-1")));
  ASSERT_EQ(view(), "signedIn");
  click("account-sign-out");
  // Waits for the session itself to go, since that is what brings the signed-out view back.
  waitFor([this] { return !device->flows->authSession(); });
  EXPECT_EQ(view(), "signedOut");
  EXPECT_EQ(find<QLineEdit>("account-password")->text(), "");
  EXPECT_EQ(find<QLineEdit>("account-email")->text(), "ada@example.com");

  // The fields ask the input method for e-mail characters and for a secret without prediction.
  const Qt::InputMethodHints email = find<QLineEdit>("account-email")->inputMethodHints();
  EXPECT_TRUE(email.testFlag(Qt::ImhEmailCharactersOnly) &&
              email.testFlag(Qt::ImhNoPredictiveText));
  const Qt::InputMethodHints secret = find<QLineEdit>("account-password")->inputMethodHints();
  EXPECT_TRUE(secret.testFlag(Qt::ImhSensitiveData) && secret.testFlag(Qt::ImhNoPredictiveText));

  // The show button flips between hidden and shown text.
  ASSERT_EQ(find<QLineEdit>("account-password")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(find<design::QdButton>("account-password-show")->label(), t("account_password_show"));
  click("account-password-show");
  EXPECT_EQ(find<QLineEdit>("account-password")->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(find<design::QdButton>("account-password-show")->label(), t("account_password_hide"));
}

TEST_F(AccountSectionTest, ASessionWithoutAProviderIsDeletedThroughThePasswordDialog) {
  open();
  // The empty provider is the point of the test: such a session is treated like an e-mail account
  // and gets the password field, not the text about signing in again with a provider.
  signIn("user-1", "");
  ModalQuestion* dialog = openDeleteDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleText()->text(), t("account_delete_title"));
  EXPECT_EQ(dialog->bodyText()->text(), t("account_delete_body"));
  EXPECT_EQ(dialog->findChild<QWidget*>("account-delete-reauth"), nullptr);
  auto* password = dialog->findChild<QLineEdit*>("account-delete-password");
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  QTest::keyClicks(password, "secret pw");

  // A deletion takes two requests: the typed password is first proven by a password grant, then
  // the deletion is sent. The grant has to answer for user-1, because a token for another account
  // counts as a failed proof.
  relay.server().route(kPasswordGrant, modelRoute(200, tokenAnswer("user-1")));
  relay.server().route(kDelete, modelRoute(200, R"({"ok":true,"cleanup_pending":true})"));
  dialog->yesButton()->click();
  waitFor([this] { return !device->flows->authSession(); });

  EXPECT_EQ(requests(kDelete), 1u);
  // Exactly one grant also guarantees that the loop below finds a request to check; with none, its
  // body would be skipped and the test would pass without looking at the password or the address.
  ASSERT_EQ(requests(kPasswordGrant), 1u);
  for (const auto& request : relay.server().received()) {
    if (request.target != kPasswordGrant) continue;
    EXPECT_NE(request.body.indexOf("\"password\":\"secret pw\""), -1);
    EXPECT_NE(request.body.indexOf("\"email\":\"ada@example.com\""), -1);
  }
  EXPECT_EQ(find<ModalQuestion>("account-delete-dialog"), nullptr);
  EXPECT_EQ(view(), "signedOut");
  EXPECT_EQ(noticesInOrder(), QStringList{"account-deletion-accepted"});
  EXPECT_EQ(textOf("account-deletion-accepted"), recording("deletion_requested"));
}

TEST_F(AccountSectionTest, EscapeOrTheCloseButtonOnEitherDeleteDialogDeletesNothing) {
  open();
  struct Case {
    const char* provider;
    bool escape;
  };
  // Google and e-mail are closed in both ways and Apple with Escape only. Together the cases cover
  // the two dialog forms, with and without a password field, under both ways out.
  for (const Case& c : {Case{"google", true}, Case{"google", false}, Case{"apple", true},
                        Case{"email", true}, Case{"email", false}}) {
    SCOPED_TRACE(std::string(c.provider) + (c.escape ? " escape" : " close"));
    signIn("user-1", c.provider);
    ModalQuestion* dialog = openDeleteDialog();
    ASSERT_NE(dialog, nullptr);
    const bool provider = std::string(c.provider) != "email";
    // The password field and the provider text exclude each other: only the e-mail session is
    // asked for a password.
    ASSERT_EQ(dialog->findChild<QLineEdit*>("account-delete-password") == nullptr, provider);
    if (provider) {
      const QString label = std::string(c.provider) == "google" ? "Google" : "Apple";
      EXPECT_EQ(dialog->findChild<design::QdText*>("account-delete-reauth")->text(),
                t("account_delete_reauth").replace("{provider}", label));
    } else {
      // A password is typed before leaving, so the zero counts below show that a filled-in dialog
      // is dropped as well.
      QTest::keyClicks(dialog->findChild<QLineEdit*>("account-delete-password"), "pw");
    }
    if (c.escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      dialog->close();
    }
    quiet();
    EXPECT_EQ(find<ModalQuestion>("account-delete-dialog"), nullptr);
    // The counts run over all the cases, so zero here means that no earlier round sent anything
    // either. The browser list covers the provider sessions, which must not have had a page
    // opened.
    EXPECT_EQ(requests(kDelete), 0u);
    EXPECT_EQ(requests(kPasswordGrant), 0u);
    EXPECT_TRUE(device->browser.opened.empty());
    EXPECT_EQ(view(), "signedIn");
    EXPECT_TRUE(enabled("account-delete"));
  }
}

TEST_F(AccountSectionTest, DeletionNoticesShowInTheirOrderWithThePlansTexts) {
  open();
  // The lambda returns nothing, so ASSERT_NE may be used in it, but a failure there leaves only
  // the lambda and the test goes on with its next line.
  const auto deleteWith = [this](const std::string& user, int status, const char* reply) {
    relay.server().route(kPasswordGrant, modelRoute(200, tokenAnswer(user)));
    relay.server().route(kDelete, modelRoute(status, reply));
    ModalQuestion* dialog = openDeleteDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("account-delete-password"), "pw");
    dialog->yesButton()->click();
    waitFor([this] { return !device->flows->authBusy(); });
  };
  signIn("user-1");
  deleteWith("user-1", 200, R"({"ok":true,"cleanup_pending":true})");
  EXPECT_EQ(noticesInOrder(), QStringList{"account-deletion-accepted"});

  // Someone signs in: the acceptance is not shown while an account is.
  signIn("user-2");
  // The acceptance is hidden, not forgotten: it is back after the sign-out further down, next to
  // the refusal that user-2 met.
  EXPECT_EQ(noticesInOrder(), QStringList{});
  // A 403 leaves the session in place, so the notice shows in the signed-in view. The grant
  // succeeds in each of these deletions; only the answer to the deletion differs.
  deleteWith("user-2", 403, R"({"error":"reauthentication_required"})");
  EXPECT_EQ(noticesInOrder(), QStringList{"account-deletion-reauth"});
  EXPECT_EQ(textOf("account-deletion-reauth"), recording("deletion_reauth"));

  click("account-sign-out");
  waitFor([this] { return !device->flows->authSession(); });
  // Both notices stand now: the acceptance from user-1's deletion and the refusal from user-2's,
  // with the acceptance on top.
  EXPECT_EQ(noticesInOrder(),
            (QStringList{"account-deletion-accepted", "account-deletion-reauth"}));

  signIn("user-3");
  deleteWith("user-3", 403, R"({"error":"transfer_ownership_required"})");
  // Only the new refusal remains. The one that user-2 met is gone and the acceptance is hidden
  // again because an account is signed in.
  EXPECT_EQ(noticesInOrder(), QStringList{"account-deletion-owner"});
  EXPECT_EQ(textOf("account-deletion-owner"), recording("deletion_owner"));
}

TEST_F(AccountSectionTest, DeletionNoticeTextsFallBackToTheCopyWithoutThePlansTexts) {
  // No page is opened, since deletionNotices is a free function that needs only the flags, a plan
  // and the copy.
  start();
  const native::OnboardingPlan& full = *device->state->readinessPart().plan();
  // A copy, so that erasing the three texts leaves the state's own plan whole; recording() and the
  // settings copy are still needed for the expected values.
  native::OnboardingPlan bare = full;
  for (const char* key : {"deletion_requested", "deletion_owner", "deletion_reauth"}) {
    bare.recording.erase(key);
  }
  // The copy is passed apart from the plan, which is why the case without a plan still has texts
  // to fall back on.
  const native::SettingsCopy& copy = full.settings;
  const auto text = [&copy](const char* key) { return QString::fromStdString(copy.text(key)); };
  struct Case {
    const char* name;
    std::optional<native::OnboardingPlan> plan;
    DeletionNotices expected;
  };
  // Each missing text has its own fallback: the acceptance takes the body of the delete dialog,
  // the ownership notice the "unavailable" error and the reauthentication notice the "invalid"
  // error.
  const std::vector<Case> cases{
      {"the plan's texts",
       full,
       {recording("deletion_requested"), recording("deletion_owner"),
        recording("deletion_reauth")}},
      {"a plan without them",
       bare,
       {text("account_delete_body"), text("auth_err_unavailable"), text("auth_err_invalid")}},
      {"no plan",
       std::nullopt,
       {text("account_delete_body"), text("auth_err_unavailable"), text("auth_err_invalid")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeletionNotices all = deletionNotices(true, true, true, c.plan, copy);
    EXPECT_EQ(all.accepted, c.expected.accepted);
    EXPECT_EQ(all.ownerTransfer, c.expected.ownerTransfer);
    EXPECT_EQ(all.reauthentication, c.expected.reauthentication);
    // With the flags off the texts must be empty even though the plan or the copy could supply
    // them; an empty text is how a notice is left out.
    const DeletionNotices none = deletionNotices(false, false, false, c.plan, copy);
    EXPECT_TRUE(none.accepted.isEmpty() && none.ownerTransfer.isEmpty() &&
                none.reauthentication.isEmpty());
  }
}

TEST_F(AccountSectionTest, AFailedDeletionShowsItsFailureInTheSignedInView) {
  open();
  struct Case {
    const char* name;
    // What the password grant answers, and below it what the deletion answers. The deletion's
    // answer matters only when the proof holds.
    ModelRoute proof;
    ModelRoute deletion;
    const char* failureKey;
  };
  // The body is that of an accepted deletion, and closeAfter is all that differs. The expected
  // failure therefore comes from the missing reply and not from what the reply says.
  ModelRoute noReply = modelRoute(200, R"({"ok":true,"cleanup_pending":true})");
  noReply.closeAfter = 0;
  // The first two rows fail at the proof and expect the "invalid" text, even where the grant
  // succeeds but names another account. The last two pass the proof, fail at the deletion and
  // expect "unavailable".
  const std::vector<Case> cases{
      {"wrong password", modelRoute(400, R"({"error_code":"invalid_grant"})"),
       modelRoute(200, "{}"), "auth_err_invalid"},
      {"another account", modelRoute(200, tokenAnswer("someone-else")), modelRoute(200, "{}"),
       "auth_err_invalid"},
      {"no reply", modelRoute(200, tokenAnswer("user-1")), noReply, "auth_err_unavailable"},
      {"refused", modelRoute(200, tokenAnswer("user-1")), modelRoute(500, R"({"error":"boom"})"),
       "auth_err_unavailable"},
  };
  // Signed in once for all rows: each failed deletion has to keep the session, or the next round
  // could not open the dialog.
  signIn("user-1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    relay.server().route(kPasswordGrant, c.proof);
    relay.server().route(kDelete, c.deletion);
    ModalQuestion* dialog = openDeleteDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("account-delete-password"), "pw");
    dialog->yesButton()->click();
    waitFor([this] { return !device->flows->authBusy(); });
    EXPECT_EQ(view(), "signedIn");
    EXPECT_EQ(textOf("account-signed-in-failure"), t(c.failureKey));
    EXPECT_EQ(noticesInOrder(), QStringList{});
  }
}

TEST_F(AccountSectionTest, TurningTheConsentSwitchOffRevokesTheSignedInAccountsConsent) {
  open();
  signIn("user-1");
  EXPECT_FALSE(shown("account-summary-consent"));

  // The second account's entry is there to show that revoking touches only the account that is
  // signed in.
  device->state->writeMark("summary_consent",
                           Value::map({{"user-1", 1772700000}, {"user-2", 1772600000}}));
  quiet();
  ASSERT_TRUE(shown("account-summary-consent"));
  auto* consent = find<settings_rows::Toggle>("account-summary-consent");
  EXPECT_TRUE(consent->value());
  EXPECT_EQ(consent->labelText()->text(), say("summary_consent_setting"));

  click("account-summary-consent");
  quiet();
  // The switch disappears with the consent it stood for, so from here it can only take consent
  // back, not give it.
  EXPECT_FALSE(shown("account-summary-consent"));
  const Value::Map left{{"summary_consent", Value::map({{"user-2", 1772600000}})}};
  // The state and the stored marks are compared separately: the revocation has to reach both, with
  // user-2's entry left as it was.
  EXPECT_EQ(device->state->marks(), left);
  EXPECT_EQ(device->marks.read(), left);
}

TEST_F(AccountSectionTest, AnErrorRaisedByAnActionShowsUnavailableAndLocksNothing) {
  open();
  device->browser.succeeds = false;  // the desktop cannot open the sign-in page
  click("account-google");
  waitFor([this] { return !device->flows->authBusy(); });
  // The attempt is recorded even though it fails, which shows that the action got as far as the
  // browser before the error was raised.
  EXPECT_EQ(device->browser.opened.size(), 1u);
  EXPECT_EQ(textOf("account-failure"), t("auth_err_unavailable"));
  for (const char* key : {"segment-signIn", "account-email", "account-password", "account-submit",
                          "account-forgot", "account-google"}) {
    EXPECT_TRUE(enabled(key)) << key;
  }

  // The next action starts afresh: its own failure replaces the text.
  submitSignIn(modelRoute(400, R"({"error_code":"invalid_grant"})"));
  EXPECT_EQ(textOf("account-failure"), t("auth_err_invalid"));
}

TEST_F(AccountSectionTest, AResetLinkConfirmsItselfAtTheBottomOfThePageOnlyWhenSent) {
  open();
  type("account-email", "ada@example.com");
  relay.server().route("/auth/v1/recover", modelRoute(429, "{}"));
  click("account-forgot");
  EXPECT_FALSE(enabled("account-forgot"));  // one request at a time
  // Waiting for the button as well as the count makes sure that the reply has been handled before
  // the test checks that no confirmation came up.
  waitFor([this] { return requests("/auth/v1/recover") == 1 && enabled("account-forgot"); });
  EXPECT_TRUE(enabled("account-forgot"));
  EXPECT_EQ(TransientLine::shownOver(page.get()), nullptr);
  EXPECT_EQ(textOf("account-failure"), t("auth_err_rate"));

  relay.server().route("/auth/v1/recover", modelRoute(200, "{}"));
  click("account-forgot");
  waitFor([this] { return TransientLine::shownOver(page.get()) != nullptr; });
  TransientLine* line = TransientLine::shownOver(page.get());
  EXPECT_EQ(line->textView()->text(), t("account_reset_sent"));
  // QRect::bottom() is top + height - 1, hence the extra 1. With a page 600 high and a margin of
  // 20, the line's last row of pixels would be 579.
  EXPECT_EQ(line->geometry().bottom(), page->height() - TransientLine::margin - 1);
  EXPECT_EQ(textOf("account-failure"), "");
  EXPECT_FALSE(device->flows->authBusy());

  // It goes away by itself.
  const QPointer<TransientLine> shown(line);
  EXPECT_TRUE(ui::state::testing::spinUntil([&shown] { return shown.isNull(); },
                                            TransientLine::lifetime.count() + 2000));
}

}  // namespace
}  // namespace quendrile::screens
