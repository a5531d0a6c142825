// A loaded application state over the scripted native end and store, with its account side
// attached, and a real recording controller over the scripted recorder and the store facade on
// a temporary database, handed to the state as its recordings. Screens are shown in a window
// of the size a test asks for.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <memory>
#include <string>

#include "interface/design/qd_button.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::screens::recordings::testing {

using ui::state::testing::settle;

class ScreenFixture : public ui::state::testing::RecordingFixture {
 protected:
  ScreenFixture() {
    store.rows = {{"language", "en"},
                  {"launch_at_login_synced", "true"},
                  {"history_retention", "30d"},
                  {"processing_mode", "exact_clean"}};
  }
  ~ScreenFixture() override {
    closeDialogs();
    window.reset();
    settle();
    if (state) {
      state->dispose();
      settle();
      state.reset();
    }
  }

  // The controller (initialised) and the loaded state that holds it, signed out.
  ui::state::AppState& loadedWithRecordings() {
    if (!controller) initialized();
    // A build with recording summaries, unless a test took them out.
    if (!controller->summaryRunner && summariesBuiltIn) {
      controller->summaryRunner = [](ui::state::RecordingController::Recording,
                                     bool) -> QCoro::Task<bool> { co_return false; };
    }
    ui::state::AppStateCompanions companions;
    companions.recordings = controller.get();
    companions.disposeRecordingController = [] {};
    loaded(std::move(companions));
    flows = std::make_unique<account::AccountFlows>(account::AccountServices{}, clock);
    flows->attach(*state);
    state->accountChanges().add(
        [this](const std::optional<std::string>& user) { controller->setProcessingAccount(user); });
    settle();
    return *state;
  }

  // Signs `user` in (none: signs out) and lets the state and controller follow.
  void signIn(std::optional<std::string> user) {
    if (user) {
      account::AuthSession session;
      session.accessToken = "token";
      session.refreshToken = "refresh";
      session.expiresAt = ui::state::testing::kFixedNow + 3600;
      session.userId = *user;
      flows->setSession(session);
    } else {
      flows->setSession(std::nullopt);
    }
    state->account()->announce();
    settle();
  }

  // Whether the state stands for a build with recording summaries (a summary runner).
  bool summariesBuiltIn = true;

  // Workspaces the controller loads for a signed-in account.
  void offerWorkspaces(std::vector<channel::Value::Map> workspaces) {
    controller->workspaceLoader =
        [workspaces](std::string) -> QCoro::Task<std::vector<channel::Value::Map>> {
      co_return workspaces;
    };
  }

  template <class T>
  T& show(T* widget, int width = 900, int height = 760) {
    window = std::make_unique<QWidget>();
    window->resize(width, height);
    widget->setParent(window.get());
    widget->resize(width, height);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    return *widget;
  }

  // The dialog of that type shown now, else none.
  template <class T = QDialog>
  T* openDialog(const QString& name = {}) const {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      if (!dialog || !dialog->isVisible()) continue;
      if (!name.isEmpty() && dialog->objectName() != name) continue;
      if (auto* typed = dynamic_cast<T*>(dialog)) return typed;
    }
    return nullptr;
  }

  void closeDialogs() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
        dialog->reject();
    }
    settle();
  }

  // The shown kit button of that name under `root` (replaced ones may wait for deletion).
  static design::QdButton* shownButton(QWidget* root, const QString& name) {
    if (root == nullptr) return nullptr;
    for (auto* button : root->findChildren<design::QdButton*>(name)) {
      if (button->isVisible()) return button;
    }
    return nullptr;
  }

  // Presses a kit button as a click does; false when it is disabled or missing.
  static bool press(design::QdButton* button) {
    if (button == nullptr || !button->isEnabled()) return false;
    button->click();
    settle();
    settle();
    return true;
  }

  std::unique_ptr<account::AccountFlows> flows;
  std::unique_ptr<QWidget> window;
};

}  // namespace quendrile::screens::recordings::testing
