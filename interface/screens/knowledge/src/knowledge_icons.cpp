/*
 * Builds the vector icons of the knowledge screen as callables that take a painter, a target box
 * and a colour. Each factory returns a lambda that hands its strokes to onGrid, which sets up the
 * coordinates and the pen, runs the drawing and puts the painter back as it was. Nothing is drawn
 * or cached until the callable runs, so one icon can serve many sizes and colours.
 */
#include "interface/screens/knowledge/knowledge_icons.h"

#include <QPainterPath>

namespace quendrile::screens::knowledge {

namespace {

// Paints on a 16-unit grid scaled into the box, with a round 1.5-unit stroke.
void onGrid(QPainter& painter, const QRectF& box, const QColor& color,
            const std::function<void(QPainter&)>& draw) {
  // Paired with the restore below, so the caller's pen, brush and transform survive the icon.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The move must come before the scale, or the offset would be scaled too. With a 24-pixel box at
  // (12, 9), grid point (8, 8) lands at (24, 21), and the stroke grows to 2.25 pixels.
  painter.translate(box.topLeft());
  painter.scale(box.width() / 16.0, box.height() / 16.0);
  QPen pen(color, 1.5);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  draw(painter);
  painter.restore();
}

}  // namespace

design::QdIcon KnowledgeIcons::archive() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    onGrid(painter, box, color, [](QPainter& p) {
      p.drawRoundedRect(QRectF(1.75, 2.5, 12.5, 3.5), 1, 1);
      // Left open at the top: the walls start at y = 6, where the lid ends (2.5 + 3.5).
      QPainterPath body(QPointF(3, 6));
      body.lineTo(QPointF(3, 13.5));
      body.lineTo(QPointF(13, 13.5));
      body.lineTo(QPointF(13, 6));
      p.drawPath(body);
      p.drawLine(QPointF(6.5, 8.75), QPointF(9.5, 8.75));
    });
  };
}

design::QdIcon KnowledgeIcons::trash() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    onGrid(painter, box, color, [](QPainter& p) {
      p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
      p.drawLine(QPointF(6.25, 2.25), QPointF(9.75, 2.25));
      QPainterPath body(QPointF(4, 4));
      body.lineTo(QPointF(4.75, 13.75));
      body.lineTo(QPointF(11.25, 13.75));
      body.lineTo(QPointF(12, 4));
      p.drawPath(body);
      p.drawLine(QPointF(6.75, 6.75), QPointF(6.75, 11));
      p.drawLine(QPointF(9.25, 6.75), QPointF(9.25, 11));
    });
  };
}

design::QdIcon KnowledgeIcons::plus() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    onGrid(painter, box, color, [](QPainter& p) {
      p.drawLine(QPointF(8, 3), QPointF(8, 13));
      p.drawLine(QPointF(3, 8), QPointF(13, 8));
    });
  };
}

design::QdIcon KnowledgeIcons::calendar() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    onGrid(painter, box, color, [](QPainter& p) {
      p.drawRoundedRect(QRectF(2, 3.25, 12, 10.75), 1.75, 1.75);
      p.drawLine(QPointF(2, 6.75), QPointF(14, 6.75));
      p.drawLine(QPointF(5.25, 1.75), QPointF(5.25, 4.5));
      p.drawLine(QPointF(10.75, 1.75), QPointF(10.75, 4.5));
    });
  };
}

design::QdIcon KnowledgeIcons::cross() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    onGrid(painter, box, color, [](QPainter& p) {
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
  };
}

}  // namespace quendrile::screens::knowledge
