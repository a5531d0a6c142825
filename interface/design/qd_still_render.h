// What every gallery program shares: reading its output folder from the command line and
// writing a widget's picture to a PNG file.
#pragma once

#include <QString>

class QWidget;

namespace quendrile::design {

// Reads `[folder] [--scale N]` (QT_SCALE_FACTOR), selects the offscreen platform unless one is
// set, freezes transitions at their end state and creates the folder. Call it before the
// QApplication is made. Returns the folder (`defaultFolder` when none is given).
QString qdPrepareStillRendering(int argc, char** argv, const QString& defaultFolder);

// Saves the widget's grab to `path` and says so on standard output; false when it could not.
bool qdSaveGrab(QWidget& widget, const QString& path);

}  // namespace quendrile::design
