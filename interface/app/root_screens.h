// The one place where each screen the root routes to is made: the readiness steps, the first-
// sentence trial, the panes of the desktop shell and the settings page. Tests hand in their own.
#pragma once

#include <QWidget>
#include <functional>

#include "interface/native/licence_registry.h"
#include "interface/native/onboarding_plan.h"

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::templates {
class RecordingSummaries;
}

namespace quendrile::app {

class RootNavigator;

struct RootScreens {
  // The readiness steps, with the callbacks that open a system settings pane and carry out a
  // step's action, and the root's navigator for pages opened over them (the local library).
  std::function<QWidget*(ui::state::AppState& state, std::function<void(QString pane)> openSettings,
                         std::function<void(native::OnboardingStep step)> performStep,
                         RootNavigator& navigator)>
      onboarding;
  std::function<QWidget*(ui::state::AppState& state)> firstSentence;
  // The home pane; `openGeneral` shows the general pane of the shell.
  std::function<QWidget*(ui::state::AppState& state, std::function<void()> openGeneral)> home;
  std::function<QWidget*(ui::state::AppState& state)> library;
  std::function<QWidget*(ui::state::AppState& state)> words;
  // The settings page inside the shell (embedded), or as a page of its own that `onBack`
  // leaves (empty when embedded).
  std::function<QWidget*(ui::state::AppState& state, bool embedded, std::function<void()> onBack)>
      settings;
};

// The application's screens; the settings open the licence page over `licences`, which must
// outlive them. `summaries` answers the recording summaries of the moment (none: the meetings
// page offers no summary refresh).
RootScreens standardScreens(native::LicenceRegistry& licences,
                            std::function<templates::RecordingSummaries*()> summaries = {});

}  // namespace quendrile::app
