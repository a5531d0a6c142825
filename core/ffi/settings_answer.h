// The answer of the settings-load export: the loaded settings as the interface reads them, the
// stored values that were refused, and the normalized stored rows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context/app_context.h"
#include "core/json/record.h"
#include "core/settings/load.h"

namespace quendrile::ffi {

// One refused stored value; kind is always "invalid".
struct IssueOut {
  std::string key;
  std::string kind = "invalid";
  std::optional<std::string> found;
  std::optional<std::string> reason;
  static const json::Record<IssueOut>& json_record();
  friend bool operator==(const IssueOut&, const IssueOut&) = default;
};

// Members in the interface's order; several carry shorter names than the stored keys.
struct SettingsOut {
  std::string hotkey;
  std::string trigger;
  std::string language;
  std::string insertion;
  std::string processing;
  std::vector<app_context::AppContextOut> app_context;  // built-in apps, then other overrides
  std::vector<tone::ToneOut> tone;                      // chat, then writing
  std::string input_device;
  std::string history;
  bool launch_at_login = false;
  bool launch_at_login_synced = false;
  bool sound_feedback = false;
  bool voice_bar = false;
  std::string input_device_recent;
  bool cloud_dictation = false;
  std::string local_asr_engine;
  std::string cancel_key;  // "none" when no key cancels
  std::string appearance;
  std::string quicknote_hotkey;     // "none" when unset
  std::string sticky_board_hotkey;  // "none" when unset
  std::uint32_t sticky_fade_days = 0;
  bool first_run_pending = false;
  static const json::Record<SettingsOut>& json_record();
};

struct SettingsLoadOut {
  SettingsOut settings;
  std::vector<IssueOut> reverted;                    // issues with a refused value, report order
  std::map<std::string, std::string> normalized_kv;  // ascending key order
  static const json::Record<SettingsLoadOut>& json_record();
};

SettingsLoadOut settings_load_out(const LoadReport& report);

}  // namespace quendrile::ffi
