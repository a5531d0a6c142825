// User preferences kept by Qt's settings store (an INI file under $XDG_CONFIG_HOME).
#pragma once

#include <QSettings>
#include <memory>

#include "platform/login_item/login_item_service.h"

namespace quendrile::platform {

class QSettingsDefaults : public UserDefaults {
 public:
  // The application's own settings file.
  QSettingsDefaults();
  // A settings file at `path` (tests).
  explicit QSettingsDefaults(const QString& path);

  std::optional<std::string> text(const std::string& key) override;
  void setText(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace quendrile::platform
