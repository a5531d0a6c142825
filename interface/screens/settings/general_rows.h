// The flat row list of the general settings pane, built from the application state: which
// rows show under which condition, and which setting each control writes through the state.
#pragma once

#include <QWidget>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/screens/settings/settings_category.h"
#include "interface/screens/settings/settings_list_rows.h"

namespace quendrile::ui::state {
class AppState;
}
namespace quendrile::native {
class LicenceRegistry;
}

namespace quendrile::screens {

// The tab labels of the settings list from the copy and the plan's shell texts.
SettingsCategoryLabels settingsCategoryLabels(const ui::state::AppState& state);

// The rows for the state's current settings (empty while it has none). Shortcut pickers open
// over `pickerParent`. The row keys: the notices "reverted" and "not-saved" (each followed by
// a digest of its text), the setting keys of the controls ("hotkey", "trigger_mode", ...,
// "app_context:<bundle id>", "tone:<category>"), "local-engine", "last-app", "backup", and the
// hints' copy keys. With sign-in configured, "account" and "vault-settings" (account_rows.h). The
// local engine block opens the licence page over `licences` (its licences button is left out
// without one).
std::vector<SettingsListRow> generalSettingsRows(ui::state::AppState& state, QWidget* pickerParent,
                                                 native::LicenceRegistry* licences = nullptr);

}  // namespace quendrile::screens
