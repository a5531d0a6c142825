#include "interface/design/qd_text_style.h"

#include <cmath>

#include "interface/design/qd_tabular_figures.h"

namespace quendrile::design {

QdTextStyle QdTextStyle::withColor(QRgb value) const {
  QdTextStyle copy = *this;
  copy.color = value;
  return copy;
}

QdTextStyle QdTextStyle::withWeight(int value) const {
  QdTextStyle copy = *this;
  copy.weight = value;
  return copy;
}

QdTextStyle QdTextStyle::withSize(double value) const {
  QdTextStyle copy = *this;
  // Keep the line box in proportion to the size.
  copy.size = value;
  return copy;
}

QStringList QdTextStyle::families() const {
  QStringList list;
  if (tabular) {
    const QString twin = QdTabularFigures::twinOf(family);
    if (!twin.isEmpty()) list.append(twin);
  }
  list.append(family);
  for (const QString& name : fallback) {
    if (!list.contains(name)) list.append(name);
  }
  return list;
}

QFont QdTextStyle::font() const {
  // Family names that stand for installed faces are replaced by those faces here, so that
  // they keep their place in the fallback order.
  QStringList resolved;
  for (const QString& name : families()) {
    const QStringList substitutes = QFont::substitutes(name);
    for (const QString& face : substitutes.isEmpty() ? QStringList{name} : substitutes) {
      if (!resolved.contains(face)) resolved.append(face);
    }
  }
  QFont font;
  font.setFamilies(resolved);
  font.setPixelSize(static_cast<int>(std::lround(size)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace quendrile::design
