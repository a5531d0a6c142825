// What the desktop shell needs from the system before it can dictate: the microphone, input
// control (reading the focused field and typing into other applications), key observation (the
// global shortcut) and the password-field check, read, requested where the system lets an
// application ask, or shown in the system settings. The names say what each is on any desktop;
// each backend translates its own system into them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/names/names.h"

namespace quendrile::platform {

// The system's authorisation status numbers, as the user interface receives them.
enum class MicrophoneAuthorization {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorized = 3
};

enum class InputControlState { notGranted, grantedButNotWorking, working };
enum class KeyObservationState { notDetermined, granted, denied, unknown };
// The names the bridge and older callers know them by.
using AccessibilityState = InputControlState;
using InputMonitoringState = KeyObservationState;
enum class SettingsPane { accessibility, microphone, inputMonitoring, keyboard };

// Case names as the bridge sends them.
constexpr auto name_table(names::Of<AccessibilityState>) {
  return names::table<AccessibilityState>(
      {{AccessibilityState::notGranted, "notGranted"},
       {AccessibilityState::grantedButNotWorking, "grantedButNotWorking"},
       {AccessibilityState::working, "working"}});
}
constexpr auto name_table(names::Of<InputMonitoringState>) {
  return names::table<InputMonitoringState>({{InputMonitoringState::notDetermined, "notDetermined"},
                                             {InputMonitoringState::granted, "granted"},
                                             {InputMonitoringState::denied, "denied"},
                                             {InputMonitoringState::unknown, "unknown"}});
}

// The address that opens a settings pane: "x-apple.systempreferences:" and the pane's value.
std::string settingsAddress(SettingsPane pane);

class Permissions {
 public:
  virtual ~Permissions() = default;

  virtual MicrophoneAuthorization microphone() = 0;
  // Asks for microphone access when not yet decided (the system prompts once); answers at once
  // when already decided. `done` is called exactly once, on any thread.
  virtual void requestMicrophone(std::function<void(bool granted)> done) = 0;

  // Reading the focused field and typing into other applications.
  virtual InputControlState inputControl() = 0;
  virtual bool inputControlTrusted(bool prompting) = 0;
  virtual bool inputControlUsable() = 0;

  // Watching the keyboard for the global shortcut.
  virtual KeyObservationState keyObservation() = 0;
  virtual bool requestKeyObservation() = 0;

  // Whether password fields can be told apart from other fields (dictation is allowed either
  // way; without it no field is known to be one).
  virtual bool passwordFieldCheck() = 0;

  virtual bool openSettings(SettingsPane pane) = 0;
};

}  // namespace quendrile::platform
