// Launch at login: turns the setting on and off for the running copy and keeps the
// registration pointing at the copy that actually runs.
#pragma once

#include "platform/log/log_sink.h"
#include "platform/login_item/login_item_service.h"

namespace quendrile::desktop {

class LoginItem {
 public:
  // Key of the remembered executable path of the copy that registered.
  static constexpr const char* registeredPathKey = "loginItemRegisteredPath";

  LoginItem(platform::LoginItemService& service, platform::UserDefaults& defaults,
            platform::RunningCopy running, platform::LogSink log);

  // Registered (enabled, or waiting for the user's approval).
  bool isEnabled();
  // Turns the setting on or off; answers whether the application is registered afterwards.
  bool set(bool enabled);
  // Registers again when the registration belongs to another copy of the application.
  void healIfStale();
  // Whether this copy may register at all: a copy run from its build folder never does.
  bool registers() const { return running_.distributed; }

 private:
  void remember();

  platform::LoginItemService& service_;
  platform::UserDefaults& defaults_;
  platform::RunningCopy running_;
  platform::LogSink log_;
};

}  // namespace quendrile::desktop
