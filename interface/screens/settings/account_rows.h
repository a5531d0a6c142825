// The account section of the general pane's flat row list: the "Account" section title (tab
// "account") with the account block (row "account") and the sync block under it (row
// "vault-settings"), only when the build carries an account configuration.
#pragma once

#include <vector>

#include "interface/native/copy_records.h"
#include "interface/screens/settings/settings_list_rows.h"

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::screens {

// Appends the section to `rows`; nothing when sign-in is not configured (no account side, or
// its state "none"). The blocks are built once and kept while their keys stay in the list;
// each new list hands them `copy`, and they follow the state's changed() themselves.
void addAccountRows(std::vector<SettingsListRow>& rows, ui::state::AppState& state,
                    const native::SettingsCopy& copy);

}  // namespace quendrile::screens
