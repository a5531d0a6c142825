// The general settings pane over an application state (scripted native end and store),
// inside the settings shell, rendered for the settings gallery.
#pragma once

#include <QDir>
#include <QString>

namespace quendrile::screens::gallery {

// Writes screen-<theme>-<scene>.png into `out`; false when a file could not be written.
bool renderSettingsScreens(const QDir& out, const QString& theme);

}  // namespace quendrile::screens::gallery
