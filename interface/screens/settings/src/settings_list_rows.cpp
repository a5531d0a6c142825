/*
 * Sorts a flat list of settings rows into top rows and captioned groups per category. The plan
 * holds indexes into the list it was made from, so it is valid only together with that list. Tabs
 * are derived from the groups.
 */
#include "interface/screens/settings/settings_list_rows.h"

#include <algorithm>

namespace quendrile::screens {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::vector<SettingsCategory> SettingsListPlan::tabs() const {
  std::vector<SettingsCategory> out;
  for (SettingsCategory category : kSettingsCategories) {
    const auto found = groups.find(category);
    if (found != groups.end() && !found->second.empty()) out.push_back(category);
  }
  return out;
}

// Falls back to the first tab when the selected category has no rows, and to dictation when there
// are no tabs at all.
SettingsCategory SettingsListPlan::shown(SettingsCategory selected) const {
  const std::vector<SettingsCategory> present = tabs();
  if (present.empty()) return SettingsCategory::dictation;
  if (std::find(present.begin(), present.end(), selected) != present.end()) return selected;
  return present.front();
}

SettingsListPlan planSettingsList(const std::vector<SettingsListRow>& rows) {
  SettingsListPlan plan;
  std::vector<SettingsCell> pending;
  QString title;
  std::optional<SettingsCategory> category;

  // Closes the section read so far; cells before the first title have no category and become top
  // rows.
  const auto flush = [&] {
    if (pending.empty()) return;
    if (category) {
      plan.groups[*category].push_back({title, std::move(pending)});
    } else {
      plan.topRows.insert(plan.topRows.end(), pending.begin(), pending.end());
    }
    pending.clear();
  };

  // For title, control, hint, spacer, control the group gets two cells: row 1 with hint 2, and row
  // 4. A hint with no row before it in its section becomes a cell itself.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::visit(Overloaded{
                   [&](const settings_rows::SectionTitle& section) {
                     flush();
                     title = section.title;
                     category = section.category;
                   },
                   [&](const HintLine&) {
                     if (pending.empty()) {
                       pending.push_back({i, {}});
                     } else {
                       pending.back().hints.push_back(i);
                     }
                   },
                   [&](const Spacer&) {},
                   [&](const ControlRow&) {
                     pending.push_back({i, {}});
                   },
               },
               rows[i]);
  }
  flush();
  return plan;
}

QString settingsRowKey(const SettingsListRow& row) {
  if (const auto* hint = std::get_if<HintLine>(&row)) return hint->key;
  if (const auto* control = std::get_if<ControlRow>(&row)) return control->key;
  return {};
}

}  // namespace quendrile::screens
