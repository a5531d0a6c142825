/*
 * Loads font files from a directory into Qt's application font database and sets up substitutes
 * for family names that may not be installed. For each file that loads, it also tries to derive a
 * second face under the tabular family name and registers that as the twin of the file's families.
 * registerAll() runs both steps once and returns the families added.
 */
#include "interface/design/qd_font_faces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

#include "interface/design/qd_font.h"
#include "interface/design/qd_tabular_figures.h"
#include "interface/design/qd_text_style.h"

namespace quendrile::design {

const QdFamilyMapping kQdFamilyMappings[8] = {
    {kJapaneseFamily, "Noto Sans CJK JP"},       {kChineseFamily, "Noto Sans CJK SC"},
    {"Hiragino Sans", "Noto Sans CJK JP"},       {"PingFang SC", "Noto Sans CJK SC"},
    {"Apple SD Gothic Neo", "Noto Sans CJK KR"}, {"Noto Sans JP", "Noto Sans CJK JP"},
    {"Noto Sans SC", "Noto Sans CJK SC"},        {"Arial Unicode MS", "DejaVu Sans"},
};

QStringList QdFontFaces::registerAll() {
  // Registered once per process: the font database keeps what was added until exit.
  static const QStringList families = [] {
    // Files come first, since mapFamilies() asks the database which families exist and has to see
    // the bundled ones.
    QStringList added = registerDirectory(bundledDirectory());
    mapFamilies();
    return added;
  }();
  return families;
}

QStringList QdFontFaces::registerDirectory(const QString& directory) {
  QStringList families;
  const QDir dir(directory);
  for (const QString& file : dir.entryList({"*.otf", "*.ttf"}, QDir::Files, QDir::Name)) {
    QFile source(dir.filePath(file));
    // A file that cannot be opened or that Qt rejects is skipped, and the others still load.
    if (!source.open(QIODevice::ReadOnly)) continue;
    const QByteArray data = source.readAll();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) continue;
    const QStringList added = QFontDatabase::applicationFontFamilies(id);
    for (const QString& family : added) {
      if (!families.contains(family)) families.append(family);
    }
    const QString tabular = QString::fromLatin1(kQdTabularFamily);
    const QByteArray twin = QdTabularFigures::derive(data, tabular);
    // A missing twin does not undo the file: its families are already in the list, and only the
    // link to the tabular face is left out.
    if (twin.isEmpty() || QFontDatabase::addApplicationFontFromData(twin) < 0) continue;
    for (const QString& family : added) QdTabularFigures::registerTwin(family, tabular);
  }
  // Fonts and layouts built before these faces were added may have fallen back to others.
  QdTextStyle::fontsChanged();
  return families;
}

void QdFontFaces::mapFamilies() {
  for (const QdFamilyMapping& mapping : kQdFamilyMappings) {
    const QString family = QString::fromLatin1(mapping.family);
    // An installed face of that very name (a real Hiragino, say) is left alone.
    if (QFontDatabase::hasFamily(family) && family != QString::fromLatin1(kJapaneseFamily) &&
        family != QString::fromLatin1(kChineseFamily)) {
      continue;
    }
    // insertSubstitution() appends to the family's list, so earlier substitutes are removed first,
    // or they would rank ahead of this one.
    QFont::removeSubstitutions(family);
    QFont::insertSubstitution(family, QString::fromLatin1(mapping.installed));
  }
  QdTextStyle::fontsChanged();
}

QString QdFontFaces::bundledDirectory() {
  // The environment variable wins and is taken without a check that the directory exists. The
  // installed directory comes next and needs an application object, on which applicationDirPath()
  // depends; the build path is the last resort.
  const QString fromEnvironment = qEnvironmentVariable("QUENDRILE_FONT_DIR");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  if (QCoreApplication::instance() != nullptr) {
    const QDir installed(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../share/quendrile/fonts"));
    if (installed.exists()) return installed.absolutePath();
  }
  return QStringLiteral(QUENDRILE_BUILD_FONT_DIR);
}

}  // namespace quendrile::design
