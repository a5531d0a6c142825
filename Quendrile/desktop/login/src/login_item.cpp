/*
 * Keeps two records in step: the registration held by the service and the executable path
 * remembered in the user defaults. The path is stored when the setting is turned on and removed
 * after a successful unregister, so healIfStale can compare it with the running copy. What set
 * answers is read back from the service, not assumed from the request.
 */
#include "Quendrile/desktop/login/login_item.h"

#include <string>

namespace quendrile::desktop {

using Status = platform::LoginItemService::Status;

LoginItem::LoginItem(platform::LoginItemService& service, platform::UserDefaults& defaults,
                     platform::RunningCopy running, platform::LogSink log)
    : service_(service), defaults_(defaults), running_(std::move(running)), log_(std::move(log)) {
  // Without a sink the lines go nowhere.
  if (!log_) log_ = [](std::string_view) {};
}

bool LoginItem::isEnabled() {
  const Status status = service_.status();
  return status == Status::enabled || status == Status::requiresApproval;
}

void LoginItem::remember() { defaults_.setText(registeredPathKey, running_.executablePath); }

bool LoginItem::set(bool enabled) {
  if (!enabled) {
    if (isEnabled()) {
      if (const auto failure = service_.unregisterApp())
        log_("[quendrile] login item unregister failed: " + *failure);
      else
        defaults_.remove(registeredPathKey);
    }
    return isEnabled();
  }
  // Checked after the off branch, so a copy in its build folder can still switch an existing
  // registration off.
  if (!running_.distributed) {
    log_("[quendrile] login item refused: this copy runs from its build folder");
    return isEnabled();
  }
  if (!isEnabled()) {
    if (const auto failure = service_.registerApp(running_.executablePath)) {
      log_("[quendrile] login item register failed: " + *failure);
      return isEnabled();
    }
  }
  remember();
  return isEnabled();
}

void LoginItem::healIfStale() {
  if (!isEnabled() || !running_.distributed) return;
  // With no path remembered the comparison is false, so such a registration is made again too.
  if (defaults_.text(registeredPathKey) == running_.executablePath) return;
  (void)service_.unregisterApp();
  if (const auto failure = service_.registerApp(running_.executablePath)) {
    log_("[quendrile] login item heal failed: " + *failure);
    return;
  }
  remember();
  log_("[quendrile] login item re-pointed at " + running_.executablePath);
}

}  // namespace quendrile::desktop
