#include "platform/login_item/linux/qsettings_defaults.h"

namespace quendrile::platform {

QSettingsDefaults::QSettingsDefaults()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Quendrile",
                                            "Quendrile")) {}

QSettingsDefaults::QSettingsDefaults(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

std::optional<std::string> QSettingsDefaults::text(const std::string& key) {
  const QVariant value = settings_->value(QString::fromStdString(key));
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

void QSettingsDefaults::setText(const std::string& key, const std::string& value) {
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings_->sync();
}

void QSettingsDefaults::remove(const std::string& key) {
  settings_->remove(QString::fromStdString(key));
  settings_->sync();
}

}  // namespace quendrile::platform
