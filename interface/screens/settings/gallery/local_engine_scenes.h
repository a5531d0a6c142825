// The local engine block in its states and the licence page, rendered for the settings
// gallery.
#pragma once

#include <QDir>
#include <QString>

namespace quendrile::screens::gallery {

// Writes engine-<theme>-<scene>-<width>.png and licences-<theme>-<form>.png into `out`; false
// when a file could not be written.
bool renderLocalEngineScenes(const QDir& out, const QString& theme);

}  // namespace quendrile::screens::gallery
