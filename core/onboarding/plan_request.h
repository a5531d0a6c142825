// The readiness plan request: the permission, keyboard, model, shortcut and sign-in states the
// interface observed, with the interface's language tag. Words are checked after reading.
#pragma once

#include <cstdint>
#include <string>

#include "core/json/record.h"

namespace quendrile::onboarding {

struct PlanRequest {
  std::string platform;
  std::string microphone = "not_determined";
  std::string accessibility = "not_determined";
  std::string input_monitoring = "not_determined";
  std::string full_access = "not_determined";
  bool ime_enabled = false;
  bool ime_selected = false;
  bool cloud_polish = false;
  bool account_path = false;
  bool signed_in = false;
  std::string model = "absent";
  std::uint8_t model_progress = 0;
  std::string hotkey = "unset";
  bool accessibility_bus = true;  // linux only
  std::string locale = "en";

  // `platform` required; every other member defaulted (null refused); unknown members
  // skipped; an array is refused.
  static const json::Record<PlanRequest>& json_record();
};

}  // namespace quendrile::onboarding
