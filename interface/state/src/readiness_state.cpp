// The readiness part: platform status, the capability snapshot and the readiness plan.
#include "interface/state/readiness_state.h"

#include <QDebug>

#include "interface/native/core_exception.h"
#include "interface/state/capability_snapshot.h"
#include "interface/state/settings_state.h"

namespace quendrile::ui::state {

ReadinessState::ReadinessState(StateContext& context, const StateParts& parts, QObject* parent)
    : StatePart(context, parts, parent) {
  // A reference into the shared context: the defaults set below become visible to whatever else
  // uses these companions. A callback that is already present is left in place.
  AppStateCompanions& companions = context_.companions;
  // The model download is this part's own unless a companion takes it over.
  if (!companions.startModelDownload) {
    companions.startModelDownload = [this] { detach(downloadModel(), "model download"); };
  }
  if (!companions.downloadRunning) {
    // A non-null download_ is what counts as running, and autoPrepareModel relies on this answer
    // to avoid starting a second download.
    companions.downloadRunning = [this] { return !download_.isNull(); };
  }
  if (!companions.cancelModelDownload) {
    companions.cancelModelDownload = [this] {
      if (download_) download_->cancel();
    };
  }
  using native::DictationChannel;
  // The refresh is detached, so the vault and lexicon syncs do not wait for it to finish.
  keep(connect(&context_.channel, &DictationChannel::cameBackEvents, this, [this] {
    detach(refreshFromPlatform(), "platform refresh");
    if (context_.companions.syncVault) context_.companions.syncVault();
    if (context_.companions.syncLexicon) context_.companions.syncLexicon();
  }));
  keep(connect(&context_.channel, &DictationChannel::hotkeyProblems, this,
               [this](const std::string& reason) {
                 hotkeyProblem_ = reason;
                 announce();
               }));
}

// Builds the first plan without announcing, pushing the menu or starting a download, unlike
// refreshReadiness. A failure of the plan call is not caught here and reaches the caller.
QCoro::Task<> ReadinessState::load() {
  capabilities_ = co_await observeCapabilities();
  plan_ = context_.api.onboardingPlan(capabilities_, context_.localeTag);
}

QCoro::Task<> ReadinessState::refreshCapabilities() {
  native::Capabilities next = co_await observeCapabilities();
  co_await refreshReadiness(std::move(next));
}

// No plan yet counts as not desktop, which also holds back feedback and the automatic model
// download.
bool ReadinessState::isDesktop() const { return plan_ && plan_->hasShortcut(); }

// Settings that are not loaded and an empty shortcut both give "unset"; otherwise the core's check
// decides between "ok" and "conflict".
std::string ReadinessState::hotkeyState() {
  const auto& settings = parts_.settings->settings();
  const std::string hotkey = settings ? settings->hotkey : std::string();
  if (hotkey.empty()) return "unset";
  try {
    return context_.api.checkHotkey(hotkey).valid ? std::string("ok") : std::string("conflict");
  } catch (const native::CoreException&) {
    // The check itself failed: the shortcut is not known to be in conflict.
    return "ok";
  }
}

QCoro::Task<native::Capabilities> ReadinessState::observeCapabilities() {
  std::optional<native::NativeStatus> status = co_await alive(context_.channel.status());
  // Stored before the check, so a missing status also clears the old one, while the capabilities
  // below stay as they were.
  nativeStatus_ = status;
  if (!status) {
    // A copy: GCC 12 moves from a member named in co_return.
    native::Capabilities unchanged = capabilities_;
    co_return unchanged;
  }
  // Facts the native status is not asked for. polishReady is the answer kept by the last
  // pushPolish, so that push has to come before this point to count.
  CapabilityFacts facts;
  facts.hotkey = hotkeyState();
  facts.cloudPolish = parts_.settings->polishReady();
  facts.accountPath = context_.companions.accountPath;
  facts.signedIn = context_.companions.signedIn && context_.companions.signedIn();
  // The previous capabilities go in as the base together with the new status and facts; the caller
  // decides when to store the result.
  co_return capabilitiesFromStatus(capabilities_, *status, facts);
}

// Takes over the capabilities first, then rebuilds the plan from them. If the plan call throws a
// CoreException, the previous plan_ stays and the message goes to the settings part; the
// announcement and the download check run either way.
QCoro::Task<> ReadinessState::refreshReadiness(native::Capabilities capabilities) {
  capabilities_ = std::move(capabilities);
  try {
    plan_ = context_.api.onboardingPlan(capabilities_, context_.localeTag);
    // Has to follow the new plan, since pushMenu takes its texts from plan().
    co_await parts_.settings->pushMenu();
    parts_.settings->recordFailure(std::nullopt);
  } catch (const native::CoreException& failure) {
    parts_.settings->recordFailure(failure.message());
  }
  announce();
  autoPrepareModel();
}

// The credential goes first because it renews the polish answer that observeCapabilities reads at
// the end. The status is fetched here to decide on a shortcut retry, and again in
// observeCapabilities so that the capabilities reflect what the retry did.
QCoro::Task<> ReadinessState::refreshFromPlatform() {
  co_await parts_.settings->pushRelayCredential();
  co_await refreshInputDevices();
  co_await refreshLastDictationApp();
  const std::optional<native::NativeStatus> status = co_await alive(context_.channel.status());
  if (status) {
    if (!status->hotkeyRegistered) {
      // Without both permissions no retry is made, and the stored problem and retry flag keep
      // their values.
      if (status->accessibility == "working" && status->inputMonitoring == "granted") {
        const bool registered = co_await alive(context_.channel.retryHotkey());
        if (registered) hotkeyProblem_.reset();
        hotkeyRetryFailed_ = !registered;
      }
    } else {
      // The shortcut is registered by now, so an earlier problem or failed retry no longer
      // applies.
      hotkeyProblem_.reset();
      hotkeyRetryFailed_ = false;
    }
  }
  native::Capabilities next = co_await observeCapabilities();
  co_await refreshReadiness(std::move(next));
}

QCoro::Task<> ReadinessState::refreshInputDevices() {
  inputDevices_ = co_await alive(context_.channel.inputDevices());
  announce();
}

QCoro::Task<> ReadinessState::refreshLastDictationApp() {
  lastDictationApp_ = co_await alive(context_.channel.lastDictationApp());
  announce();
}

// Starts the model download unasked, at most once in the life of this object. Each early return
// leaves autoPrepareStarted_ unset, so a later refresh can still start it, for example once the
// native status carries a model address.
void ReadinessState::autoPrepareModel() {
  if (!context_.companions.downloadsModelUnasked) return;
  if (autoPrepareStarted_ || !isDesktop() || !plan_ || plan_->ready) return;
  if (context_.companions.downloadRunning && context_.companions.downloadRunning()) return;
  const native::OnboardingStep* model = nullptr;
  for (const auto& step : plan_->steps) {
    if (step.id == "model") {
      model = &step;
      break;
    }
  }
  // The step must itself ask for the download; a model step with another action starts nothing.
  if (!model || model->action != "download_model") return;
  if (!nativeStatus_ || nativeStatus_->modelURL.empty()) return;
  if (!context_.companions.startModelDownload) return;
  // Set before the call, so a refresh that arrives while the download is starting does not start
  // another.
  autoPrepareStarted_ = true;
  context_.companions.startModelDownload();
}

}  // namespace quendrile::ui::state
