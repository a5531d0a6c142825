// The stored setting keys and the dictation languages, each with its one name table. Header
// only, so that the interface reads them as it reads core/names.
#pragma once

#include <cstdint>

#include "core/names/names.h"

namespace quendrile {

// The 22 setting keys, in canonical order.
enum class SettingKey : std::uint8_t {
  hotkey,
  trigger_mode,
  language,
  insertion_mode,
  processing_mode,
  app_context,
  tone,
  input_device,
  history_retention,
  launch_at_login,
  launch_at_login_synced,
  sound_feedback,
  voice_bar,
  input_device_recent,
  cloud_dictation,
  local_asr_engine,
  cancel_key,
  appearance,
  quicknote_hotkey,
  sticky_board_hotkey,
  sticky_fade_days,
  first_run_pending,
};

constexpr auto name_table(names::Of<SettingKey>) {
  return names::table<SettingKey>({
      {SettingKey::hotkey, "hotkey"},
      {SettingKey::trigger_mode, "trigger_mode"},
      {SettingKey::language, "language"},
      {SettingKey::insertion_mode, "insertion_mode"},
      {SettingKey::processing_mode, "processing_mode"},
      {SettingKey::app_context, "app_context"},
      {SettingKey::tone, "tone"},
      {SettingKey::input_device, "input_device"},
      {SettingKey::history_retention, "history_retention"},
      {SettingKey::launch_at_login, "launch_at_login"},
      {SettingKey::launch_at_login_synced, "launch_at_login_synced"},
      {SettingKey::sound_feedback, "sound_feedback"},
      {SettingKey::voice_bar, "voice_bar"},
      {SettingKey::input_device_recent, "input_device_recent"},
      {SettingKey::cloud_dictation, "cloud_dictation"},
      {SettingKey::local_asr_engine, "local_asr_engine"},
      {SettingKey::cancel_key, "cancel_key"},
      {SettingKey::appearance, "appearance"},
      {SettingKey::quicknote_hotkey, "quicknote_hotkey"},
      {SettingKey::sticky_board_hotkey, "sticky_board_hotkey"},
      {SettingKey::sticky_fade_days, "sticky_fade_days"},
      {SettingKey::first_run_pending, "first_run_pending"},
  });
}

// The dictation languages a setting may name: "auto" (detected) or one of five.
enum class Language : std::uint8_t { automatic, en, ko, es, ja, zh };

constexpr auto name_table(names::Of<Language>) {
  return names::table<Language>({{Language::automatic, "auto"},
                                 {Language::en, "en"},
                                 {Language::ko, "ko"},
                                 {Language::es, "es"},
                                 {Language::ja, "ja"},
                                 {Language::zh, "zh"}});
}

}  // namespace quendrile
