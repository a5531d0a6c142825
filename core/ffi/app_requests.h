// The requests of the settings-load, hotkey-check and error-text exports and the answers of the
// last two. (The readiness plan's request and answer are core/onboarding's.)
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/json/record.h"

namespace quendrile::ffi {

// The stored settings rows to load; absent `kv` means nothing is stored.
struct SettingsLoadRequest {
  std::map<std::string, std::string> kv;
  std::string platform;
  static const json::Record<SettingsLoadRequest>& json_record();
};

struct HotkeyCheckRequest {
  std::string hotkey;
  std::string platform;
  static const json::Record<HotkeyCheckRequest>& json_record();
};

struct ErrorRequest {
  std::string code;
  std::string platform;
  std::string locale = "en";
  static const json::Record<ErrorRequest>& json_record();
};

// {"valid": true, "normalized"} or {"valid": false, "reason", "reason_code"}.
struct HotkeyCheckOut {
  bool valid = false;
  std::optional<std::string> normalized;
  std::optional<std::string> reason;
  std::optional<std::string> reason_code;
  static const json::Record<HotkeyCheckOut>& json_record();
};

// The copy of one error code; `settings_target` only when the recovery opens the settings,
// `action_label` only when there is one.
struct ErrorInfoOut {
  std::string code;
  std::string severity;
  std::string recovery;
  std::optional<std::string> settings_target;
  std::string title;
  std::string body;
  std::optional<std::string> action_label;
  bool result_preserved = false;
  static const json::Record<ErrorInfoOut>& json_record();
};

}  // namespace quendrile::ffi
