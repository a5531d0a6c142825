#include "interface/state/settings_copy.h"

#include "interface/native/onboarding_plan.h"
#include "interface/state/app_state.h"

namespace quendrile::core {

const native::SettingsCopy& settingsCopyOf(const native::OnboardingPlan* plan) {
  static const native::SettingsCopy english;
  return plan != nullptr ? plan->settings : english;
}

const native::SettingsCopy& settingsCopyOf(const AppState& state) {
  const auto& plan = state.plan();
  return settingsCopyOf(plan ? &*plan : nullptr);
}

}  // namespace quendrile::core
