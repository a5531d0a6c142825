// The account and sync blocks over a real application state (the real store in a temporary
// folder, the account side and the synchronisation against a loopback backend and relay),
// rendered for the settings gallery.
#pragma once

#include <QDir>
#include <QString>

namespace quendrile::screens::gallery {

// Writes account-<theme>-<scene>.png into `out`; false when a file could not be written.
bool renderAccountScenes(const QDir& out, const QString& theme);

}  // namespace quendrile::screens::gallery
