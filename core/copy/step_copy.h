// The four texts of one readiness step: its title, why it is needed, its button label and the
// path through the system's settings that its action sends the user along.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/copy/locale.h"
#include "core/copy/settings_target.h"
#include "core/names/names.h"
#include "core/settings/platform.h"

namespace quendrile::copy {

// The readiness steps, in declaration order.
enum class StepId : std::uint8_t {
  microphone,
  accessibility,
  input_monitoring,
  full_access,
  enable_ime,
  select_ime,
  model,
  hotkey,
  sign_in,
  password_fields,  // linux: the accessibility bus that tells password fields apart
};

// What a step's button does (the kinds; open_settings and re_add_in_settings also name a target).
enum class StepAction : std::uint8_t {
  request_in_app,
  open_settings,
  re_add_in_settings,
  download_model,
  redownload_model,
  wait,
  choose_hotkey,
  sign_in,
  reinstall_app,
  contact_admin,
  none,
  recheck,  // look at the system again: nothing in the app can change it
};

// Static texts; an absent label or path is the empty text.
struct StepCopy {
  std::string_view title;
  std::string_view why;
  std::string_view action_label;
  std::string_view settings_path;
  friend bool operator==(const StepCopy&, const StepCopy&) = default;
};

// Title and why depend on the step and the locale (on linux, where the step names the system's
// own things, on the Linux texts), the label on the action (and, for open_settings, on whether
// the target is select_keyboard), the path on the action, the target, the platform and the
// locale.
StepCopy step_copy(StepId step, StepAction action, SettingsTarget target, Platform platform,
                   Locale locale);

constexpr auto name_table(names::Of<StepId>) {
  return names::table<StepId>({
      {StepId::microphone, "microphone"},
      {StepId::accessibility, "accessibility"},
      {StepId::input_monitoring, "input_monitoring"},
      {StepId::full_access, "full_access"},
      {StepId::enable_ime, "enable_ime"},
      {StepId::select_ime, "select_ime"},
      {StepId::model, "model"},
      {StepId::hotkey, "hotkey"},
      {StepId::sign_in, "sign_in"},
      {StepId::password_fields, "password_fields"},
  });
}

constexpr auto name_table(names::Of<StepAction>) {
  return names::table<StepAction>({
      {StepAction::request_in_app, "request_in_app"},
      {StepAction::open_settings, "open_settings"},
      {StepAction::re_add_in_settings, "re_add_in_settings"},
      {StepAction::download_model, "download_model"},
      {StepAction::redownload_model, "redownload_model"},
      {StepAction::wait, "wait"},
      {StepAction::choose_hotkey, "choose_hotkey"},
      {StepAction::sign_in, "sign_in"},
      {StepAction::reinstall_app, "reinstall_app"},
      {StepAction::contact_admin, "contact_admin"},
      {StepAction::none, "none"},
      {StepAction::recheck, "recheck"},
  });
}

}  // namespace quendrile::copy
