// The flat list of rows that the general settings pane hands to the settings list, and how
// the list groups it: section titles open captioned groups filed under a category, a hint
// joins the row before it, spacers are dropped, rows before any categorised section go on top.
#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "interface/screens/settings/section_title.h"
#include "interface/screens/settings/settings_category.h"

namespace quendrile::screens {

// A muted explanation line; the key keeps its widget across new lists.
struct HintLine {
  QString key;
  QString text;
};

// Space between rows in the pane's own form; the settings list drops it.
struct Spacer {};

// Any other row: built by `build` when its tab is first shown; while the row stays in the list
// under the same key its widget is kept, and `refresh` brings it up to date with each new list.
struct ControlRow {
  QString key;
  std::function<QWidget*()> build;
  std::function<void(QWidget*)> refresh = {};
};

using SettingsListRow = std::variant<settings_rows::SectionTitle, HintLine, Spacer, ControlRow>;

// One cell of a group: a row (a control, or a hint standing alone) with the hints under it.
// Rows are positions in the flat list.
struct SettingsCell {
  std::size_t row;
  std::vector<std::size_t> hints;
  friend bool operator==(const SettingsCell&, const SettingsCell&) = default;
};

struct SettingsGroupPlan {
  QString caption;
  std::vector<SettingsCell> cells;
  friend bool operator==(const SettingsGroupPlan&, const SettingsGroupPlan&) = default;
};

struct SettingsListPlan {
  std::vector<SettingsCell> topRows;
  std::map<SettingsCategory, std::vector<SettingsGroupPlan>> groups;

  // The categories that received at least one group, in tab order.
  std::vector<SettingsCategory> tabs() const;
  // The selected category when it is a tab, else the first tab (dictation when there is none).
  SettingsCategory shown(SettingsCategory selected) const;
};

SettingsListPlan planSettingsList(const std::vector<SettingsListRow>& rows);

// The key of a control or hint row; empty for titles and spacers.
QString settingsRowKey(const SettingsListRow& row);

}  // namespace quendrile::screens
