// Tabular figures for Qt, which cannot switch OpenType features on: derives from a font file a
// twin family whose default digits are the font's tabular ones, and remembers which twin
// serves which family.
#pragma once

#include <QByteArray>
#include <QString>

namespace quendrile::design {

class QdTabularFigures {
 public:
  // The font file with every character that the font's 'tnum' feature substitutes mapped
  // straight to its tabular glyph, and its family renamed to `family`. Empty when the data
  // is no readable OpenType font or has no tabular figures.
  static QByteArray derive(const QByteArray& font, const QString& family);

  // The registered twin of a family, or empty.
  static QString twinOf(const QString& family);
  static void registerTwin(const QString& family, const QString& twin);
};

}  // namespace quendrile::design
