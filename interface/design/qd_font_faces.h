// Makes the interface's font families available: registers the bundled Pretendard faces with
// QFontDatabase and maps the logical and system family names onto installed faces.
#pragma once

#include <QString>
#include <QStringList>

namespace quendrile::design {

// The family of the tabular-figure twins derived from the bundled faces.
inline constexpr char kQdTabularFamily[] = "QdFigures";

struct QdFamilyMapping {
  const char* family;     // the name the design kit asks for
  const char* installed;  // the installed face that answers it
};

// The logical families and the system fallback names, each with its installed face.
extern const QdFamilyMapping kQdFamilyMappings[8];

class QdFontFaces {
 public:
  // Registers the faces found in the bundled font folder and maps the family names, once
  // per process; answers the families registered (empty when the folder holds no face).
  static QStringList registerAll();
  // Registers every .otf and .ttf file in `directory`, each with its tabular-figure twin.
  static QStringList registerDirectory(const QString& directory);
  static void mapFamilies();
  // QUENDRILE_FONT_DIR when set, else share/quendrile/fonts beside the installed program,
  // else the folder the build fetched.
  static QString bundledDirectory();
};

}  // namespace quendrile::design
