// The kit's small line icons, drawn with QPainter in any colour at any size: an icon is a
// function that paints itself into a square.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <functional>

namespace quendrile::design {

using QdIcon = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;

class QdIcons {
 public:
  static QdIcon infoCircle();
  static QdIcon checkCircle();
  static QdIcon exclamationCircle();
  static QdIcon warningTriangle();
  static QdIcon dot();
  static QdIcon check();
};

}  // namespace quendrile::design
