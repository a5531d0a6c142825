// Readiness plans for the home tests: the smallest plan the decoder takes, with chosen home,
// live, recording and shell texts on top.
#pragma once

#include "interface/native/onboarding_plan.h"
#include "platform/channel/value.h"

namespace quendrile::screens::home::testing {

inline native::OnboardingPlan planWith(channel::Value::Map extra = {}) {
  channel::Value::Map plan{{"platform", "macos"},
                           {"ready", true},
                           {"completed", 0},
                           {"total", 0},
                           {"steps", channel::Value::List{}}};
  for (auto& [key, value] : extra) plan[key] = std::move(value);
  return native::OnboardingPlan::fromJson(channel::Value(std::move(plan)));
}

}  // namespace quendrile::screens::home::testing
