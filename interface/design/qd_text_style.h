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
  QFont font() const;

  bool operator==(const QdTextStyle&) const = default;
};

}  // namespace quendrile::design
