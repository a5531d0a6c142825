// The history's parts of a whole application state, as the shell hands them to the view.
#pragma once

#include "interface/screens/history/history_parts.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::history {

inline HistoryParts historyPartsOf(ui::state::AppState& state) {
  return {state.dictationPart(), state.settingsPart(), state.readinessPart(),
          state.account(),       state.context().api,  state.context().clock};
}

}  // namespace quendrile::screens::history
