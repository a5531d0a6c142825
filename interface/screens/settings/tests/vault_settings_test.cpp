// The sync block on the general page's account tab, driven through its controls (found by
// their keys) against the real state's synchronisation over the loopback relay and the real
// store.
#include "interface/screens/settings/vault_settings.h"

#include <gtest/gtest.h>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_button.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/screens/settings/tests/account_pane_fixture.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/state/detached_task.h"

namespace quendrile::screens {
namespace {

using channel::Value;
using design::QdStatusTone;

class VaultSettingsTest : public testing::AccountPaneFixture {
 protected:
  // Both switches are looked up anew on each call, so no test keeps a pointer to a control of a
  // page that has been torn down.
  settings_rows::Toggle* noteSwitch() const {
    return find<settings_rows::Toggle>("vault-consent-switch");
  }
  settings_rows::Toggle* dictionarySwitch() const {
    return find<settings_rows::Toggle>("lexicon-sync-switch");
  }
  // Note sync switched on through the block (the vault is available).
  void noteSyncOn() {
    // The choice is stored asynchronously, so it can be read only once quiet() has let the work
    // finish. A failed assertion here ends just this helper; the calling test carries on.
    click("vault-consent-switch");
    quiet();
    ASSERT_TRUE(device->sync->vaultConsent());
  }
  // A running total for the relay, so the tests compare exact counts after each step.
  std::size_t statusChecks() { return relay.count("GET", "/v1/vault/status"); }
  // Null while no question is open; the tests rely on this to tell that nothing was asked.
  ModalQuestion* sheet() const { return find<ModalQuestion>("lexicon-consent-sheet"); }
  // Tells whether the consent was recorded for this user. The mark is a map with user ids as keys;
  // a missing mark or one of another type counts as not recorded, and isMap() has to come before
  // asMap().
  bool lexiconMarked(const std::string& user) const {
    const auto found = device->state->marks().find("lexicon_consent");
    return found != device->state->marks().end() && found->second.isMap() &&
           found->second.asMap().contains(user);
  }
};

TEST_F(VaultSettingsTest, TheStatusFollowsSignInAvailabilityAndTheChoice) {
  struct Case {
    const char* name;
    // Brings the opened page into the state under test. It is empty for the signed-out case, and
    // calling an empty std::function would throw, hence the test before the call.
    std::function<void()> reach;
    const char* key;
    QdStatusTone tone;
  };
  const std::vector<Case> cases{
      {"signed out", {}, "vault_sign_in", QdStatusTone::neutral},
      {"available and on",
       [this] {
         signInWithStatus();
         noteSyncOn();
       },
       "vault_on", QdStatusTone::positive},
      {"available and off", [this] { signInWithStatus(); }, "vault_off", QdStatusTone::neutral},
      {"not available and on",
       [this] {
         signInWithStatus();
         noteSyncOn();
         // Note sync can be switched on only while the vault is available, so the relay changes
         // after that. The block learns of it through the next check, which the click starts.
         relay.available = false;
         click("vault-check");
         quiet();
       },
       "vault_paused", QdStatusTone::neutral},
      {"not available and off",
       [this] {
         // Set before the sign-in, so that the check which follows already finds the vault away.
         relay.available = false;
         signInWithStatus();
       },
       "vault_unavailable", QdStatusTone::neutral},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The relay outlives the single cases, and the one before may have left it unavailable.
    relay.available = true;
    open();
    if (c.reach) c.reach();
    const design::QdStatusBadge* badge = vault().badge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->labelText()->text(), t(c.key));
    EXPECT_EQ(badge->tone(), c.tone);
    EXPECT_EQ(badge->objectName(), "vault-status");
    // The page works on the state inside the device, so it has to go first. quiet() then lets work
    // still under way finish before the device is destroyed.
    page.reset();
    quiet();
    device.reset();
  }
}

TEST_F(VaultSettingsTest, SignedOutShowsTheTitleAndTheStatusOnly) {
  open();
  EXPECT_EQ(textOf("vault-title"), t("vault_title"));
  for (const char* key :
       {"vault-scope", "vault-processing", "vault-stop-notice", "vault-consent-switch",
        "lexicon-sync-switch", "vault-check", "vault-retry", "vault-choice-failed"}) {
    EXPECT_FALSE(shown(key)) << key;
  }
  EXPECT_EQ(statusChecks(), 0u);  // nobody to check for
}

TEST_F(VaultSettingsTest, SignedInShowsTheAccountsScopeAndBothSwitches) {
  start();
  signIn("user-1");
  open();
  EXPECT_EQ(textOf("vault-scope"), t("vault_scope").replace("{email}", "ada@example.com"));
  EXPECT_EQ(textOf("vault-processing"), t("vault_processing"));
  EXPECT_EQ(textOf("vault-stop-notice"), t("vault_stop_notice"));
  EXPECT_EQ(noteSwitch()->labelText()->text(), t("vault_enable"));
  EXPECT_EQ(dictionarySwitch()->labelText()->text(), say("lexicon_sync"));
  EXPECT_TRUE(shown("vault-check"));
}

TEST_F(VaultSettingsTest, OneAvailabilityCheckFollowsTheFirstFrameAndCheckAgainAsksAnother) {
  start();
  signIn("user-1");
  // Signing in by itself asks nothing, so the single check counted below comes from opening the
  // page.
  ASSERT_EQ(statusChecks(), 0u);
  open();
  EXPECT_EQ(statusChecks(), 1u);
  EXPECT_TRUE(device->sync->vaultAvailable());

  // Redrawing the block asks nothing more.
  device->state->account()->announce();
  // Gives an unwanted check the time to reach the relay; without the wait the count could still
  // read 1 too early.
  quiet();
  EXPECT_EQ(statusChecks(), 1u);

  click("vault-check");
  EXPECT_FALSE(enabled("vault-check"));  // while the check runs
  quiet();
  EXPECT_EQ(statusChecks(), 2u);
  EXPECT_TRUE(enabled("vault-check"));
}

TEST_F(VaultSettingsTest, ABlockGoneBeforeItsFirstFrameAsksNoCheck) {
  start();
  signIn("user-1");
  // Built by hand because open() lets the first check go through, and this test has to stop
  // between showing the block and that check.
  page = std::make_unique<GeneralSettingsPage>(*device->state);
  testing::showSized(*page, 1000, 1000);
  page->list()->select(SettingsCategory::account);  // builds and shows the block
  ASSERT_NE(find<VaultSettings>("vault-settings"), nullptr);
  ASSERT_TRUE(find<VaultSettings>("vault-settings")->isVisible());  // its check is scheduled
  // Destroys the block before the event loop runs again, so the scheduled check finds its owner
  // gone. The wait that follows must run out without a request.
  page.reset();
  // Long enough for a scheduled check to reach the relay.
  EXPECT_FALSE(ui::state::testing::spinUntil([this] { return statusChecks() > 0; }, 1500));
}

TEST_F(VaultSettingsTest, TheSwitchesTurnOffWheneverNoChoiceIsStoredAndOnOnlyWhenAvailable) {
  open();
  signInWithStatus();
  // Off, available, no check running: both can be turned on.
  EXPECT_TRUE(noteSwitch()->isEnabled());
  EXPECT_TRUE(dictionarySwitch()->isEnabled());

  // A check runs: neither can be turned on.
  ui::state::runDetached(device->sync->refreshVaultStatus(), "a check");
  // Confirms that the check is still under way; if it had already ended, the disabled switches
  // would prove nothing.
  ASSERT_TRUE(device->sync->vaultChecking());
  EXPECT_FALSE(noteSwitch()->isEnabled());
  EXPECT_FALSE(dictionarySwitch()->isEnabled());
  quiet();

  // Storing the note choice: that switch waits.
  click("vault-consent-switch");
  // Read right after the click and before quiet(), while the store operation is still running.
  ASSERT_TRUE(device->sync->vaultChoiceBusy());
  EXPECT_FALSE(noteSwitch()->isEnabled());
  quiet();
  ASSERT_TRUE(device->sync->vaultConsent());
  click("lexicon-sync-switch");
  // This account has given no consent yet, so the click opens the question and the choice is
  // stored only after the yes button.
  ASSERT_NE(sheet(), nullptr);
  sheet()->yesButton()->click();
  ASSERT_TRUE(device->sync->lexiconChoiceBusy());
  EXPECT_FALSE(dictionarySwitch()->isEnabled());
  quiet();
  ASSERT_TRUE(device->sync->lexiconSyncEnabled());

  // Both on while a check runs and then while the vault is away: both can still be turned off.
  relay.available = false;
  ui::state::runDetached(device->sync->refreshVaultStatus(), "a check");
  // The relay is already away, but the state finds out only when this check ends. The first pair
  // of expectations therefore covers a running check and the pair after quiet() covers a vault
  // known to be unavailable.
  ASSERT_TRUE(device->sync->vaultChecking());
  EXPECT_TRUE(noteSwitch()->isEnabled());
  EXPECT_TRUE(dictionarySwitch()->isEnabled());
  quiet();
  ASSERT_FALSE(device->sync->vaultAvailable());
  EXPECT_TRUE(noteSwitch()->isEnabled());
  EXPECT_TRUE(dictionarySwitch()->isEnabled());

  // Switching off is stored even though the vault cannot be reached. Had the switch been disabled
  // here, the user could not stop sync while the vault is away.
  click("lexicon-sync-switch");
  quiet();
  EXPECT_FALSE(device->sync->lexiconSyncEnabled());
  EXPECT_EQ(sheet(), nullptr);  // off never asks
  click("vault-consent-switch");
  quiet();
  // From here on both choices are off, so the same unavailable vault that left the switches
  // enabled above now disables them.
  EXPECT_FALSE(device->sync->vaultConsent());

  // Both off while the vault is away: neither can be turned on.
  EXPECT_FALSE(noteSwitch()->isEnabled());
  EXPECT_FALSE(dictionarySwitch()->isEnabled());
}

TEST_F(VaultSettingsTest, TheDictionaryConsentIsAskedOncePerAccount) {
  open();
  signInWithStatus("user-1");

  // Escape records nothing and leaves dictionary sync off.
  click("lexicon-sync-switch");
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(sheet()->titleText()->text(), say("lexicon_sync"));
  EXPECT_EQ(sheet()->bodyText()->text(), say("lexicon_sync_body"));
  EXPECT_EQ(sheet()->yesButton()->objectName(), "lexicon-consent-on");
  EXPECT_EQ(sheet()->yesButton()->label(), say("lexicon_sync_on"));
  EXPECT_EQ(sheet()->noButton()->label(), t("account_cancel"));
  // Sent to the sheet itself, so the answer does not depend on which widget has the focus.
  QTest::keyClick(sheet(), Qt::Key_Escape);
  quiet();
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_FALSE(device->sync->lexiconSyncEnabled());
  // As nothing was recorded, the next click has to ask again, which the steps below rely on.
  EXPECT_FALSE(lexiconMarked("user-1"));

  // Cancel neither.
  click("lexicon-sync-switch");
  click("lexicon-consent-cancel");
  quiet();
  EXPECT_FALSE(device->sync->lexiconSyncEnabled());
  EXPECT_FALSE(lexiconMarked("user-1"));

  // "Turn on" switches it on and is remembered for the account.
  click("lexicon-sync-switch");
  click("lexicon-consent-on");
  quiet();
  EXPECT_TRUE(device->sync->lexiconSyncEnabled());
  // This mark is what lets the later clicks skip the question. Switching dictionary sync off does
  // not remove it.
  EXPECT_TRUE(lexiconMarked("user-1"));
  EXPECT_TRUE(dictionarySwitch()->value());

  // Off, then on again: no question.
  click("lexicon-sync-switch");
  quiet();
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_FALSE(device->sync->lexiconSyncEnabled());
  click("lexicon-sync-switch");
  // Checked before quiet(), because a question would already be open right after the click, as it
  // was in the steps above.
  EXPECT_EQ(sheet(), nullptr);
  quiet();
  EXPECT_TRUE(device->sync->lexiconSyncEnabled());

  // Another account is asked.
  signInWithStatus("user-2");
  // The marks are kept by user id, so the entry of "user-1" does not answer for "user-2".
  click("lexicon-sync-switch");
  EXPECT_NE(sheet(), nullptr);
  // Closing the window counts as a no, the same as Cancel and Escape.
  sheet()->close();
  quiet();
  EXPECT_FALSE(device->sync->lexiconSyncEnabled());
}

TEST_F(VaultSettingsTest, AFailedChoiceShowsTheFailureLineAndItsRetry) {
  struct Case {
    const char* name;
    const char* failing;  // the store operation that fails
  };
  for (const Case& c : {Case{"the stored choice cannot be read", "vaultConsent"},
                        Case{"the choice cannot be stored", "setVaultConsent"}}) {
    SCOPED_TRACE(c.name);
    open();
    // Inserted before the sign-in, so that the first reading of the stored choice already fails in
    // the "vaultConsent" case.
    device->failing->failing.insert(c.failing);
    signInWithStatus();
    // In this case reading works and only storing fails, so a choice has to be made before there
    // is a failure to show.
    if (std::string(c.failing) == "setVaultConsent") click("vault-consent-switch");
    quiet();
    ASSERT_TRUE(device->sync->vaultChoiceFailed());
    EXPECT_EQ(textOf("vault-choice-failed"), t("vault_choice_failed"));
    EXPECT_EQ(find<design::QdButton>("vault-retry")->label(), t("vault_retry"));
    EXPECT_FALSE(noteSwitch()->value());  // sync counts as stopped

    device->failing->failing.clear();
    // One button serves both failures. After a failed reading it reads the stored choice, which is
    // off because nothing was switched on; after a failed storing it stores the wanted on. The
    // consent therefore ends as false in the first case and true in the second.
    click("vault-retry");
    quiet();
    EXPECT_FALSE(device->sync->vaultChoiceFailed());
    EXPECT_FALSE(shown("vault-choice-failed"));
    EXPECT_FALSE(shown("vault-retry"));
    // The retry stored the wanted choice, or read the stored one again.
    EXPECT_EQ(device->sync->vaultConsent(), std::string(c.failing) == "setVaultConsent");
    page.reset();
    quiet();
    device.reset();
  }
}

TEST_F(VaultSettingsTest, ASessionWithoutAUserIdHasNoDictionarySwitch) {
  open();
  signIn("");
  EXPECT_TRUE(shown("vault-consent-switch"));
  // Dictionary consent is remembered by user id. Without one the dictionary switch is left out,
  // while the note switch stays in view but disabled.
  EXPECT_FALSE(shown("lexicon-sync-switch"));
  EXPECT_FALSE(noteSwitch()->isEnabled());
}

TEST_F(VaultSettingsTest, TheStatusStatesFollowTheirTable) {
  struct Case {
    bool signedIn;
    bool available;
    bool on;
    VaultStatus status;
    const char* key;
  };
  // Signed out wins over the other two inputs, shown by one row with both true and one with both
  // false. The signed-in rows cover all four combinations of available and on.
  for (const Case& c : {Case{false, true, true, VaultStatus::signIn, "vault_sign_in"},
                        Case{false, false, false, VaultStatus::signIn, "vault_sign_in"},
                        Case{true, true, true, VaultStatus::on, "vault_on"},
                        Case{true, true, false, VaultStatus::off, "vault_off"},
                        Case{true, false, true, VaultStatus::paused, "vault_paused"},
                        Case{true, false, false, VaultStatus::unavailable, "vault_unavailable"}}) {
    EXPECT_EQ(vaultStatus(c.signedIn, c.available, c.on), c.status);
    // Compares the characters; EXPECT_EQ on two const char pointers would compare addresses.
    EXPECT_STREQ(vaultStatusKey(c.status), c.key);
  }
}

}  // namespace
}  // namespace quendrile::screens
