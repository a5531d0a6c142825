/*
 * Sets a program up to render widgets to image files without a display, and saves the pictures.
 * Preparation has to run before the application object exists, because Qt reads the scale and
 * platform variables at startup.
 */
#include "interface/design/qd_still_render.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

#include "interface/design/qd_motion.h"

namespace quendrile::design {

QString qdPrepareStillRendering(int argc, char** argv, const QString& defaultFolder) {
  QString folder = defaultFolder;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QLatin1String("--scale") && i + 1 < argc) {
      qputenv("QT_SCALE_FACTOR", argv[++i]);
    } else if (arg == QLatin1String("--locale") && i + 1 < argc) {
      qputenv("QUENDRILE_GALLERY_LOCALE", argv[++i]);
    } else {
      // Any other argument names the output folder, and the last one wins.
      folder = arg;
    }
  }
  // A platform already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QdMotion::setReduced(true);
  QDir().mkpath(folder);
  return folder;
}

std::string qdGalleryLocale() {
  const QByteArray tag = qgetenv("QUENDRILE_GALLERY_LOCALE");
  return tag.isEmpty() ? std::string("en") : tag.toStdString();
}

// The image format follows from the suffix of the path.
bool qdSaveGrab(QWidget& widget, const QString& path) {
  const bool ok = widget.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

}  // namespace quendrile::design
