// One text style of the type scale: family with its fallbacks, size, weight, letter spacing,
// line height and tabular figures, turned into a QFont for drawing.
#pragma once

#include <QFont>
#include <QRgb>
#include <QStringList>
#include <optional>

namespace quendrile::design {

struct QdTextStyle {
  QString family;
  QStringList fallback;
  double size = 13;
  int weight = 400;
  double letterSpacing = 0;
  // Line box height as a multiple of the size.
  double height = 1.0;
  bool tabular = false;
  // Set by the widget that uses the style.
  std::optional<QRgb> color;

  QdTextStyle withColor(QRgb value) const;
  QdTextStyle withWeight(int value) const;
  QdTextStyle withSize(double value) const;

  // Height of one line box in logical pixels.
  double lineBox() const { return size * height; }
  // The family first, then the fallbacks; with tabular figures the family's tabular twin
  // leads when one is registered.
  QStringList families() const;
  // Built once per distinct family, size, weight and spacing, then handed out from a cache
  // until the registered faces change.
  QFont font() const;

  // Tells every cache of fonts and laid-out text that registered faces, twins or family
  // substitutions changed, so that what was built from them is built again.
  static void fontsChanged();
  // Counts those changes; part of the key of anything cached from a font.
  static quint64 fontGeneration();

  bool operator==(const QdTextStyle&) const = default;
};

}  // namespace quendrile::design
