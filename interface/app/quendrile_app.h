// The root of the user interface: it boots (data folder, database, application state, load),
// fills the window with the screen the routing table chooses, answers the native shell's
// settings requests, carries out readiness steps, follows the theme setting and the system
// locale, and releases the state and the store in a fixed order at the end.
#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/app/root_route.h"
#include "interface/app/root_screens.h"
#include "interface/design/desktop_navigation.h"
#include "interface/native/onboarding_plan.h"
#include "platform/channel/messenger.h"

namespace quendrile::native {
class NativeQuendrileApi;
}
namespace quendrile::platform {
class UrlOpener;
class CredentialStore;
}  // namespace quendrile::platform
namespace quendrile::ui::state {
class AppState;
class RecordingController;
}  // namespace quendrile::ui::state
namespace quendrile::account {
struct AuthConfig;
}
namespace quendrile::templates {
class RecordingSummaries;
}

namespace quendrile::app {

class RootNavigator;

// What the root is built over. Everything but the messenger end has the application's default.
struct QuendrileAppServices {
  explicit QuendrileAppServices(channel::MessengerEnd interfaceEnd) : end(interfaceEnd) {}

  // The interface's end of the messenger to the native shell.
  channel::MessengerEnd end;
  // Build settings: the relay service, the product web site and the web console.
  std::string relayBaseUrl;
  std::string websiteBaseUrl;
  std::string consoleBaseUrl;
  // The summary API's base address (build setting); empty: no meeting summaries are drafted
  // or published and nothing is sent to it.
  std::string summaryBaseUrl;
  // The hosted account backend's base address and public API key (build settings); either
  // empty, or an address that fails the transport rule, means no account features.
  std::string accountBaseUrl;
  std::string accountApiKey;
  // The browser of the account's sign-in and the protected credential store of its tokens;
  // the desktop's own (xdg-open, the secret service) when empty. They outlive the root.
  platform::UrlOpener* browser = nullptr;
  platform::CredentialStore* credentials = nullptr;
  // Opens the store facade on a database path; the core's functions of this process when empty.
  std::function<QCoro::Task<std::unique_ptr<native::NativeQuendrileApi>>(std::string path)>
      openStore;
  // The system locale's language tag ("en-US"); Qt's system locale when empty.
  std::function<std::string()> localeTag;
  // The screens routed to; the application's own when a member is empty.
  RootScreens screens;
  // Steps of the release, for tests: "settings-requests", "state", "store".
  std::function<void(const char* step)> releaseTrace;
};

class QuendrileApp : public QWidget {
  Q_OBJECT

 public:
  explicit QuendrileApp(QuendrileAppServices services, QWidget* parent = nullptr);
  // Releases once the running boot (if any) has ended; nothing waits for it.
  ~QuendrileApp() override;

  // --- What the tests read ---
  RootRoute route() const { return route_; }
  ui::state::AppState* appState() const;
  native::NativeQuendrileApi* api() const;
  // The meeting recordings' controller of this boot; none without a data folder.
  ui::state::RecordingController* recordings() const;
  const std::optional<std::string>& bootError() const { return bootError_; }
  // The database path whose opening failed because the file is no readable database; the
  // boot-failure screen then offers a new library instead of trying again.
  const std::optional<std::string>& unreadableDatabase() const { return unreadableDatabase_; }
  const std::string& databasePath() const;
  RootNavigator* navigator() const { return navigator_; }
  design::DesktopNavigationController& navigation() { return *navigation_; }
  // The current boot's end.
  QFuture<void> booted() const { return bootDone_; }
  // The application's licence notices, registered once for the whole run (across boots).
  native::LicenceRegistry& licences() { return *licences_; }
  // The current theme brightness chosen from the settings: "light", "dark" or "system".
  const char* themeMode() const;

  // --- Actions ---
  // Starts the boot again after a failure (the boot-failure screen's action).
  void retryBoot();
  // Moves the unreadable database aside (kept under a name with the time) and boots afresh
  // with a new one; when it cannot be moved, the screen says why and nothing changes.
  void startWithNewLibrary();
  void showSettings(ui::state::AppState& state, bool requireReady = true);
  QCoro::Task<> performStepAction(ui::state::AppState& state, native::OnboardingStep step);
  QCoro::Task<> pickHotkey(ui::state::AppState& state);
  void openSystemSettings(const QString& pane);

 Q_SIGNALS:
  // The first page now shows `route` (built anew: the route, its state or its message changed).
  void routed(quendrile::app::RootRoute route);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct Resources;

  void startBoot();
  // Stops observing, removes the screens (they hold the state) and starts the release after
  // the boot; answers whether it has finished, once it has.
  std::shared_ptr<bool> release();
  // At the application's end: the release, waited for with a bounded local event loop.
  void releaseBeforeQuit();
  QCoro::Task<> boot(std::shared_ptr<Resources> resources);
  // The account client, session store and sign-in channel of a build with an account
  // configuration.
  void createAccountClients(Resources& resources, const account::AuthConfig& config,
                            const QString& databasePath) const;
  static QCoro::Task<> releaseResources(std::shared_ptr<Resources> resources);
  static QCoro::Task<> releaseAfterBoot(std::shared_ptr<Resources> resources,
                                        QFuture<void> bootDone);
  std::string currentLocaleTag() const;
  // The recording summaries of the current boot, none before it or without them.
  templates::RecordingSummaries* currentSummaries() const;

  void stateChanged();
  void rebuild();
  QWidget* buildRoute(RootRoute route);
  QWidget* buildShell(ui::state::AppState& state);
  void applyTheme();

  QuendrileAppServices services_;
  // Made before the screens that use it; outlives every boot.
  std::unique_ptr<native::LicenceRegistry> licences_ = std::make_unique<native::LicenceRegistry>();
  RootScreens screens_;
  std::shared_ptr<Resources> resources_;
  QFuture<void> bootDone_;
  std::optional<std::string> bootError_;
  std::optional<std::string> unreadableDatabase_;
  std::string unreadableFailure_;
  std::unique_ptr<design::DesktopNavigationController> navigation_;
  RootNavigator* navigator_ = nullptr;
  RootRoute route_ = RootRoute::loading;
  // What the first page was built for; a rebuild replaces it only when this changes.
  struct Built {
    RootRoute route;
    const void* state;
    std::string message;
    bool operator==(const Built&) const = default;
  };
  std::optional<Built> built_;
  std::string themeBuilt_;
};

}  // namespace quendrile::app
