#include "platform/services/permissions.h"

namespace quendrile::platform {

std::string_view caseName(AccessibilityState state) {
  switch (state) {
    case AccessibilityState::notGranted:
      return "notGranted";
    case AccessibilityState::grantedButNotWorking:
      return "grantedButNotWorking";
    case AccessibilityState::working:
      return "working";
  }
  return "notGranted";
}

std::string_view caseName(InputMonitoringState state) {
  switch (state) {
    case InputMonitoringState::notDetermined:
      return "notDetermined";
    case InputMonitoringState::granted:
      return "granted";
    case InputMonitoringState::denied:
      return "denied";
    case InputMonitoringState::unknown:
      return "unknown";
  }
  return "unknown";
}

std::string settingsAddress(SettingsPane pane) {
  std::string address = "x-apple.systempreferences:";
  switch (pane) {
    case SettingsPane::accessibility:
      return address + "com.apple.preference.security?Privacy_Accessibility";
    case SettingsPane::microphone:
      return address + "com.apple.preference.security?Privacy_Microphone";
    case SettingsPane::inputMonitoring:
      return address + "com.apple.preference.security?Privacy_ListenEvent";
    case SettingsPane::keyboard:
      return address + "com.apple.Keyboard-Settings.extension";
  }
  return address;
}

}  // namespace quendrile::platform
