// The rows of the setup groups: one permission step (`SetupRow`) and the speech model step with
// its download (`ModelRow`).
#pragma once

#include <QWidget>

#include "interface/screens/onboarding/src/step_context.h"

namespace quendrile::screens::onboarding {

class SetupRow : public QWidget {
 public:
  // `blocking` makes the row's button the primary one.
  SetupRow(const StepContext& context, const native::OnboardingStep& step, bool blocking,
           QWidget* parent = nullptr);
};

class ModelRow : public QWidget {
 public:
  ModelRow(const StepContext& context, const native::OnboardingStep& step, bool blocking,
           QWidget* parent = nullptr);

  // The step is not done and a download runs or the plan says it is in progress.
  static bool downloading(const StepContext& context, const native::OnboardingStep& step);
};

}  // namespace quendrile::screens::onboarding
