// The general page on its account tab over a real application state: the real store in a
// temporary folder (facade and worker), the account side against the loopback backend, the
// note actions and the synchronisation against the loopback relay (one server answers both),
// with themed widgets and helpers that reach the blocks' controls by their keys.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>

#include "interface/design/qd_text.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/screens/settings/account_section.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/screens/settings/settings_screen.h"
#include "interface/screens/settings/tests/settings_test_app.h"
#include "interface/screens/settings/vault_settings.h"
#include "interface/state/account/tests/account_test_support.h"
#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::screens::testing {

using native::testing::modelRoute;
using native::testing::ModelRoute;
using sync::testing::Device;
using sync::testing::LoopbackRelay;

inline constexpr const char* kPasswordGrant = "/auth/v1/token?grant_type=password";
inline constexpr const char* kDelete = "/v1/account/delete";

using account::testing::tokenAnswer;  // the backend's token answer for a user id

class AccountPaneFixture : public ::testing::Test {
 protected:
  AccountPaneFixture() { ensureThemedApp(); }
  ~AccountPaneFixture() override {
    page.reset();
    ui::state::testing::settle();
    device.reset();
  }

  Device& start() {
    device = std::make_unique<Device>(relay);
    return *device;
  }
  // Shows the general page on its account tab, once its first availability check is in.
  GeneralSettingsPage& open() {
    if (!device) start();
    page = std::make_unique<GeneralSettingsPage>(*device->state);
    showSized(*page, 1000, 1000);
    page->list()->select(SettingsCategory::account);
    QApplication::processEvents();
    quiet();
    return *page;
  }
  // Turns the loop until no account action, availability check or run is going on.
  void quiet() {
    ui::state::testing::spinUntil([this] {
      return !device->flows->authBusy() && !device->sync->vaultChecking() &&
             !device->sync->vaultChoiceBusy() && !device->sync->lexiconChoiceBusy() &&
             !device->sync->vaultSyncing() && !device->sync->lexiconSyncing();
    });
    ui::state::testing::settle();
  }
  void waitFor(const std::function<bool()>& done) {
    EXPECT_TRUE(ui::state::testing::spinUntil(done, 10000));
    quiet();
  }

  // Signs in without the backend, as a restored session would be.
  void signIn(const std::string& user = "user-1", const std::string& provider = "email") {
    account::AuthSession session;
    session.userId = user;
    session.accessToken = "a-" + user;
    session.refreshToken = "r-" + user;
    session.expiresAt = sync::testing::kNow + 3600;
    session.email = "ada@example.com";
    session.provider = provider;
    device->flows->setSession(session);
    device->state->account()->announce();
    quiet();
  }
  // Signed in with the vault's status read.
  void signInWithStatus(const std::string& user = "user-1") {
    signIn(user);
    ui::state::testing::run(device->sync->refreshVaultStatus());
    quiet();
  }

  template <class W = QWidget>
  W* find(const char* key) const {
    return page->findChild<W*>(QLatin1String(key));
  }
  AccountSection& section() const { return *find<AccountSection>("account-section"); }
  VaultSettings& vault() const { return *find<VaultSettings>("vault-settings"); }
  void click(const char* key) {
    auto* button = find<QAbstractButton>(key);
    ASSERT_NE(button, nullptr) << key;
    ASSERT_TRUE(button->isVisible()) << key;
    ASSERT_TRUE(button->isEnabled()) << key;
    button->click();
  }
  void type(const char* key, const QString& text) {
    auto* field = find<QLineEdit>(key);
    ASSERT_NE(field, nullptr) << key;
    field->clear();
    QTest::keyClicks(field, text);
  }
  bool shown(const char* key) const {
    const QWidget* widget = find(key);
    return widget != nullptr && widget->isVisible();
  }
  bool enabled(const char* key) const {
    const QWidget* widget = find(key);
    return widget != nullptr && widget->isEnabled();
  }
  QString textOf(const char* key) const {
    const auto* text = find<design::QdText>(key);
    return text != nullptr && text->isVisible() ? text->text() : QString();
  }

  // Texts of the state's plan: its settings copy and its shell texts.
  QString t(const char* key) const {
    return QString::fromStdString(device->state->readinessPart().plan()->settings.text(key));
  }
  QString say(const char* key) const {
    return QString::fromStdString(device->state->readinessPart().plan()->say(key));
  }
  QString recording(const char* key) const {
    return QString::fromStdString(device->state->readinessPart().plan()->recording.at(key));
  }

  // Requests for `target`: exactly that target when it has a query, else that path with any.
  std::size_t requests(const std::string& target) {
    const bool exact = target.find('?') != std::string::npos;
    std::size_t count = 0;
    for (const auto& request : relay.server().received()) {
      count +=
          (exact ? request.target : request.target.substr(0, request.target.find('?'))) == target;
    }
    return count;
  }

  LoopbackRelay relay;
  std::unique_ptr<Device> device;
  std::unique_ptr<GeneralSettingsPage> page;
};

}  // namespace quendrile::screens::testing
