// The settings copy every screen reads its texts from: the readiness plan's, else the
// built-in English one while no plan is loaded.
#pragma once

#include "interface/native/copy_records.h"

namespace quendrile::native {
class OnboardingPlan;
}

namespace quendrile::core {

class AppState;

// The plan's settings copy, else the built-in English one (also without a plan).
const native::SettingsCopy& settingsCopyOf(const native::OnboardingPlan* plan);
const native::SettingsCopy& settingsCopyOf(const AppState& state);

}  // namespace quendrile::core
