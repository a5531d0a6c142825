#include "platform/services/permissions.h"

namespace quendrile::platform {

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
