/*
 * Picks the settings texts from the onboarding plan, or a default copy while there is none, and
 * fills placeholders and counts into them.
 */
#include "interface/state/settings_copy.h"

#include "interface/native/onboarding_plan.h"
#include "interface/state/readiness_state.h"

namespace quendrile::ui::state {

// The result refers into the plan when there is one, so it must not outlive that plan; the
// fallback lives as long as the program.
const native::SettingsCopy& settingsCopyOf(const native::OnboardingPlan* plan) {
  static const native::SettingsCopy english;
  return plan != nullptr ? plan->settings : english;
}

const native::SettingsCopy& settingsCopyOf(const ReadinessState& readiness) {
  const auto& plan = readiness.plan();
  return settingsCopyOf(plan ? &*plan : nullptr);
}

std::string filledCopy(const native::SettingsCopy& copy, std::string_view key,
                       std::string_view placeholder, std::string_view value) {
  std::string text = copy.text(key);
  // An empty placeholder is found at every position, so the loop below would not end.
  if (placeholder.empty()) return text;
  // The search goes on behind the inserted value, so a value that contains the placeholder is not
  // filled again.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string countedCopy(const native::SettingsCopy& copy, std::string_view one,
                        std::string_view many, std::int64_t count) {
  // Just 1 takes the singular text. A count of 0 goes on to the other one, where "{count} words"
  // becomes "0 words".
  if (count == 1) return copy.text(one);
  return filledCopy(copy, many, "{count}", std::to_string(count));
}

}  // namespace quendrile::ui::state
