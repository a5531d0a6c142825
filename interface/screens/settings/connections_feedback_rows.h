// The general pane's rows of the connections block and of the feedback entry, each shown only
// when it can do something: connections on the desktop with at least one page address in the
// build, feedback when the state offers it.
#pragma once

#include <QWidget>
#include <vector>

#include "interface/screens/settings/settings_list_rows.h"

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::screens {

// Section "Connections" (category connections) with the block, row key "connections".
void appendConnectionsRows(std::vector<SettingsListRow>& rows, ui::state::AppState& state);
// Section "Feedback" (category account) with the navigation row "feedback" that opens the
// feedback sheet over `sheetParent`.
void appendFeedbackRows(std::vector<SettingsListRow>& rows, ui::state::AppState& state,
                        QWidget* sheetParent);

}  // namespace quendrile::screens
