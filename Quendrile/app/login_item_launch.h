// Launch at login as the channel's methods reach it: the login item over its registration
// service and the remembered registered copy.
#pragma once

#include <memory>

#include "Quendrile/desktop/login/login_item.h"
#include "platform/shell/shell_services.h"

namespace quendrile::app {

class LoginItemLaunch final : public platform::LaunchAtLogin {
 public:
  LoginItemLaunch(std::shared_ptr<platform::LoginItemService> service,
                  std::shared_ptr<platform::UserDefaults> defaults, platform::RunningCopy running,
                  platform::LogSink log = {})
      : service_(std::move(service)),
        defaults_(std::move(defaults)),
        item_(*service_, *defaults_, std::move(running), std::move(log)) {}

  std::optional<bool> set(bool enabled) override { return item_.set(enabled); }
  std::optional<bool> isEnabled() override { return item_.isEnabled(); }
  void healIfStale() override { item_.healIfStale(); }
  std::optional<std::string> refusal() override {
    if (item_.registers()) return std::nullopt;
    return std::string("build_tree");
  }

 private:
  std::shared_ptr<platform::LoginItemService> service_;
  std::shared_ptr<platform::UserDefaults> defaults_;
  desktop::LoginItem item_;
};

}  // namespace quendrile::app
