// Writes a flat row list as a short script, for tables of settings-list cases:
//   "#Title@category" opens a section ("#Title" without a category), "c:key" is a control row
//   (a QLabel showing its key), "h:key" a hint whose text is its key, "_" a spacer.
#pragma once

#include <QLabel>
#include <QStringList>
#include <vector>

#include "interface/screens/settings/settings_list_rows.h"

namespace quendrile::screens::testing {

inline std::optional<SettingsCategory> categoryNamed(const QString& name) {
  for (SettingsCategory category : kSettingsCategories) {
    if (settingsCategoryName(category) == name) return category;
  }
  return std::nullopt;
}

inline std::vector<SettingsListRow> rowsFromScript(const QString& script) {
  std::vector<SettingsListRow> rows;
  for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (token.startsWith(QLatin1Char('#'))) {
      const QStringList parts = token.mid(1).split(QLatin1Char('@'));
      rows.emplace_back(settings_rows::SectionTitle{
          parts[0], parts.size() > 1 ? categoryNamed(parts[1]) : std::nullopt});
    } else if (token.startsWith(QLatin1String("h:"))) {
      rows.emplace_back(HintLine{token.mid(2), token.mid(2)});
    } else if (token.startsWith(QLatin1String("c:"))) {
      const QString key = token.mid(2);
      rows.emplace_back(ControlRow{key, [key] { return new QLabel(key); }});
    } else {
      rows.emplace_back(Spacer{});
    }
  }
  return rows;
}

}  // namespace quendrile::screens::testing
