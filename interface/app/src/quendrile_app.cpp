// The root's boot and release; the routing, the settings requests and the readiness actions
// are in quendrile_app_routing.cpp.
#include "interface/app/quendrile_app.h"

#include <qcoro/qcorofuture.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>
#include <QtDebug>
#include <exception>

#include "interface/app/boot_copy.h"
#include "interface/app/damaged_library.h"
#include "interface/app/root_navigator.h"
#include "interface/app/src/app_resources.h"
#include "interface/app/src/recording_wiring.h"
#include "interface/design/qd_font.h"
#include "interface/design/qd_font_faces.h"
#include "interface/native/core_exception.h"
#include "interface/native/store_facade.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/feedback/feedback_sending.h"
#include "platform/credentials/linux/keychain_credential_store.h"
#include "platform/shell/linux/qt_shell_services.h"

// Values handed to an awaited call are built in named locals first (GCC 12 coroutines).
namespace quendrile::app {

namespace {

// How long the application's end waits for the database to close.
constexpr qint64 kQuitReleaseLimitMs = 5000;

// Rethrowing is the way to look inside an exception_ptr. CoreException is caught first so that its
// message() is used even where the general handler would also match.
std::string failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const native::CoreException& error) {
    return error.message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

// The summaries are handed over as a callback, not a pointer: the screens are made once here,
// while each boot builds new resources, so the answer has to be looked up at the moment of asking.
QuendrileApp::QuendrileApp(QuendrileAppServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      screens_(withStandardScreens(services_.screens, *licences_,
                                   [this] { return currentSummaries(); })),
      navigation_(std::make_unique<design::DesktopNavigationController>()) {
  setObjectName(QStringLiteral("quendrile-app"));
  setWindowTitle(QStringLiteral("Quendrile"));
  // The bundled typefaces, so that every screen draws in the design's faces, not the system's.
  design::QdFontFaces::registerAll();
  // A store opener brought by the caller wins; the native one only fills the gap.
  if (!services_.openStore) {
    services_.openStore = [](std::string path) { return native::NativeQuendrileApi::open(path); };
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  navigator_ = new RootNavigator(this);
  column->addWidget(navigator_);
  rememberSystemPalette();
  // Every note sheet the application opens can reach the recording screens.
  screens::notes::setNoteSheetOpeners(
      [this](ui::state::AppState& state, screens::notes::NoteSheetServices& services) {
        fillRecordingOpeners(state, services, [this] { return currentSummaries(); });
      });
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            ui::state::AppState* appState = this->appState();
            // There is nothing to refresh while the boot has not made a state yet, or after the
            // release.
            if (state == Qt::ApplicationActive && appState) {
              ui::state::runDetached(appState->readinessPart().refreshFromPlatform(),
                                     "refresh after activation");
            }
          });
  // The destructor only starts the release. Waiting for the database to close happens in this
  // handler, while events can still be processed.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &QuendrileApp::releaseBeforeQuit);
  rebuild();
  startBoot();
}

// Null before the boot has built the summaries, after the release, and in a run where their
// conditions were not met.
templates::RecordingSummaries* QuendrileApp::currentSummaries() const {
  return resources_ ? resources_->summaries.get() : nullptr;
}

QuendrileApp::~QuendrileApp() {
  // The openers capture this widget, so they are cleared before it goes.
  screens::notes::setNoteSheetOpeners({});
  // The application object is one and the same for both connections made in the constructor, so
  // this drops the activation handler and the quit handler together.
  disconnect(qGuiApp, nullptr, this, nullptr);
  release();
  navigation_.reset();
}

// Starts the release and returns a flag that turns true once it has ended. A second call finds no
// navigator and no resources and returns a flag that is already true, so the quit handler and the
// destructor can both call it.
std::shared_ptr<bool> QuendrileApp::release() {
  auto finished = std::make_shared<bool>(true);
  // The screens go first: they hold the state.
  delete navigator_;
  navigator_ = nullptr;
  if (!resources_) return finished;
  // From here on the accessors answer null, while the release coroutine alone carries the
  // resources on.
  std::shared_ptr<Resources> resources = std::exchange(resources_, nullptr);
  // releaseResources disconnects these as well, but it may first have to wait for a running boot.
  // Cutting them here keeps signals from reaching the root during that wait.
  QObject::disconnect(std::exchange(resources->settingsRequests, {}));
  QObject::disconnect(std::exchange(resources->stateListener, {}));
  *finished = false;
  // The lambda captures nothing and takes its values as parameters: parameters are copied into the
  // coroutine's frame, while captures would die with the lambda object at the end of this
  // statement. The flag is lowered beforehand because the coroutine can reach its end before the
  // call returns.
  [](QCoro::Task<> releasing, std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await std::move(releasing);
    *done = true;
  }(releaseAfterBoot(std::move(resources), bootDone_), finished);
  return finished;
}

void QuendrileApp::releaseBeforeQuit() {
  const std::shared_ptr<bool> finished = release();
  QElapsedTimer waited;
  waited.start();
  QEventLoop loop;
  // The release goes on through events, so they are processed here instead of blocking the thread.
  // After 5000 ms the application quits even if the database is still closing.
  while (!*finished && waited.elapsed() < kQuitReleaseLimitMs) {
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  if (!*finished) qWarning().noquote() << "[quendrile] the local database did not close in time";
}

ui::state::AppState* QuendrileApp::appState() const {
  return resources_ ? resources_->state.get() : nullptr;
}

// Set as soon as the store has opened, which is earlier than appState() answers, and null again
// once the release takes the store out.
native::NativeQuendrileApi* QuendrileApp::api() const {
  return resources_ ? resources_->api.get() : nullptr;
}

ui::state::RecordingController* QuendrileApp::recordings() const {
  return resources_ ? resources_->recordings.get() : nullptr;
}

// The static empty string gives the reference something to point at when there are no resources.
// Otherwise it points into the current resources, so a caller that keeps the path across a new
// boot must copy it.
const std::string& QuendrileApp::databasePath() const {
  static const std::string none;
  return resources_ ? resources_->databasePath : none;
}

// Qt names a locale "ko_KR"; the tag becomes "ko-KR". An injected source is asked anew on each
// call.
std::string QuendrileApp::currentLocaleTag() const {
  if (services_.localeTag) return services_.localeTag();
  return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')).toStdString();
}

// Replaces the resources without releasing the former ones. A retry after a failed boot can rely
// on this because boot() empties them before it sets bootError_.
void QuendrileApp::startBoot() {
  resources_ = std::make_shared<Resources>();
  // The trace is copied into the resources because the release reads it from there and may run
  // after this widget is gone.
  resources_->trace = services_.releaseTrace;
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // The future stands for the end of this boot, however it ends; releaseAfterBoot waits on it so
  // that nothing is freed under a running boot.
  bootDone_ = promise->future();
  [](QCoro::Task<> running, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<> {
    try {
      co_await std::move(running);
    } catch (...) {
      // The boot shows its failures; nothing reaches here.
    }
    // Placed after the try block so that it is reached on failure too; otherwise a release waiting
    // for this boot would never go on.
    done->finish();
  }(boot(resources_), promise);
}

void QuendrileApp::retryBoot() {
  bootError_.reset();
  // With this cleared, startWithNewLibrary does nothing until another boot fails on an unreadable
  // database.
  unreadableDatabase_.reset();
  rebuild();
  startBoot();
}

void QuendrileApp::startWithNewLibrary() {
  if (!unreadableDatabase_) return;
  // A copy, because retryBoot() resets the optional it comes from.
  const std::string path = *unreadableDatabase_;
  const SetAside moved = setAsideDamagedDatabase(path, QDateTime::currentDateTime());
  if (!moved.failure.empty()) {
    qWarning().noquote() << "[quendrile] the unreadable library stays in place:"
                         << QString::fromStdString(moved.failure);
    // unreadableDatabase_ stays set, so the user can ask for a new library again after this
    // failure.
    bootError_ = setAsideFailedText(BootCopy::forTag(currentLocaleTag()), path, unreadableFailure_,
                                    moved.failure);
    rebuild();
    return;
  }
  qInfo().noquote() << "[quendrile] the unreadable library was kept as"
                    << QString::fromStdString(moved.movedTo);
  // The damaged file has left its path, so the next boot finds that name free.
  retryBoot();
}

// Builds one boot's objects in the order they depend on each other, then loads the state. The
// shared pointer parameter keeps the resources alive across every wait, even when the widget is
// destroyed meanwhile. A failure is only recorded in the handler and dealt with below it, because
// C++ does not allow co_await inside a catch block.
QCoro::Task<> QuendrileApp::boot(std::shared_ptr<Resources> resources) {
  // The widget can be destroyed during any co_await, so this is checked before its members are
  // touched again. An early return leaves the cleaning up to releaseAfterBoot.
  QPointer<QuendrileApp> self(this);
  std::exception_ptr failure;
  // Tells a failure to open the database from a later one; only the first may offer a new library.
  bool storeOpened = false;
  try {
    resources->channel =
        std::make_unique<native::DictationChannel>(services_.end, services_.relayBaseUrl);
    std::optional<std::string> folder = co_await resources->channel->dataDirectory();
    if (!self) co_return;

    design::QdFont::resolve(QString::fromStdString(currentLocaleTag()));
    // The qualifier is needed: inside the class the plain name finds the member function of the
    // same name.
    resources->databasePath = app::databasePath(folder);

    std::string path = resources->databasePath;
    std::unique_ptr<native::NativeQuendrileApi> api = co_await services_.openStore(path);
    // Stored before the check for the widget, so that a store which opened after the widget went
    // is still closed by the release.
    resources->api = std::move(api);
    storeOpened = true;
    if (!self) co_return;

    // The hosted account configuration of this build; none without an address and key.
    const std::optional<account::AuthConfig> accountConfig = account::AuthConfig::fromBuild(
        services_.accountBaseUrl, services_.accountApiKey, services_.websiteBaseUrl);

    // Meeting recordings need the native data folder; without one the state has none.
    if (folder && !folder->empty()) {
      native::DictationChannel& channel = *resources->channel;
      // The controller is given references to these four adapters, so they are built before it and
      // released after it.
      resources->recordingStore =
          std::make_unique<ui::state::FacadeRecordingStore>(*resources->api);
      resources->recordingPlatform = std::make_unique<ui::state::ChannelRecordingPlatform>(channel);
      resources->recordingTranscriber =
          std::make_unique<ui::state::ChannelLocalRecordingTranscriber>(channel);
      resources->recordingDiarizer =
          std::make_unique<ui::state::ChannelLocalRecordingDiarizer>(channel);
      resources->recordings = std::make_unique<ui::state::RecordingController>(
          *resources->recordingStore, *resources->recordingDiarizer, *resources->recordingPlatform,
          *folder + "/recordings", *resources->recordingTranscriber);
      co_await resources->recordings->initialize();
      if (!self) {
        resources->recordings->dispose();
        co_return;
      }
    }

    const std::string localeTag = currentLocaleTag();
    const QString databasePath = QString::fromStdString(resources->databasePath);
    if (accountConfig) createAccountClients(*resources, *accountConfig, databasePath);
    resources->marks = std::make_unique<ui::state::FileLocalMarks>(
        ui::state::FileLocalMarks::besideDatabase(databasePath));
    account::AccountServices accountServices;
    // Without an account configuration these three pointers are null, and the account flows are
    // built all the same.
    accountServices.authApi = resources->authApi.get();
    accountServices.sessionStore = resources->sessionStore.get();
    accountServices.appleSignIn = resources->appleSignIn.get();
    accountServices.relayBaseUrl = services_.relayBaseUrl;
    // Note actions and synchronisation: built first, they fill the account's hooks.
    resources->notes = std::make_unique<notes::NoteActions>(*resources->api, *resources->channel,
                                                            dispatch::SystemClock::shared());
    // A recording's note is saved locally when the controller processes it on this device.
    if (resources->recordings) {
      // A guarded pointer, because the release destroys the controller before the note actions
      // that keep this hook. Once the controller is gone the hook answers nullopt.
      QPointer<ui::state::RecordingController> recordings(resources->recordings.get());
      resources->notes->hooks().recordingProcessedLocally =
          [recordings](const std::string& id) -> std::optional<bool> {
        return recordings ? recordings->processedLocally(id) : std::nullopt;
      };
    }
    // Summary publications: with every recording controller, so that deleting a recording, a
    // note or an account always removes its local publication records.
    if (resources->recordings) {
      resources->publications = std::make_unique<publication::SummaryPublications>(
          *resources->recordingStore,
          std::make_unique<publication::SummaryPublicationClient>(resources->recordings->root(),
                                                                  services_.summaryBaseUrl),
          summary::RecordingSummaryClient(services_.summaryBaseUrl));
      resources->publications->fillNoteHooks(resources->notes->hooks());
      resources->publications->fillAccountServices(accountServices);
    }
    resources->sync = std::make_unique<sync::Synchronisation>(
        *resources->api, services_.relayBaseUrl, dispatch::SystemClock::shared());
    resources->sync->fillAccountServices(accountServices);
    // The services are moved away here, so whatever fills them has to run earlier, as the
    // publications and the synchronisation do.
    resources->account = std::make_unique<account::AccountFlows>(std::move(accountServices),
                                                                 dispatch::SystemClock::shared());
    ui::state::AppStateCompanions companions;
    companions.relayBaseUrl = services_.relayBaseUrl;
    companions.websiteBaseUrl = services_.websiteBaseUrl;
    companions.consoleBaseUrl = services_.consoleBaseUrl;
    resources->account->fillCompanions(companions);
    // Feedback goes to the account backend; without its configuration the settings offer none.
    if (accountConfig) {
      feedback::fillFeedbackCompanion(companions, *resources->account,
                                      {accountConfig->baseUrl, accountConfig->apiKey});
    }
    // The companions follow the same rule: the state takes them by move, and a field set after
    // that would not reach it.
    companions.recordings = resources->recordings.get();
    resources->notes->fillCompanions(companions);
    resources->sync->fillCompanions(companions);
    resources->state = std::make_unique<ui::state::AppState>(
        *resources->api, *resources->channel, localeTag, *resources->marks,
        dispatch::SystemClock::shared(), std::move(companions), resources->appleSignIn.get());
    // The state needs the companions to be built and they need the state in turn, so they are made
    // first and attached to it afterwards.
    resources->account->attach(*resources->state);
    resources->notes->attach(*resources->state);
    resources->sync->attach(*resources->state, *resources->account, resources->notes.get());
    resources->templates =
        std::make_unique<templates::CloudTemplates>(*resources->api, services_.relayBaseUrl);
    resources->templates->attach(*resources->state, *resources->account, resources->notes.get());
    // Recording summaries need the summary address and a sign-in (the summaries go to the
    // signed-in account's workspace): without both nothing is installed, so no screen offers a
    // summary and nothing is sent.
    if (resources->recordings && !services_.summaryBaseUrl.empty() && accountConfig) {
      resources->summaries = std::make_unique<templates::RecordingSummaries>(
          *resources->recordingStore, summary::RecordingSummaryClient(services_.summaryBaseUrl));
      resources->summaries->attach(*resources->state, *resources->account, resources->notes.get());
      resources->summaries->install(resources->templates.get());
    }

    if (resources->publications) {
      resources->publications->attach(*resources->state, *resources->account);
      resources->publications->install();
    }

    ui::state::AppState* state = resources->state.get();
    // The handler holds the bare state pointer, so the release cuts this connection before it
    // destroys the state. Both connections are kept in the resources for that purpose.
    resources->settingsRequests =
        connect(resources->channel.get(), &native::DictationChannel::settingsRequests, this,
                [this, state] { showSettings(*state, true); });
    resources->stateListener =
        connect(state, &ui::state::AppState::changed, this, &QuendrileApp::stateChanged);
    // Runs before the load below, so the screens can follow the state while it is still loading.
    rebuild();
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    const std::string text = failureText(failure);
    // The store is closed before the error is shown, so a retry or a renaming of the file does not
    // meet a database this boot still holds open.
    co_await releaseResources(resources);
    if (!self) co_return;
    bootError_ = text;
    // "file is not a database" while opening offers a new library. The same text from a later
    // step, with the store already open, is shown as an ordinary boot error.
    if (!storeOpened && !resources->databasePath.empty() && isUnreadableDatabase(text)) {
      unreadableDatabase_ = resources->databasePath;
      unreadableFailure_ = text;
      bootError_ = unreadableDatabaseText(BootCopy::forTag(currentLocaleTag()),
                                          resources->databasePath, text);
    }
    rebuild();
    co_return;
  }

  // A failing load does not fail the boot: the state keeps it and the routing shows it.
  ui::state::AppState* state = resources->state.get();
  // The load is part of the boot: bootDone_ finishes only after it, so a release asked for
  // meanwhile waits until the load no longer uses the state.
  co_await state->load();
}

// A browser or credential store from the services stays the caller's. The desktop's own are kept
// in the resources, because the clients made below are given references to them.
void QuendrileApp::createAccountClients(Resources& resources, const account::AuthConfig& config,
                                        const QString& databasePath) const {
  platform::UrlOpener* browser = services_.browser;
  if (!browser) {
    resources.ownBrowser = std::make_unique<platform::QtUrlOpener>();
    browser = resources.ownBrowser.get();
  }
  platform::CredentialStore* credentials = services_.credentials;
  if (!credentials) {
    resources.ownCredentials =
        std::make_unique<platform::KeychainCredentialStore>(QStringLiteral("Quendrile"));
    credentials = resources.ownCredentials.get();
  }
  resources.authApi =
      std::make_unique<account::AuthApi>(config, *browser, dispatch::SystemClock::shared());
  resources.sessionStore = std::make_unique<account::SessionStore>(
      account::SessionStore::besideDatabase(databasePath), *credentials);
  resources.appleSignIn = std::make_unique<native::AppleSignInChannel>(services_.end);
}

QCoro::Task<> QuendrileApp::releaseResources(std::shared_ptr<Resources> resources) {
  const auto trace = [&](const char* step) {
    if (resources->trace) resources->trace(step);
  };
  // The connection may already be empty when release() has cut it; disconnecting an empty one does
  // nothing.
  QMetaObject::Connection requests = std::exchange(resources->settingsRequests, {});
  QObject::disconnect(requests);
  trace("settings-requests");

  // Taken out of the resources at once, so appState() answers null during the waits below. The
  // object itself lives on in this local until the database has closed.
  std::unique_ptr<ui::state::AppState> state = std::move(resources->state);
  if (state) {
    QObject::disconnect(std::exchange(resources->stateListener, {}));
    // The state is disposed before the store closes, and so stops first while its database is
    // still open.
    state->dispose();
    trace("state");
  }

  std::unique_ptr<native::NativeQuendrileApi> api = std::move(resources->api);
  if (api) {
    // A failed close is logged and swallowed, so that the remaining objects are still released and
    // a boot failure being handled keeps its own text.
    try {
      QFuture<void> closing = api->dispose();
      co_await closing;
    } catch (...) {
      qWarning().noquote() << "[quendrile] local_database_close_failed";
    }
    trace("store");
  }

  // A boot that failed or was left before the state was made leaves the recordings' controller
  // to be disposed here (a second disposal changes nothing).
  if (resources->recordings) resources->recordings->dispose();

  // The state's coroutines still waiting on a channel call or the store end, when answered,
  // without touching the state (they are guarded), so everything goes at once.
  state.reset();
  // Users go before what they use: the summaries and publications before the recording store, the
  // controller before its adapters, and the recording store before the database facade it was
  // built on.
  resources->summaries.reset();
  resources->publications.reset();
  resources->recordings.reset();
  resources->recordingDiarizer.reset();
  resources->recordingTranscriber.reset();
  resources->recordingPlatform.reset();
  resources->recordingStore.reset();
  api.reset();
  resources->templates.reset();
  resources->sync.reset();
  resources->notes.reset();
  // The account flows hold pointers to the three clients, and two of those hold the browser and
  // the credential store, so they are released in that order.
  resources->account.reset();
  resources->appleSignIn.reset();
  resources->sessionStore.reset();
  resources->authApi.reset();
  resources->ownCredentials.reset();
  resources->ownBrowser.reset();
  resources->marks.reset();
  // Removes the native call handler; a later boot installs its own channel's.
  resources->channel.reset();
}

// Waits for the boot to end, whether it succeeded, failed or was left early, and only then takes
// its objects apart. Neither this nor releaseResources touches a member of the widget, so both can
// finish after its destructor has run.
QCoro::Task<> QuendrileApp::releaseAfterBoot(std::shared_ptr<Resources> resources,
                                             QFuture<void> bootDone) {
  co_await bootDone;
  co_await releaseResources(std::move(resources));
}

}  // namespace quendrile::app
