// The places in the system's settings that a readiness step or an error sends the user to.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/names/names.h"

namespace quendrile::copy {

enum class SettingsTarget : std::uint8_t {
  microphone,
  accessibility,
  input_monitoring,
  keyboard_full_access,
  keyboards,
  select_keyboard,
  app_settings,
};

constexpr auto name_table(names::Of<SettingsTarget>) {
  return names::table<SettingsTarget>({
      {SettingsTarget::microphone, "microphone"},
      {SettingsTarget::accessibility, "accessibility"},
      {SettingsTarget::input_monitoring, "input_monitoring"},
      {SettingsTarget::keyboard_full_access, "keyboard_full_access"},
      {SettingsTarget::keyboards, "keyboards"},
      {SettingsTarget::select_keyboard, "select_keyboard"},
      {SettingsTarget::app_settings, "app_settings"},
  });
}

}  // namespace quendrile::copy
