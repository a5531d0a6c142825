// The model download, the permission requests and their watch, the first-sentence gate, the
// last application's category offer and the pages the readiness steps open.
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "interface/native/core_exception.h"
#include "interface/state/app_state.h"

// Texts passed to an awaited call travel as named objects: a temporary with a destructor
// inside a co_await expression trips GCC 12.
namespace quendrile::core {

namespace {

// Forty rounds have 39 pauses between them, so a watch that sees no grant spends 19.5 seconds
// pausing, plus the time its refreshes take.
constexpr int kGrantWatchRounds = 40;
constexpr std::chrono::milliseconds kGrantWatchPause{500};
constexpr std::int64_t kMebibyte = 1024 * 1024;

}  // namespace

// The guarded pointer tells after each suspension whether the state still exists. Members may be
// touched only after that check.
QCoro::Task<> AppState::downloadModel() {
  QPointer<AppState> self(this);
  std::optional<native::NativeStatus> status = nativeStatus_;
  if (!status) {
    status = co_await alive(channel_.status());
    if (!self) co_return;
  }
  // Without a model address there is nothing to fetch. The explanation comes from the plan's
  // texts, so before the first plan the error is only cleared.
  if (!status || status->modelURL.empty()) {
    if (plan_) {
      downloadError_ = plan_->settings.text("model_unsupported");
    } else {
      downloadError_.reset();
    }
    notify(area::readiness);
    co_return;
  }

  // This attempt's downloader belongs to this frame; the state only points at it.
  auto download = std::make_unique<native::ModelDownload>();
  native::ModelDownload* running = download.get();
  download_ = running;
  downloadError_.reset();
  downloadProgress_.reset();
  notify(area::readiness);
  const QMetaObject::Connection progress =
      connect(running, &native::ModelDownload::progress, this, [this](std::optional<double> part) {
        downloadProgress_ = part;
        notify(area::readiness);
      });

  // A handler cannot contain co_await, so an unexpected failure is kept here. The cleanup and the
  // refresh run first, then it is thrown again.
  std::exception_ptr unexpected;
  try {
    std::string folder = status->modelsDirectory;
    std::string file = status->model;
    std::string address = status->modelURL;
    // The size is converted from megabytes to bytes: 600 becomes 629145600.
    co_await running->fetch(std::move(folder), status->modelSizeMB * kMebibyte, std::move(file),
                            std::move(address));
    // The engine is activated only once the file has been fetched, and only if the state outlived
    // the download.
    if (self) {
      std::string engine = settings_ ? settings_->localAsrEngine : std::string("whisper");
      co_await alive(channel_.activate(std::move(engine)));
    }
  } catch (const native::ModelDownloadException& failure) {
    if (self) downloadError_ = failure.what();
  } catch (...) {
    unexpected = std::current_exception();
  }
  // Neither call touches a member of the state, so both also run when the state is gone.
  // Disconnecting first keeps late progress from reaching the fields cleared below.
  QObject::disconnect(progress);
  running->dispose();
  if (!self) co_return;
  // A download started meanwhile (a manual retry) keeps its own fields.
  if (download_ == running) {
    download_.clear();
    downloadProgress_.reset();
  }
  notify(area::readiness);
  if (!disposed_) co_await refreshFromPlatform();
  if (unexpected) std::rethrow_exception(unexpected);
}

// Does nothing while a download is running. Otherwise it activates the engine again and rereads
// the status, from which damagedModelPath draws its answer.
QCoro::Task<> AppState::checkModel() {
  if (download_) co_return;
  QPointer<AppState> self(this);
  downloadError_.reset();
  notify(area::readiness);
  std::string engine = settings_ ? settings_->localAsrEngine : std::string("whisper");
  co_await alive(channel_.activate(std::move(engine)));
  if (!self || disposed_) co_return;
  co_await refreshFromPlatform();
}

// A path is given only for a model that is present, does not load and is not bundled. The folder
// "/models" and the file "a.bin" give "/models/a.bin", with or without a slash at the end of the
// folder.
std::optional<std::string> AppState::damagedModelPath() const {
  if (!nativeStatus_) return std::nullopt;
  const native::NativeStatus& status = *nativeStatus_;
  if (!status.modelPresent || status.modelLoads || status.modelBundled) return std::nullopt;
  if (status.modelsDirectory.empty() || status.model.empty()) return std::nullopt;
  std::string path = status.modelsDirectory;
  if (path.back() != '/') path += '/';
  return path + status.model;
}

QCoro::Task<> AppState::requestMicrophone() {
  QPointer<AppState> self(this);
  co_await alive(channel_.requestMicrophone());
  if (!self || disposed_) co_return;
  co_await refreshFromPlatform();
}

// The request's return is not taken as the user's answer; the watch polls the status until the
// grant shows or its rounds run out.
QCoro::Task<> AppState::requestInputMonitoring() {
  QPointer<AppState> self(this);
  co_await alive(channel_.requestInputMonitoring());
  if (!self || disposed_) co_return;
  co_await watchForGrant(
      [this] { return nativeStatus_ && nativeStatus_->inputMonitoring == "granted"; });
}

QCoro::Task<> AppState::watchForGrant(std::function<bool()> granted) {
  QPointer<AppState> self(this);
  for (int round = 1; round <= kGrantWatchRounds; ++round) {
    co_await refreshFromPlatform();
    // The order matters: granted() may capture the state, so it is called only after the state is
    // known to exist. It judges the status that the refresh just stored.
    if (!self || disposed_ || granted()) co_return;
    // Leaves before the pause, as no further check would follow it.
    if (round == kGrantWatchRounds) break;
    if (companions_.pause) {
      co_await alive(companions_.pause(kGrantWatchPause));
    } else {
      co_await alive(QCoro::sleepFor(kGrantWatchPause));
    }
    if (!self || disposed_) co_return;
  }
}

bool AppState::showsFirstSentence() const {
  if (firstRunFinished_) return false;
  // isDesktop() is true only with a plan, which makes the dereference after it valid.
  if (!isDesktop() || !plan_->ready) return false;
  return settings_ && settings_->firstRunPending;
}

QCoro::Task<> AppState::finishFirstRun() {
  QPointer<AppState> self(this);
  // Set before the store is written, so showsFirstSentence turns false at once and stays so even
  // if the write fails.
  firstRunFinished_ = true;
  notify(area::readiness);
  try {
    std::string key(names::of(SettingKey::first_run_pending));
    std::string value = "false";
    co_await alive(api_.setSetting(std::move(key), std::move(value)));
    if (!self) co_return;
    // The reloaded settings go into a local first, because settings_ may be assigned only after
    // the check that the state still exists.
    native::AppSettings reloaded = co_await alive(api_.loadSettings());
    if (!self) co_return;
    settings_ = std::move(reloaded);
  } catch (const native::CoreException& failure) {
    if (!self) co_return;
    error_ = failure.message();
  }
  notify(area::readiness | area::settings);
}

// An application with a row of its own already has a category and is not offered. Before the
// settings are loaded no row can be checked, and the application is returned as it is.
std::optional<native::LastDictationApp> AppState::uncategorizedLastApp() const {
  if (!lastDictationApp_) return std::nullopt;
  if (settings_) {
    const auto& rows = settings_->appContext;
    const bool categorised = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
      return row.bundleId == lastDictationApp_->bundleId;
    });
    if (categorised) return std::nullopt;
  }
  return lastDictationApp_;
}

QCoro::Task<> AppState::openSettings(std::string pane) {
  co_await alive(channel_.openSettings(std::move(pane)));
}

QCoro::Task<> AppState::relaunch() { co_await alive(channel_.relaunch()); }

// Slashes at the end of the base are dropped because the paths bring their own: a base ending in
// "//" joined with "/docs/mcp/" keeps a single slash between them. An empty base or a failing call
// gives false.
QCoro::Task<bool> AppState::openPage(const std::string& base, std::string path) {
  if (base.empty()) co_return false;
  std::string address = base;
  while (!address.empty() && address.back() == '/') address.pop_back();
  address += path;
  try {
    co_return co_await alive(channel_.openURL(std::move(address)));
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<bool> AppState::openConsolePage(std::string path) {
  co_return co_await openPage(companions_.consoleBaseUrl, std::move(path));
}

QCoro::Task<> AppState::openDownloadPage() {
  std::string path = "/download/";
  co_await openPage(companions_.websiteBaseUrl, std::move(path));
}

QCoro::Task<> AppState::openPrivacy() {
  std::string path = "/legal/privacy/";
  co_await openPage(companions_.websiteBaseUrl, std::move(path));
}

QCoro::Task<> AppState::openTerms() {
  std::string path = "/legal/terms/";
  co_await openPage(companions_.websiteBaseUrl, std::move(path));
}

QCoro::Task<bool> AppState::openConnectionDestination(ConnectionDestination destination) {
  const bool guide = destination == ConnectionDestination::mcpGuide;
  std::string path = guide ? "/docs/mcp/" : "/integrations";
  const bool opened = co_await openPage(
      guide ? companions_.websiteBaseUrl : companions_.consoleBaseUrl, std::move(path));
  co_return opened;
}

// Makes an action without a handler visible as an error instead of dropping it silently.
void AppState::reportUnhandledAction(const std::string& action) {
  error_ = "unhandled onboarding action: " + action;
  notify(area::readiness);
}

}  // namespace quendrile::core
