// What every gallery program shares: reading its output folder from the command line and
// writing a widget's picture to a PNG file.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace quendrile::design {

// Reads `[folder] [--scale N] [--locale TAG]` (QT_SCALE_FACTOR; the interface language of the
// pictures, "en" unless given, handed on as QUENDRILE_GALLERY_LOCALE), selects the offscreen
// platform unless one is set, freezes transitions at their end state and creates the folder.
// Call it before the QApplication is made. Returns the folder (`defaultFolder` when none is
// given).
QString qdPrepareStillRendering(int argc, char** argv, const QString& defaultFolder);
// The interface language the pictures are drawn in ("en" unless --locale named another).
std::string qdGalleryLocale();

// Saves the widget's grab to `path` and says so on standard output; false when it could not.
bool qdSaveGrab(QWidget& widget, const QString& path);

}  // namespace quendrile::design
