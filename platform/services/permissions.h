// Privacy permissions the desktop shell needs: microphone, accessibility and input monitoring,
// read, requested where the system lets an application ask, or shown in the system settings.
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

enum class AccessibilityState { notGranted, grantedButNotWorking, working };
enum class InputMonitoringState { notDetermined, granted, denied, unknown };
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

  virtual AccessibilityState accessibility() = 0;
  virtual bool accessibilityTrusted(bool prompting) = 0;
  virtual bool accessibilityUsable() = 0;

  virtual InputMonitoringState inputMonitoring() = 0;
  virtual bool requestInputMonitoring() = 0;

  virtual bool openSettings(SettingsPane pane) = 0;
};

}  // namespace quendrile::platform
