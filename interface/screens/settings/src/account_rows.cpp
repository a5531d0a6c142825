/*
 * Appends a titled account section to the settings pane's flat list of rows, with one row for the
 * account block and one for the vault block; nothing is added while there is no account or its
 * state is "none".
 */
#include "interface/screens/settings/account_rows.h"

#include "interface/screens/settings/account_section.h"
#include "interface/screens/settings/vault_settings.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"

namespace quendrile::screens {

void addAccountRows(std::vector<SettingsListRow>& rows, ui::state::AppState& state,
                    const native::SettingsCopy& copy) {
  const account::AccountFlows* account = state.account();
  if (account == nullptr || account->authState() == "none") return;
  rows.emplace_back(settings_rows::SectionTitle{
      QString::fromStdString(copy.text("section_account")), SettingsCategory::account});
  // The row functions run after this call has returned, so they keep the state's address, which
  // must outlive the rows, and their own copy of the texts.
  ui::state::AppState* shown = &state;
  rows.emplace_back(ControlRow{
      QStringLiteral("account"), [shown, copy] { return new AccountSection(*shown, copy); },
      [copy](QWidget* widget) { static_cast<AccountSection*>(widget)->setCopy(copy); }});
  rows.emplace_back(ControlRow{
      QStringLiteral("vault-settings"), [shown, copy] { return new VaultSettings(*shown, copy); },
      [copy](QWidget* widget) { static_cast<VaultSettings*>(widget)->setCopy(copy); }});
}

}  // namespace quendrile::screens
