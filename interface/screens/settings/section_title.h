// The entry that opens a section in the settings pane's flat list of rows: the settings list
// turns it into the caption of the group that follows and files the group under the category.
#pragma once

#include <QString>
#include <optional>

#include "interface/screens/settings/settings_category.h"

namespace quendrile::screens::settings_rows {

// Without a category, the rows that follow go to the top rows above the tabs.
struct SectionTitle {
  QString title;
  std::optional<SettingsCategory> category;
};

}  // namespace quendrile::screens::settings_rows
