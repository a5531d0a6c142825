/*
 * Declares how the request and answer structs of the app functions map to JSON members. Each table
 * is built on the first call of its json_record() and then shared by reference, and concurrent
 * first calls still build it once. The quoted names are the wire names, so renaming a struct field
 * leaves the JSON unchanged. Requests skip unknown members and refuse the array form.
 */
#include "core/ffi/app_requests.h"

namespace quendrile::ffi {

// A request without kv is accepted, while one without platform is refused.
const json::Record<SettingsLoadRequest>& SettingsLoadRequest::json_record() {
  static const auto record =
      json::Record<SettingsLoadRequest>("SettingsLoadRequest", json::UnknownMembers::Skip,
                                        json::ArrayForm::Refused)
          .defaulted("kv", &SettingsLoadRequest::kv)
          .required("platform", &SettingsLoadRequest::platform);
  return record;
}

const json::Record<HotkeyCheckRequest>& HotkeyCheckRequest::json_record() {
  static const auto record =
      json::Record<HotkeyCheckRequest>("HotkeyCheckRequest", json::UnknownMembers::Skip,
                                       json::ArrayForm::Refused)
          .required("hotkey", &HotkeyCheckRequest::hotkey)
          .required("platform", &HotkeyCheckRequest::platform);
  return record;
}

// A request without a locale is read as "en", so error_info_json has a tag to work with either
// way.
const json::Record<ErrorRequest>& ErrorRequest::json_record() {
  static const auto record = json::Record<ErrorRequest>("ErrorRequest", json::UnknownMembers::Skip,
                                                        json::ArrayForm::Refused)
                                 .required("code", &ErrorRequest::code)
                                 .required("platform", &ErrorRequest::platform)
                                 .defaulted("locale", &ErrorRequest::locale, std::string("en"));
  return record;
}

// Only valid is required, because hotkey_check_json fills either normalized or the two reason
// members, depending on the outcome.
const json::Record<HotkeyCheckOut>& HotkeyCheckOut::json_record() {
  static const auto record = json::Record<HotkeyCheckOut>("HotkeyCheckOut")
                                 .required("valid", &HotkeyCheckOut::valid)
                                 .optional("normalized", &HotkeyCheckOut::normalized)
                                 .optional("reason", &HotkeyCheckOut::reason)
                                 .optional("reason_code", &HotkeyCheckOut::reason_code);
  return record;
}

// The two optional members are those error_info_json sets conditionally: the target depends on the
// recovery, the label on not being empty.
const json::Record<ErrorInfoOut>& ErrorInfoOut::json_record() {
  static const auto record = json::Record<ErrorInfoOut>("ErrorInfoOut")
                                 .required("code", &ErrorInfoOut::code)
                                 .required("severity", &ErrorInfoOut::severity)
                                 .required("recovery", &ErrorInfoOut::recovery)
                                 .optional("settings_target", &ErrorInfoOut::settings_target)
                                 .required("title", &ErrorInfoOut::title)
                                 .required("body", &ErrorInfoOut::body)
                                 .optional("action_label", &ErrorInfoOut::action_label)
                                 .required("result_preserved", &ErrorInfoOut::result_preserved);
  return record;
}

}  // namespace quendrile::ffi
