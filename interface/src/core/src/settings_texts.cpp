/*
 * Small pure conversions between settings rows, lists and the single texts they are stored as.
 * Overrides are picked out of the rows as pairs, changed by withOverride and flattened by
 * overrideText. Recent devices go from a comma-separated text to a list and back.
 */
#include "interface/src/core/settings_texts.h"

#include <algorithm>

namespace quendrile::core {

std::vector<OverridePair> overriddenAppContext(const std::vector<native::AppContextRow>& rows) {
  std::vector<OverridePair> pairs;
  for (const auto& row : rows) {
    if (row.overridden) pairs.emplace_back(row.bundleId, row.category);
  }
  return pairs;
}

std::vector<OverridePair> overriddenTones(const std::vector<native::ToneRow>& rows) {
  std::vector<OverridePair> pairs;
  for (const auto& row : rows) {
    if (row.overridden) pairs.emplace_back(row.category, row.tone);
  }
  return pairs;
}

// Works on its own copy of the pairs; a known key keeps its place in the order and a new one goes
// last.
std::vector<OverridePair> withOverride(std::vector<OverridePair> pairs, const QString& key,
                                       const QString& value) {
  const auto found = std::find_if(pairs.begin(), pairs.end(),
                                  [&](const OverridePair& pair) { return pair.first == key; });
  if (found != pairs.end()) {
    found->second = value;
  } else {
    pairs.emplace_back(key, value);
  }
  return pairs;
}

QString overrideText(const std::vector<OverridePair>& pairs) {
  QStringList items;
  for (const auto& [key, value] : pairs) items.append(key + QLatin1Char('=') + value);
  return items.join(QLatin1Char(';'));
}

QStringList recentDevices(const QString& stored) {
  QStringList devices;
  for (const QString& part : stored.split(QLatin1Char(','))) {
    const QString name = part.trimmed();
    // Blank parts and "system" are dropped: " Mic A ,,system" gives just "Mic A".
    if (!name.isEmpty() && name != QStringLiteral("system")) devices.append(name);
  }
  return devices;
}

QString recentDevicesAfterPick(const QStringList& recent, const QString& device) {
  QStringList devices = recent;
  // Removing the device first keeps it from appearing twice: picking C from A,B,C,D gives
  // "C,A,B,D", and picking E gives "E,A,B,C".
  devices.removeAll(device);
  devices.prepend(device);
  return devices.mid(0, 4).join(QLatin1Char(','));
}

QString backupFileName(const QDate& localDate) {
  return QStringLiteral("Quendrile-") + localDate.toString(QStringLiteral("yyyyMMdd")) +
         QStringLiteral(".json");
}

}  // namespace quendrile::core
