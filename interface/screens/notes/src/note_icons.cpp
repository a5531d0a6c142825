/*
 * Supplies line icons for the note screens as drawing functions. Each factory returns a function
 * without captures that paints into the given box in the given colour. The coordinates are units
 * of a 24 by 24 grid, which prepare() maps onto the box, so one drawing serves different sizes.
 * Because prepare() changes the painter's transform, pen and brush, each icon saves the painter
 * first and restores it at the end.
 */
#include "interface/screens/notes/note_icons.h"

#include <QPainterPath>

namespace quendrile::screens::notes {

namespace {

// Draws with a round pen of 1/12 of the box in a 24-unit grid.
void prepare(QPainter& painter, const QRectF& box, const QColor& color) {
  painter.setRenderHint(QPainter::Antialiasing);
  // Moved before scaled, so that the offset itself is not scaled. For a box of 18 at (10, 10) the
  // factor is 0.75 and the grid's centre (12, 12) lands at 10 + 9 = 19 on both axes.
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  // The width is in grid units and scales with the box: 1.5 pixels in a box of 18, 4 in a box of
  // 48.
  QPen pen(color, 2.0);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
}

}  // namespace

design::QdIcon NoteIcons::headphones() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    QPainterPath band;
    band.moveTo(4, 15);
    band.lineTo(4, 12);
    // Starts at 180 degrees, the left end (4, 12) where the line before stops, and turns clockwise
    // over the top to (20, 12).
    band.arcTo(QRectF(4, 4, 16, 16), 180, -180);
    band.lineTo(20, 15);
    painter.drawPath(band);
    painter.drawRoundedRect(QRectF(3, 14, 4, 6), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(17, 14, 4, 6), 1.5, 1.5);
    painter.restore();
  };
}

design::QdIcon NoteIcons::share() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    painter.drawLine(QPointF(12, 3), QPointF(12, 15));
    painter.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(12, 3), QPointF(16, 7)}));
    // Left open at the top between x = 8 and x = 16, so the arrow's shaft passes through.
    painter.drawPolyline(
        QPolygonF({QPointF(8, 11), QPointF(5, 11), QPointF(5, 21), QPointF(19, 21),
                   QPointF(19, 11), QPointF(16, 11)}));
    painter.restore();
  };
}

design::QdIcon NoteIcons::refresh() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    // Angles count in sixteenths of a degree, counter-clockwise. The arc runs from 60 to 350
    // degrees and leaves a gap of 70 at the upper right for the arrow head.
    painter.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
    painter.drawPolyline(QPolygonF({QPointF(16, 3), QPointF(16.5, 6.6), QPointF(20, 6)}));
    painter.restore();
  };
}

design::QdIcon NoteIcons::document() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    // A polygon closes itself, which draws the left edge from (6, 21) back to (6, 3). The step
    // from (14, 3) to (19, 8) is the cut corner that the next line folds.
    painter.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21),
                                   QPointF(6, 21)}));
    painter.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
    painter.drawLine(QPointF(9, 13), QPointF(16, 13));
    painter.drawLine(QPointF(9, 17), QPointF(16, 17));
    painter.restore();
  };
}

design::QdIcon NoteIcons::label() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    painter.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(12, 4), QPointF(21, 13), QPointF(13, 21),
                                   QPointF(3, 11)}));
    // This overload takes the centre and two radii, not a rectangle.
    painter.drawEllipse(QPointF(8, 9), 1.2, 1.2);
    painter.restore();
  };
}

design::QdIcon NoteIcons::library() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    painter.drawRoundedRect(QRectF(4, 4, 4, 16), 1, 1);
    painter.drawRoundedRect(QRectF(10, 4, 4, 16), 1, 1);
    painter.drawPolygon(QPolygonF({QPointF(15.5, 5.5), QPointF(19, 4.6), QPointF(21.8, 18.6),
                                   QPointF(18.3, 19.5)}));
    painter.drawLine(QPointF(3, 21), QPointF(21, 21));
    painter.restore();
  };
}

design::QdIcon NoteIcons::clock() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    painter.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
    painter.restore();
  };
}

design::QdIcon NoteIcons::openInNew() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    prepare(painter, box, color);
    // Stops short of the upper right corner, where the arrow leaves the frame.
    painter.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(5, 5), QPointF(5, 19), QPointF(19, 19),
                                    QPointF(19, 13)}));
    painter.drawLine(QPointF(11, 13), QPointF(20, 4));
    painter.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
    painter.restore();
  };
}

}  // namespace quendrile::screens::notes
