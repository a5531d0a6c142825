/*
 * Binds the JSON member names of a plan request to its fields and gives the value each optional
 * one takes when left out, while the state words are read as plain strings.
 */
#include "core/onboarding/plan_request.h"

namespace quendrile::onboarding {

const json::Record<PlanRequest>& PlanRequest::json_record() {
  // The defaults repeat the member initialisers of the struct, so a change to one must be made in
  // both, or a request read from `{"platform":"linux"}` would differ from one built in code.
  // `accessibility_bus` defaults to true, so leaving it out does not produce an unfinished
  // password_fields step.
  static const auto record =
      json::Record<PlanRequest>("PlanRequest", json::UnknownMembers::Skip, json::ArrayForm::Refused)
          .required("platform", &PlanRequest::platform)
          .defaulted("microphone", &PlanRequest::microphone, std::string("not_determined"))
          .defaulted("accessibility", &PlanRequest::accessibility, std::string("not_determined"))
          .defaulted("input_monitoring", &PlanRequest::input_monitoring,
                     std::string("not_determined"))
          .defaulted("full_access", &PlanRequest::full_access, std::string("not_determined"))
          .defaulted("ime_enabled", &PlanRequest::ime_enabled, false)
          .defaulted("ime_selected", &PlanRequest::ime_selected, false)
          .defaulted("cloud_polish", &PlanRequest::cloud_polish, false)
          .defaulted("account_path", &PlanRequest::account_path, false)
          .defaulted("signed_in", &PlanRequest::signed_in, false)
          .defaulted("model", &PlanRequest::model, std::string("absent"))
          .defaulted("model_progress", &PlanRequest::model_progress, std::uint8_t{0})
          .defaulted("hotkey", &PlanRequest::hotkey, std::string("unset"))
          .defaulted("accessibility_bus", &PlanRequest::accessibility_bus, true)
          .defaulted("locale", &PlanRequest::locale, std::string("en"));
  return record;
}

}  // namespace quendrile::onboarding
