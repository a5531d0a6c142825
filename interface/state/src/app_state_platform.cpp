// Platform status, the capability snapshot and the readiness plan of the application state.
#include <QDebug>

#include "interface/native/core_exception.h"
#include "interface/state/app_state.h"
#include "interface/state/capability_snapshot.h"

namespace quendrile::core {

// False until the first onboarding plan has arrived, so a true answer also proves that plan_ is
// set.
bool AppState::isDesktop() const { return plan_ && plan_->hasShortcut(); }

// An empty shortcut is "unset" without asking the core; otherwise the core's check decides between
// "ok" and "conflict".
std::string AppState::hotkeyState() {
  const std::string hotkey = settings_ ? settings_->hotkey : std::string();
  if (hotkey.empty()) return "unset";
  try {
    return api_.checkHotkey(hotkey).valid ? std::string("ok") : std::string("conflict");
  } catch (const native::CoreException&) {
    // The check itself failed: the shortcut is not known to be in conflict.
    return "ok";
  }
}

// Builds the next snapshot without storing it; refreshReadiness does that. Without a native status
// the previous capabilities come back unchanged, although nativeStatus_ is already empty by then.
QCoro::Task<native::Capabilities> AppState::observeCapabilities() {
  std::optional<native::NativeStatus> status = co_await alive(channel_.status());
  nativeStatus_ = status;
  if (!status) {
    // A copy: GCC 12 moves from a member named in co_return.
    native::Capabilities unchanged = capabilities_;
    co_return unchanged;
  }
  // These facts are gathered here and merged with the native status. polishReady_ holds the answer
  // of the last pushPolish, so a push has to come before this call to count.
  CapabilityFacts facts;
  facts.hotkey = hotkeyState();
  facts.cloudPolish = polishReady_;
  facts.accountPath = companions_.accountPath;
  facts.signedIn = companions_.signedIn && companions_.signedIn();
  co_return capabilitiesFromStatus(capabilities_, *status, facts);
}

// The plan is set before the menu push because pushMenu reads it. If planning throws, the earlier
// plan stays and error_ carries the message; the notification and autoPrepareModel follow in both
// cases.
QCoro::Task<> AppState::refreshReadiness(native::Capabilities capabilities) {
  capabilities_ = std::move(capabilities);
  try {
    plan_ = api_.onboardingPlan(capabilities_, localeTag_);
    co_await pushMenu();
    error_.reset();
  } catch (const native::CoreException& failure) {
    error_ = failure.message();
  }
  notify(area::readiness);
  autoPrepareModel();
}

QCoro::Task<> AppState::pushRelayCredential() {
  const std::string mode = settings_ ? settings_->processing : std::string("exact_clean");
  if (mode == "polish" || (settings_ && settings_->cloudDictation)) {
    co_await pushPolish();
    co_await pushStt();
  }
}

QCoro::Task<> AppState::refreshFromPlatform() {
  co_await pushRelayCredential();
  co_await refreshInputDevices();
  co_await refreshLastDictationApp();
  const std::optional<native::NativeStatus> status = co_await alive(channel_.status());
  if (status) {
    if (!status->hotkeyRegistered) {
      // A retry is made only with both permissions in place. Otherwise hotkeyRetryFailed_ keeps
      // its earlier value, since nothing was tried.
      if (status->accessibility == "working" && status->inputMonitoring == "granted") {
        const bool registered = co_await alive(channel_.retryHotkey());
        if (registered) hotkeyProblem_.reset();
        hotkeyRetryFailed_ = !registered;
      }
    } else {
      hotkeyProblem_.reset();
      hotkeyRetryFailed_ = false;
    }
  }
  // The status is read a second time here, so the snapshot can include a shortcut registered by
  // the retry above.
  native::Capabilities next = co_await observeCapabilities();
  co_await refreshReadiness(std::move(next));
}

QCoro::Task<> AppState::refreshInputDevices() {
  inputDevices_ = co_await alive(channel_.inputDevices());
  notify(area::readiness);
}

QCoro::Task<> AppState::refreshLastDictationApp() {
  lastDictationApp_ = co_await alive(channel_.lastDictationApp());
  notify(area::readiness);
}

void AppState::autoPrepareModel() {
  if (!companions_.downloadsModelUnasked) return;
  if (autoPrepareStarted_ || !isDesktop() || !plan_ || plan_->ready) return;
  if (companions_.downloadRunning && companions_.downloadRunning()) return;
  const native::OnboardingStep* model = nullptr;
  for (const auto& step : plan_->steps) {
    if (step.id == "model") {
      model = &step;
      break;
    }
  }
  if (!model || model->action != "download_model") return;
  if (!nativeStatus_ || nativeStatus_->modelURL.empty()) return;
  if (!companions_.startModelDownload) return;
  // Set before the start, so a readiness refresh triggered by the download finds it and does not
  // start another, even after this one failed.
  autoPrepareStarted_ = true;
  companions_.startModelDownload();
}

}  // namespace quendrile::core
