// What the history's view and dialogs read and act on: the live dictation part (the entries
// and their clearing), the settings (the retention), the plan's texts, the account side whose
// user owns the open entry, the store that counts the entries, and the wall clock.
#pragma once

namespace quendrile::ui::state {
class LiveDictationState;
class ReadinessState;
class SettingsState;
}  // namespace quendrile::ui::state
namespace quendrile::native {
class StoreApi;
}
namespace quendrile::dispatch {
class Clock;
}
namespace quendrile::account {
class AccountFlows;
}

namespace quendrile::screens::history {

// Everything belongs to the caller and outlives the views and dialogs made with it, except the
// account side, which may go first (they then read nobody as signed in).
struct HistoryParts {
  ui::state::LiveDictationState& dictation;
  ui::state::SettingsState& settings;
  const ui::state::ReadinessState& readiness;
  // None while no account side is attached.
  account::AccountFlows* account;
  native::StoreApi& store;
  const dispatch::Clock& clock;
};

}  // namespace quendrile::screens::history
