// The general settings pane over an application state (scripted native end and store),
// inside the settings shell, rendered for the settings gallery.
#pragma once

#include <QDir>
#include <QString>
#include <memory>

#include "interface/screens/settings/settings_screen.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/tests/scripted_state.h"

namespace quendrile::native {
class LicenceRegistry;
}

namespace quendrile::screens::gallery {

// Lets posted events and the tasks they resume run.
void settle();

// One application state over the scripted ends, with this system's plan and texts.
struct Sample : ui::state::testing::ScriptedState {
  explicit Sample(ui::state::AppStateCompanions companions = {});
  void load();
};

// The settings shell (home, library, words, general) on the general pane over `state`;
// `general` points at the pane once it is built.
std::unique_ptr<SettingsShell> galleryShell(ui::state::AppState& state,
                                            GeneralSettingsPage*& general,
                                            native::LicenceRegistry* licences = nullptr);

// Writes screen-<theme>-<scene>.png into `out`; false when a file could not be written.
bool renderSettingsScreens(const QDir& out, const QString& theme);

// Writes feedback-<theme>-<scene>.png (the sheet editing, failed and sent; the feedback row) and
// connections-<theme>.png (the block after a failed open) into `out`.
bool renderFeedbackScenes(const QDir& out, const QString& theme);

}  // namespace quendrile::screens::gallery
