// The card of the blocking step when it is neither a permission nor the model: its title, why,
// settings path and either its progress, a notice or its full-width button.
#pragma once

#include <QWidget>

#include "interface/screens/onboarding/src/step_context.h"

namespace quendrile::screens::onboarding {

class KeyboardProbe;

class ActiveStep : public QWidget {
 public:
  ActiveStep(const StepContext& context, const native::OnboardingStep& step,
             QWidget* parent = nullptr);

  // The keyboard probe under the button of the keyboard's full-access step, else null.
  KeyboardProbe* probe() const { return probe_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KeyboardProbe* probe_ = nullptr;
};

}  // namespace quendrile::screens::onboarding
