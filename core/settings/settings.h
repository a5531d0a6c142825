// The settings record of 22 fields, its platform defaults and its stored form: an ordered map
// from setting key to text, written by `save`. Reading a stored map back is load.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context/app_context.h"
#include "core/names/names.h"
#include "core/settings/expected.h"
#include "core/settings/hotkey.h"
#include "core/settings/platform.h"
#include "core/settings/setting_key.h"

namespace quendrile {

enum class TriggerMode : std::uint8_t { toggle, push_to_talk };
enum class InsertionMode : std::uint8_t { direct, clipboard };
enum class ProcessingMode : std::uint8_t { verbatim, exact_clean, polish };
enum class LocalAsrEngine : std::uint8_t { whisper, qwen };
enum class Appearance : std::uint8_t { system, light, dark };

constexpr auto name_table(names::Of<TriggerMode>) {
  return names::table<TriggerMode>(
      {{TriggerMode::toggle, "toggle"}, {TriggerMode::push_to_talk, "push_to_talk"}});
}
constexpr auto name_table(names::Of<InsertionMode>) {
  return names::table<InsertionMode>(
      {{InsertionMode::direct, "direct"}, {InsertionMode::clipboard, "clipboard"}});
}
constexpr auto name_table(names::Of<ProcessingMode>) {
  return names::table<ProcessingMode>({{ProcessingMode::verbatim, "verbatim"},
                                       {ProcessingMode::exact_clean, "exact_clean"},
                                       {ProcessingMode::polish, "polish"}});
}
constexpr auto name_table(names::Of<LocalAsrEngine>) {
  return names::table<LocalAsrEngine>(
      {{LocalAsrEngine::whisper, "whisper"}, {LocalAsrEngine::qwen, "qwen"}});
}
constexpr auto name_table(names::Of<Appearance>) {
  return names::table<Appearance>(
      {{Appearance::system, "system"}, {Appearance::light, "light"}, {Appearance::dark, "dark"}});
}

// How long dictation history is kept: off, a day count from 1 to 3650, or forever.
struct HistoryRetention {
  enum class Kind : std::uint8_t { off, days, forever };
  Kind kind = Kind::off;
  std::uint16_t days = 0;  // meaningful only for Kind::days

  static HistoryRetention off() { return {Kind::off, 0}; }
  static HistoryRetention forever() { return {Kind::forever, 0}; }
  static HistoryRetention of_days(std::uint16_t count) { return {Kind::days, count}; }

  // "off", "forever" or the count followed by "d" ("30d").
  std::string text() const;

  friend bool operator==(const HistoryRetention&, const HistoryRetention&) = default;
};

// The 22 setting keys in canonical order (the names of SettingKey).
inline constexpr std::array<std::string_view, names::count<SettingKey>> kSettingKeys =
    names::list<SettingKey>();

// True for the 22 keys above (byte for byte).
bool is_setting_key(std::string_view key);

// The stored form: setting key to value text, ordered by key bytes.
using StoredSettings = std::map<std::string, std::string>;

struct Settings {
  Hotkey hotkey;
  TriggerMode trigger_mode = TriggerMode::push_to_talk;
  std::string language = "auto";
  InsertionMode insertion_mode = InsertionMode::direct;
  ProcessingMode processing_mode = ProcessingMode::exact_clean;
  AppOverrides app_context;
  ToneOverrides tone;
  std::string input_device = "system";
  HistoryRetention history_retention;
  bool launch_at_login = true;
  bool launch_at_login_synced = false;
  bool sound_feedback = true;
  bool voice_bar = true;
  std::string input_device_recent;
  bool cloud_dictation = false;
  LocalAsrEngine local_asr_engine = LocalAsrEngine::whisper;
  std::optional<CancelKey> cancel_key = CancelKey::escape;
  Appearance appearance = Appearance::system;
  std::optional<Hotkey> quicknote_hotkey;
  std::optional<Hotkey> sticky_board_hotkey;
  std::uint32_t sticky_fade_days = 14;
  bool first_run_pending = false;

  // The default record of a platform; only the hotkey differs between platforms.
  static Settings defaults(Platform platform);

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The stored form of a record: exactly the 22 keys with their texts.
StoredSettings save(const Settings& settings);

// "1"/"true" give true, "0"/"false" give false; anything else "expected true or false".
Expected<bool, std::string> parse_bool(std::string_view text);

// One option per processing mode in declaration order, labelled by the caller; polish is left
// out when cloud polish is not available.
std::vector<OptionOut> processing_options(bool cloud_polish,
                                          const std::function<std::string(ProcessingMode)>& label);

}  // namespace quendrile
