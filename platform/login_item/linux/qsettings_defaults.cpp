#include "platform/login_item/linux/qsettings_defaults.h"

#include <QDir>
#include <QFileInfo>

#include "platform/files/files.h"

namespace quendrile::platform {

namespace {

// Qt writes the settings through a temporary that takes the permissions of the file it
// replaces: an owner-only file made before the first write keeps every later one owner-only.
void makePrivate(const QSettings& settings) {
  const QString path = settings.fileName();
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) return;
  try {
    files::createPrivateFile(path.toStdString());
  } catch (const files::FileError&) {
    // Qt's own write reports what is wrong with the place.
  }
}

}  // namespace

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
  makePrivate(*settings_);
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings_->sync();
}

void QSettingsDefaults::remove(const std::string& key) {
  makePrivate(*settings_);
  settings_->remove(QString::fromStdString(key));
  settings_->sync();
}

}  // namespace quendrile::platform
