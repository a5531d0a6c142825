/*
 * Converts settings to the stored texts that the loader reads back, and supplies the defaults that
 * loading starts from. `save` writes an entry for every key the loader examines, including unset
 * optional values, so loading its result finds no key missing. A setting added to one side needs
 * its counterpart on the other.
 */
#include "core/settings/settings.h"

#include <algorithm>

namespace quendrile {

std::string HistoryRetention::text() const {
  switch (kind) {
    case Kind::off:
      return "off";
    case Kind::forever:
      return "forever";
    case Kind::days:
      // 30 days become "30d", the number-plus-unit form that the loader's retention parser
      // expects.
      return std::to_string(days) + "d";
  }
  // Reached only if `kind` holds a value outside the enumerators; without it such a value would
  // run off the end of the function.
  return "off";
}

bool is_setting_key(std::string_view key) { return names::find<SettingKey>(key).has_value(); }

Settings Settings::defaults(Platform platform) {
  Settings settings;
  // The hotkey is the one default set per platform here; the other fields keep the values that
  // `Settings` is constructed with.
  settings.hotkey = default_hotkey(platform);
  return settings;
}

namespace {

std::string bool_text(bool value) { return value ? "true" : "false"; }

std::string optional_hotkey_text(const std::optional<Hotkey>& hotkey) {
  // An unset hotkey is written as "none", which the loader reads as cleared. Leaving the key out
  // would be reported as missing instead.
  return hotkey ? hotkey->canonical_text() : "none";
}

}  // namespace

StoredSettings save(const Settings& s) {
  StoredSettings out;
  out.emplace("hotkey", s.hotkey.canonical_text());
  out.emplace("trigger_mode", names::of(s.trigger_mode));
  out.emplace("language", s.language);
  out.emplace("insertion_mode", names::of(s.insertion_mode));
  out.emplace("processing_mode", names::of(s.processing_mode));
  out.emplace("app_context", app_context::save_overrides(s.app_context));
  out.emplace("tone", tone::save_overrides(s.tone));
  out.emplace("input_device", s.input_device);
  out.emplace("history_retention", s.history_retention.text());
  out.emplace("launch_at_login", bool_text(s.launch_at_login));
  out.emplace("launch_at_login_synced", bool_text(s.launch_at_login_synced));
  out.emplace("sound_feedback", bool_text(s.sound_feedback));
  out.emplace("voice_bar", bool_text(s.voice_bar));
  out.emplace("input_device_recent", s.input_device_recent);
  out.emplace("cloud_dictation", bool_text(s.cloud_dictation));
  out.emplace("local_asr_engine", names::of(s.local_asr_engine));
  out.emplace("cancel_key", s.cancel_key ? std::string(names::of(*s.cancel_key)) : "none");
  out.emplace("appearance", names::of(s.appearance));
  out.emplace("quicknote_hotkey", optional_hotkey_text(s.quicknote_hotkey));
  out.emplace("sticky_board_hotkey", optional_hotkey_text(s.sticky_board_hotkey));
  out.emplace("sticky_fade_days", std::to_string(s.sticky_fade_days));
  out.emplace("first_run_pending", bool_text(s.first_run_pending));
  return out;
}

Expected<bool, std::string> parse_bool(std::string_view text) {
  // "1" and "0" are accepted besides the words that `bool_text` writes. The match is exact, so
  // "True" is an error.
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return Unexpected{std::string("expected true or false")};
}

std::vector<OptionOut> processing_options(bool cloud_polish,
                                          const std::function<std::string(ProcessingMode)>& label) {
  std::vector<OptionOut> options;
  for (ProcessingMode mode : names::values<ProcessingMode>()) {
    // Polish is offered only when `cloud_polish` is set; the remaining modes keep their order.
    if (mode == ProcessingMode::polish && !cloud_polish) continue;
    options.push_back({std::string(names::of(mode)), label(mode)});
  }
  return options;
}

}  // namespace quendrile
