// The settings copy every screen reads its texts from: the readiness plan's, else the
// built-in English one while no plan is loaded.
#pragma once

#include <string>
#include <string_view>

#include "interface/native/copy_records.h"

namespace quendrile::native {
class OnboardingPlan;
}

namespace quendrile::ui::state {

class ReadinessState;

// The plan's settings copy, else the built-in English one (also without a plan).
const native::SettingsCopy& settingsCopyOf(const native::OnboardingPlan* plan);
const native::SettingsCopy& settingsCopyOf(const ReadinessState& readiness);

// The text of `key` with every `placeholder` ("{count}", "{min}") replaced by `value`.
std::string filledCopy(const native::SettingsCopy& copy, std::string_view key,
                       std::string_view placeholder, std::string_view value);

// A count in words: the text of `one` for 1, else `many` with "{count}" replaced by `count`.
std::string countedCopy(const native::SettingsCopy& copy, std::string_view one,
                        std::string_view many, std::int64_t count);

}  // namespace quendrile::ui::state
