// The stored text forms the settings writes build: the per-application category and
// per-category tone overrides, the recent input devices and the backup file's offered name.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "interface/src/native/store_records.h"

namespace quendrile::core {

// One override: a key (bundle id or category) and its value (category or tone).
using OverridePair = std::pair<QString, QString>;

// The overridden rows in row order.
std::vector<OverridePair> overriddenAppContext(const std::vector<native::AppContextRow>& rows);
std::vector<OverridePair> overriddenTones(const std::vector<native::ToneRow>& rows);

// Sets the key's value: an existing key keeps its place, a new key goes last.
std::vector<OverridePair> withOverride(std::vector<OverridePair> pairs, const QString& key,
                                       const QString& value);

// "key=value" items joined by ";".
QString overrideText(const std::vector<OverridePair>& pairs);

// The recent input devices of the stored text: split at ",", trimmed, without empty parts
// and without "system".
QStringList recentDevices(const QString& stored);

// The stored recent devices after picking `device`: first, without its earlier place, at most
// four names, joined by ",".
QString recentDevicesAfterPick(const QStringList& recent, const QString& device);

// "Quendrile-YYYYMMDD.json" for the given local date.
QString backupFileName(const QDate& localDate);

}  // namespace quendrile::core
