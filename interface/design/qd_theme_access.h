// How a widget reaches the colour record of its place in the tree: a scope widget carries a
// record for its sub-tree, else the application theme's record applies.
#pragma once

#include <QWidget>

#include "interface/design/qd_colors.h"

namespace quendrile::design {

class QdThemeAccess {
 public:
  // The record of the nearest scope above (or at) the widget, else the application's.
  static const QdColors& qd(const QWidget* context);
  // Gives `scope` and everything below it another record, and repaints that sub-tree.
  static void setColors(QWidget* scope, const QdColors& colors);
  // The record used where no scope applies; repaints every widget.
  static void setApplicationColors(const QdColors& colors);
  static const QdColors& applicationColors();
};

// One physical pixel in logical units, and the border side drawn with it.
struct QdBorderSide {
  QRgb color;
  double width;
};

class QdHairline {
 public:
  static double qdHairlineWidth(double devicePixelRatio) { return 1.0 / devicePixelRatio; }
  static double qdHairlineWidth(const QWidget* context);
  static QdBorderSide qdHairline(const QWidget* context);
};

}  // namespace quendrile::design
