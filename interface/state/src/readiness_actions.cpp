// The model download, the permission requests and their watch, the first-sentence gate, the
// last application's category offer and the pages the readiness steps open.
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "interface/native/core_exception.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_state.h"

// Texts passed to an awaited call travel as named objects: a temporary with a destructor
// inside a co_await expression trips GCC 12.
namespace quendrile::ui::state {

namespace {

// The watch pauses between rounds but not after the last one: 40 rounds make 39 pauses of 500 ms,
// about 19.5 seconds plus the time the refreshes take.
constexpr int kGrantWatchRounds = 40;
constexpr std::chrono::milliseconds kGrantWatchPause{500};
constexpr std::int64_t kMebibyte = 1024 * 1024;

}  // namespace

// Fetches the model, activates the engine and refreshes the platform status. The object can be
// destroyed during any await, so self is tested before members are touched again.
QCoro::Task<> ReadinessState::downloadModel() {
  QPointer<ReadinessState> self(this);
  std::optional<native::NativeStatus> status = nativeStatus_;
  if (!status) {
    status = co_await alive(context_.channel.status());
    if (!self) co_return;
  }
  // Nothing can be fetched without an address; the plan supplies the message, and without a plan
  // any earlier error is simply cleared.
  if (!status || status->modelURL.empty()) {
    if (plan_) {
      downloadError_ = plan_->settings.text("model_unsupported");
    } else {
      downloadError_.reset();
    }
    announce();
    co_return;
  }

  // This attempt's downloader belongs to this frame; the state only points at it.
  auto download = std::make_unique<native::ModelDownload>();
  // The raw pointer identifies this attempt, so the cleanup can tell whether download_ still
  // refers to it.
  native::ModelDownload* running = download.get();
  download_ = running;
  downloadError_.reset();
  downloadProgress_.reset();
  announce();
  const QMetaObject::Connection progress =
      connect(running, &native::ModelDownload::progress, this, [this](std::optional<double> part) {
        downloadProgress_ = part;
        announce();
      });

  // C++ does not allow co_await inside a catch handler, so an unexpected exception is kept here
  // and rethrown after the cleanup and the refresh.
  std::exception_ptr unexpected;
  try {
    std::string folder = status->modelsDirectory;
    std::string file = status->model;
    std::string address = status->modelURL;
    // The size is converted from mebibytes to bytes: 3 becomes 3145728.
    co_await running->fetch(std::move(folder), status->modelSizeMB * kMebibyte, std::move(file),
                            std::move(address));
    // Activation stays inside the try block, so its failure also goes through the cleanup below
    // before it reaches the caller.
    if (self) {
      std::string engine = engineName();
      co_await alive(context_.channel.activate(std::move(engine)));
    }
  } catch (const native::ModelDownloadException& failure) {
    if (self) downloadError_ = failure.what();
  } catch (...) {
    unexpected = std::current_exception();
  }
  // These two steps use only objects held by this frame, so they come before the self check and
  // run even if the state is gone.
  QObject::disconnect(progress);
  running->dispose();
  if (!self) co_return;
  // A download started meanwhile (a manual retry) keeps its own fields.
  if (download_ == running) {
    download_.clear();
    downloadProgress_.reset();
  }
  announce();
  if (!disposed()) co_await refreshFromPlatform();
  if (unexpected) std::rethrow_exception(unexpected);
}

QCoro::Task<> ReadinessState::checkModel() {
  // A running download activates the engine itself once the file has arrived.
  if (download_) co_return;
  QPointer<ReadinessState> self(this);
  downloadError_.reset();
  announce();
  std::string engine = engineName();
  co_await alive(context_.channel.activate(std::move(engine)));
  if (!self || disposed()) co_return;
  co_await refreshFromPlatform();
}

// Gives a path only for a file that is present, does not load and is not bundled, the same case
// modelWord calls "corrupt". Missing status or path parts give nullopt.
std::optional<std::string> ReadinessState::damagedModelPath() const {
  if (!nativeStatus_) return std::nullopt;
  const native::NativeStatus& status = *nativeStatus_;
  if (!status.modelPresent || status.modelLoads || status.modelBundled) return std::nullopt;
  if (status.modelsDirectory.empty() || status.model.empty()) return std::nullopt;
  std::string path = status.modelsDirectory;
  // "/m" and "/m/" both lead to "/m/x.bin" for a model named "x.bin".
  if (path.back() != '/') path += '/';
  return path + status.model;
}

QCoro::Task<> ReadinessState::requestMicrophone() {
  QPointer<ReadinessState> self(this);
  co_await alive(context_.channel.requestMicrophone());
  if (!self || disposed()) co_return;
  co_await refreshFromPlatform();
}

QCoro::Task<> ReadinessState::requestInputMonitoring() {
  QPointer<ReadinessState> self(this);
  co_await alive(context_.channel.requestInputMonitoring());
  if (!self || disposed()) co_return;
  // The outcome is read from refreshed status, not from the request itself, because the user may
  // answer later.
  co_await watchForGrant(
      [this] { return nativeStatus_ && nativeStatus_->inputMonitoring == "granted"; });
}

// The predicate is taken by value so that it lives in the coroutine frame across the pauses.
QCoro::Task<> ReadinessState::watchForGrant(std::function<bool()> granted) {
  QPointer<ReadinessState> self(this);
  for (int round = 1; round <= kGrantWatchRounds; ++round) {
    co_await refreshFromPlatform();
    // The order matters: granted may read members of this object, so it is called only after self
    // and disposed() have been checked.
    if (!self || disposed() || granted()) co_return;
    if (round == kGrantWatchRounds) break;
    // A pause supplied by the companions replaces the real timer.
    if (context_.companions.pause) {
      co_await alive(context_.companions.pause(kGrantWatchPause));
    } else {
      co_await alive(QCoro::sleepFor(kGrantWatchPause));
    }
    if (!self || disposed()) co_return;
  }
}

bool ReadinessState::showsFirstSentence() const {
  if (firstRunFinished_) return false;
  if (!isDesktop() || !plan_->ready) return false;
  const auto& settings = parts_.settings->settings();
  return settings && settings->firstRunPending;
}

QCoro::Task<> ReadinessState::finishFirstRun() {
  QPointer<ReadinessState> self(this);
  // Set before the store is asked, so the first-sentence step disappears at once and stays hidden
  // in this object even if saving fails.
  firstRunFinished_ = true;
  announce();
  try {
    std::string key(names::of(SettingKey::first_run_pending));
    std::string value = "false";
    co_await alive(context_.api.setSetting(std::move(key), std::move(value)));
    if (!self) co_return;
    // Settings are read back after the write, so the settings part adopts what the store holds
    // rather than a local guess.
    native::AppSettings reloaded = co_await alive(context_.api.loadSettings());
    if (!self) co_return;
    parts_.settings->adopt(std::move(reloaded));
  } catch (const native::CoreException& failure) {
    if (!self) co_return;
    parts_.settings->recordFailure(failure.message());
  }
  parts_.settings->announce();
  announce();
}

// Offers the last application only while no row carries its bundle id. Before the settings are
// loaded there are no rows to compare, so the application is returned.
std::optional<native::LastDictationApp> ReadinessState::uncategorizedLastApp() const {
  if (!lastDictationApp_) return std::nullopt;
  if (const auto& settings = parts_.settings->settings()) {
    const auto& rows = settings->appContext;
    const bool categorised = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
      return row.bundleId == lastDictationApp_->bundleId;
    });
    if (categorised) return std::nullopt;
  }
  return lastDictationApp_;
}

QCoro::Task<> ReadinessState::openSettings(std::string pane) {
  co_await alive(context_.channel.openSettings(std::move(pane)));
}

QCoro::Task<> ReadinessState::relaunch() { co_await alive(context_.channel.relaunch()); }

// Returns false for an empty base or a std::exception from the channel, so callers need no handler
// for those. The path must bring its own leading slash: "base//" and "/download/" give
// "base/download/".
QCoro::Task<bool> ReadinessState::openPage(const std::string& base, std::string path) {
  if (base.empty()) co_return false;
  // Copied before the await, so the referenced base is not needed once the call is suspended.
  std::string address = base;
  while (!address.empty() && address.back() == '/') address.pop_back();
  address += path;
  try {
    co_return co_await alive(context_.channel.openURL(std::move(address)));
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<bool> ReadinessState::openConsolePage(std::string path) {
  co_return co_await openPage(context_.companions.consoleBaseUrl, std::move(path));
}

QCoro::Task<> ReadinessState::openDownloadPage() {
  std::string path = "/download/";
  co_await openPage(context_.companions.websiteBaseUrl, std::move(path));
}

QCoro::Task<> ReadinessState::openPrivacy() {
  std::string path = "/legal/privacy/";
  co_await openPage(context_.companions.websiteBaseUrl, std::move(path));
}

QCoro::Task<> ReadinessState::openTerms() {
  std::string path = "/legal/terms/";
  co_await openPage(context_.companions.websiteBaseUrl, std::move(path));
}

// Only mcpGuide uses the website; any other destination opens the integrations page of the
// console.
QCoro::Task<bool> ReadinessState::openConnectionDestination(ConnectionDestination destination) {
  const bool guide = destination == ConnectionDestination::mcpGuide;
  std::string path = guide ? "/docs/mcp/" : "/integrations";
  const bool opened = co_await openPage(
      guide ? context_.companions.websiteBaseUrl : context_.companions.consoleBaseUrl,
      std::move(path));
  co_return opened;
}

// The action is reported through the settings part's failure text and nothing is thrown, so the
// interface keeps running.
void ReadinessState::reportUnhandledAction(const std::string& action) {
  parts_.settings->recordFailure("unhandled onboarding action: " + action);
  announce();
}

// Until the settings are loaded, activation uses "whisper".
std::string ReadinessState::engineName() const {
  const auto& settings = parts_.settings->settings();
  return settings ? settings->localAsrEngine : std::string("whisper");
}

}  // namespace quendrile::ui::state
