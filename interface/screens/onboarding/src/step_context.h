// What every part of the onboarding screen is built from: the plan, the running model download,
// how a step is run, and the small blocks the rows and the active card share.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "interface/native/onboarding_plan.h"
#include "interface/screens/onboarding/download_display.h"

class QWidget;

namespace quendrile::design {
class QdButton;
class QdProgress;
}  // namespace quendrile::design

namespace quendrile::screens::onboarding {

// A plan text as the widgets take it.
inline QString qtext(const std::string& value) { return QString::fromStdString(value); }

struct StepContext {
  const native::OnboardingPlan& plan;
  RunningDownload download;
  std::optional<std::string> downloadError;
  // Where a model file copied by hand goes: the folder and the file name the native side
  // names (empty when it names none).
  std::string modelFolder;
  std::string modelFile;
  // The path of a model file that is there and cannot be loaded.
  std::optional<std::string> damagedModel;
  // Steps that would open a system settings pane re-check the readiness instead (this desktop
  // has no such panes); they then show their `why` and a re-check label.
  bool settingsLinksRecheck = true;
  // A re-check runs: the buttons that re-check show their spinner.
  bool checking = false;
  // Runs one step by the screen's rule.
  std::function<void(const native::OnboardingStep&)> run;
  // Re-reads the platform and the plan without showing it (the buttons' re-check goes through
  // `run`, which shows its spinner).
  std::function<void()> recheck;
  // Has the native side look at the models folder again.
  std::function<void()> checkModel;
  // Called with every progress bar built, with the step it belongs to.
  std::function<void(design::QdProgress*, const native::OnboardingStep&)> progressBuilt;
};

// The step's action names a system settings pane and the step has one.
bool isSettingsLink(const native::OnboardingStep& step);
// The step re-checks instead of opening its pane.
bool rechecksHere(const StepContext& context, const native::OnboardingStep& step);

// The button label of the step: the plan's `action_label`, or the re-check label for a step
// that re-checks here; empty means no button.
QString stepButtonLabel(const StepContext& context, const native::OnboardingStep& step);
// A button running the step; null when the label is empty.
design::QdButton* stepButton(const StepContext& context, const native::OnboardingStep& step,
                             bool primary, QWidget* parent);

// The download bar with its label for the step.
design::QdProgress* downloadProgress(const StepContext& context, const native::OnboardingStep& step,
                                     QWidget* parent);
// The warning that a device policy locks the step.
QWidget* lockedNotice(const native::NoticeCopy& notices, QWidget* parent);
// The warning that the model download failed, with the downloader's message.
QWidget* downloadFailedNotice(const native::NoticeCopy& notices, const std::string& error,
                              QWidget* parent);

}  // namespace quendrile::screens::onboarding
