/*
 * Builds rounded rectangle paths with separate corner radii, and uses them to fill a box and its
 * optional border.
 */
#include "interface/design/qd_shapes.h"

#include <algorithm>

namespace quendrile::design {

QPainterPath qdRoundedRect(const QRectF& rect, const QdCorners& corners) {
  // No radius may exceed half the shorter side. In a 40 by 10 box a radius of 8 becomes 5, which
  // gives round ends instead of crossing arcs.
  const double limit = std::min(rect.width(), rect.height()) / 2;
  const double tl = std::min(corners.topLeft, limit);
  const double tr = std::min(corners.topRight, limit);
  const double br = std::min(corners.bottomRight, limit);
  const double bl = std::min(corners.bottomLeft, limit);
  QPainterPath path;
  path.moveTo(rect.left() + tl, rect.top());
  path.lineTo(rect.right() - tr, rect.top());
  // Qt measures angles anticlockwise from three o'clock, so a sweep of -90 follows the outline
  // clockwise.
  if (tr > 0) path.arcTo(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr, 90, -90);
  path.lineTo(rect.right(), rect.bottom() - br);
  if (br > 0) path.arcTo(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
  path.lineTo(rect.left() + bl, rect.bottom());
  if (bl > 0) path.arcTo(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
  path.lineTo(rect.left(), rect.top() + tl);
  if (tl > 0) path.arcTo(rect.left(), rect.top(), 2 * tl, 2 * tl, 180, -90);
  path.closeSubpath();
  return path;
}

void qdPaintBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                const QColor& border, double width) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath outer = qdRoundedRect(rect, QdCorners::all(radius));
  painter.fillPath(outer, fill);
  if (width > 0 && border.alpha() > 0) {
    // The border is the ring between the outer shape and the shape one width inside it.
    const QRectF innerRect = rect.adjusted(width, width, -width, -width);
    QPainterPath ring = outer;
    // Reducing the radius by the width keeps the two curves concentric: radius 8 with width 2
    // gives 6 inside.
    ring.addPath(qdRoundedRect(innerRect, QdCorners::all(std::max(0.0, radius - width))));
    // Both outlines run the same way, so a winding fill would cover the middle too.
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, border);
  }
  painter.restore();
}

}  // namespace quendrile::design
