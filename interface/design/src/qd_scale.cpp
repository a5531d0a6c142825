/*
 * Defines the named text styles of the interface from size, weight, letter spacing and line box.
 * Each call builds a fresh style and passes it through QdFont for family and fallbacks. Nothing is
 * cached here, so code that keeps a style must fetch it again after a language change.
 */
#include "interface/design/qd_scale.h"

#include "interface/design/qd_font.h"

namespace quendrile::design {
namespace {

QdTextStyle style(double size, int weight, double letterSpacing, double lineBox, bool tabular) {
  QdTextStyle s;
  s.family = QString::fromLatin1(kPretendardFamily);
  s.size = size;
  s.weight = weight;
  s.letterSpacing = letterSpacing;
  // Height is a multiple of the size, not pixels: title() has 22 / 17, about 1.29.
  s.height = lineBox / size;
  s.tabular = tabular;
  return QdFont::apply(s);
}

}  // namespace

QdTextStyle QdScale::display() { return style(22, 700, -0.4, 26, true); }
QdTextStyle QdScale::title() { return style(17, 600, -0.2, 22, false); }
QdTextStyle QdScale::heading() { return style(14, 600, -0.1, 18, false); }
QdTextStyle QdScale::body() { return style(13, 400, -0.08, 18, false); }
QdTextStyle QdScale::bodyStrong() { return style(13, 600, -0.08, 18, false); }
QdTextStyle QdScale::button() { return style(13, 400, -0.08, 16, false); }
QdTextStyle QdScale::caption() { return style(12, 400, 0, 16, false); }
QdTextStyle QdScale::bodySm() { return style(12, 400, 0, 16, false); }
QdTextStyle QdScale::mono() { return style(12, 400, 0, 16, true); }
QdTextStyle QdScale::label() { return style(11, 600, 0, 14, false); }
QdTextStyle QdScale::meta() { return style(11, 400, 0, 14, true); }

}  // namespace quendrile::design
