// The readiness plan answer: the plan computed from one request, with every text the interface
// shows in the request's language, as one compact JSON object in a fixed member order.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/copy/locale.h"
#include "core/copy/settings_copy_record.h"
#include "core/copy/status_records.h"
#include "core/json/record.h"
#include "core/onboarding/plan.h"
#include "core/onboarding/plan_request.h"
#include "core/settings/expected.h"

namespace quendrile::onboarding {

// One rendered step. `progress` only while in progress; `settings_target` only for the two
// actions that open the settings; `settings_path` only when the step copy has one.
struct StepOut {
  std::string id;
  std::string status;
  std::optional<std::uint8_t> progress;
  bool required = true;
  std::string action;
  std::optional<std::string> settings_target;
  std::string title;
  std::string why;
  std::string action_label;
  std::optional<std::string> settings_path;

  static const json::Record<StepOut>& json_record();
  friend bool operator==(const StepOut&, const StepOut&) = default;
};

struct PlanOut {
  std::string platform;
  bool ready = false;
  std::vector<std::string> texts;  // the introduction and home texts, in home_rows() order
  std::vector<std::string> hotkey_presets;
  copy::LiveStatusOut live;
  copy::MenuOut menu;
  copy::NoticeOut notices;
  std::map<std::string, std::string> recording;  // written in ascending key order
  std::map<std::string, std::string> keyboard;
  std::map<std::string, std::string> shell;
  copy::SettingsCopyOut settings;
  std::optional<std::string> blocking;  // absent when ready
  std::size_t completed = 0;
  std::size_t total = 0;
  std::vector<StepOut> steps;

  static const json::Record<PlanOut>& json_record();
  friend bool operator==(const PlanOut&, const PlanOut&) = default;
};

// The request's words checked in this order: platform, model, hotkey, then the permissions
// microphone, accessibility, input_monitoring, full_access; the first bad word's text is the
// failure.
Expected<ReadinessInput, std::string> readiness_input(const PlanRequest& request);

// The dictation shortcuts offered on a platform, in canonical hotkey text.
std::span<const std::string_view> hotkey_presets(Platform platform);

// The answer record of a plan; only `cloud_polish` of the request reaches the copy.
PlanOut plan_out(const Plan& plan, copy::Locale locale, bool cloud_polish);

// Request text in, answer text or failure text out. Failures, first one wins: "invalid
// request JSON: " with the reader's positioned detail, then the words as readiness_input checks
// them. The text's size and encoding are the caller's to check. Pure: no state, no failure
// beyond these.
Expected<std::string, std::string> onboarding_plan_json(std::string_view request);

}  // namespace quendrile::onboarding
