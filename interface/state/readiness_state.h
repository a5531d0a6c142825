// The readiness part of the interface's state: the readiness plan over the native status and
// its capabilities, the input devices, the shortcut's health, the speech model download, the
// permission requests, the first-sentence gate, and the pages and feedback the platform
// offers. Announces through changed() (state_part.h).
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/model_download.h"
#include "interface/native/onboarding_plan.h"
#include "interface/state/feedback/feedback_kind.h"
#include "interface/state/state_part.h"

namespace quendrile::ui::state {

class ReadinessState : public StatePart {
  Q_OBJECT

 public:
  ReadinessState(StateContext& context, const StateParts& parts, QObject* parent = nullptr);

  // --- Platform and readiness ---
  QCoro::Task<> refreshFromPlatform();
  QCoro::Task<> refreshReadiness(native::Capabilities capabilities);
  QCoro::Task<> refreshInputDevices();
  QCoro::Task<> refreshLastDictationApp();
  bool isDesktop() const;
  // Downloads the speech model the native status names, then has the native side load it;
  // failures land in downloadError. Always ends with a platform refresh.
  QCoro::Task<> downloadModel();
  // Takes a model file put into the models folder by hand: the native side loads the model
  // again (a damaged file then reads as damaged), the last download failure is forgotten and
  // the platform is re-read. Nothing while a download runs.
  QCoro::Task<> checkModel();
  // The model file the native side has and cannot load (present, not loading, not the copy
  // installed with the application): its path; nothing otherwise.
  std::optional<std::string> damagedModelPath() const;
  // The system's microphone prompt, then a platform refresh.
  QCoro::Task<> requestMicrophone();
  // The system's Input Monitoring request, then a watch for the grant.
  QCoro::Task<> requestInputMonitoring();
  // The first-sentence trial shows: the plan is ready on the desktop and the first run is
  // pending.
  bool showsFirstSentence() const;
  // Ends the first-sentence trial for good.
  QCoro::Task<> finishFirstRun();
  // The last dictation's application when no app-context row categorises it yet.
  std::optional<native::LastDictationApp> uncategorizedLastApp() const;
  // The system settings pane of a permission (the native side picks the pane).
  QCoro::Task<> openSettings(std::string pane);
  QCoro::Task<> relaunch();
  // Pages of the product web site.
  QCoro::Task<> openDownloadPage();
  QCoro::Task<> openPrivacy();
  QCoro::Task<> openTerms();
  // True when the native side opened the page.
  QCoro::Task<bool> openConnectionDestination(ConnectionDestination destination);
  // Opens `path` (with its query) under the web console's address; false when not opened or
  // the build has no console address.
  QCoro::Task<bool> openConsolePage(std::string path);
  // The build holds an address for the destination (an empty one is never opened).
  bool hasConnectionDestination(ConnectionDestination destination) const;
  void reportUnhandledAction(const std::string& action);

  // --- Feedback ---
  // The settings offer feedback: on the desktop, with an account configuration.
  bool showsFeedbackSurface() const;
  // True when the backend accepted the report; false without an account configuration and on
  // every failure (nothing is thrown).
  QCoro::Task<bool> sendFeedback(feedback::FeedbackKind kind, std::string message);

  // --- Fields ---
  const std::optional<native::OnboardingPlan>& plan() const { return plan_; }
  const native::Capabilities& capabilities() const { return capabilities_; }
  const std::optional<native::NativeStatus>& nativeStatus() const { return nativeStatus_; }
  const std::vector<std::string>& inputDevices() const { return inputDevices_; }
  const std::optional<native::LastDictationApp>& lastDictationApp() const {
    return lastDictationApp_;
  }
  const std::optional<std::string>& hotkeyProblem() const { return hotkeyProblem_; }
  bool hotkeyRetryFailed() const { return hotkeyRetryFailed_; }
  bool autoPrepareStarted() const { return autoPrepareStarted_; }
  // The model download in progress, its progress (nothing while the size is unknown) and the
  // failure text of the last one.
  native::ModelDownload* download() const { return download_; }
  const std::optional<double>& downloadProgress() const { return downloadProgress_; }
  const std::optional<std::string>& downloadError() const { return downloadError_; }
  bool firstRunFinished() const { return firstRunFinished_; }

  // --- Steps of the root and the other parts ---
  // Reads the capabilities and the plan (a step of the load).
  QCoro::Task<> load();
  // Reads the capabilities again and refreshes the plan from them.
  QCoro::Task<> refreshCapabilities();
  // Starts the automatic model download when the build allows it and the plan asks for it.
  void autoPrepareModel();
  // Sets the shortcut's problem without announcing (the caller's step announces).
  void setHotkeyProblem(std::optional<std::string> problem) { hotkeyProblem_ = std::move(problem); }

 private:
  QCoro::Task<native::Capabilities> observeCapabilities();
  std::string hotkeyState();
  // Refreshes until `granted` holds after a refresh, at most 40 rounds half a second apart.
  QCoro::Task<> watchForGrant(std::function<bool()> granted);
  // Opens `path` under a base address through the native side; false when not opened.
  QCoro::Task<bool> openPage(const std::string& base, std::string path);
  std::string engineName() const;

  std::optional<native::OnboardingPlan> plan_;
  native::Capabilities capabilities_;
  std::optional<native::NativeStatus> nativeStatus_;
  std::vector<std::string> inputDevices_;
  std::optional<native::LastDictationApp> lastDictationApp_;
  std::optional<std::string> hotkeyProblem_;
  bool hotkeyRetryFailed_ = false;
  bool autoPrepareStarted_ = false;
  QPointer<native::ModelDownload> download_;  // owned by the running downloadModel
  std::optional<double> downloadProgress_;
  std::optional<std::string> downloadError_;
  bool firstRunFinished_ = false;
};

}  // namespace quendrile::ui::state
