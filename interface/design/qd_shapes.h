// Rounded shapes the kit's containers paint: a rectangle with a chosen radius per corner,
// and a border drawn one hairline wide along the inside of a rounded rectangle.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace quendrile::design {

struct QdCorners {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;
  static QdCorners all(double r) { return {r, r, r, r}; }
};

QPainterPath qdRoundedRect(const QRectF& rect, const QdCorners& corners);

// Fills `rect` rounded by `radius` and draws a border of `width` inside its edge.
void qdPaintBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                const QColor& border, double width);

}  // namespace quendrile::design
