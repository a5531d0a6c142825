/*
 * Supplies the interface's icons as drawing functions, and a small widget that shows one. Each
 * factory returns a lambda that takes a painter, a target box and a colour, so an icon holds no
 * colour or size of its own and can be drawn at any scale. The lambdas share a scoped helper that
 * maps the grid onto the box and restores the painter at the end. QdIconView looks its colour up
 * in the theme at each paint, so a repaint is enough to pick up other colours.
 */
#include "interface/design/qd_icons.h"

#include <QPainterPath>

#include "interface/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

// Icons are drawn on a 16-unit grid scaled to the box.
class Grid {
 public:
  // Moves the origin to the box's corner before scaling: in a 32-pixel box at x 100, grid x 8
  // lands at 100 + 8 * 2 = 116. The pen scales too, so its 1.4 units become 2.8 pixels there. A
  // box that is not square stretches the icon.
  Grid(QPainter& painter, const QRectF& box, const QColor& color) : painter_(painter) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.translate(box.topLeft());
    painter_.scale(box.width() / 16.0, box.height() / 16.0);
    stroke_ = QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter_.setPen(stroke_);
    painter_.setBrush(Qt::NoBrush);
    color_ = color;
  }
  // Undoes the constructor's save(), so the painter must outlive the Grid.
  ~Grid() { painter_.restore(); }
  QPainter& p() { return painter_; }
  // Filled without an outline, since the pen would add 0.7 units to the radius. The inner save and
  // restore bring the pen back for strokes that follow.
  void dotAt(QPointF centre, double radius) {
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(color_);
    painter_.drawEllipse(centre, radius, radius);
    painter_.restore();
  }

 private:
  QPainter& painter_;
  QPen stroke_;
  QColor color_;
};

}  // namespace

QdIcon QdIcons::infoCircle() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    // Radius 6.6 plus half the stroke reaches 7.3 units from the centre, inside the 8 units to the
    // box's edge.
    g.p().drawEllipse(QPointF(8, 8), 6.6, 6.6);
    g.p().drawLine(QPointF(8, 7.4), QPointF(8, 11.2));
    g.dotAt(QPointF(8, 5.0), 0.9);
  };
}

QdIcon QdIcons::checkCircle() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawEllipse(QPointF(8, 8), 6.6, 6.6);
    // Smaller than the tick in check(), so that it clears the ring.
    QPainterPath tick(QPointF(5.4, 8.2));
    tick.lineTo(QPointF(7.3, 10.1));
    tick.lineTo(QPointF(10.8, 6.2));
    g.p().drawPath(tick);
  };
}

QdIcon QdIcons::exclamationCircle() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawEllipse(QPointF(8, 8), 6.6, 6.6);
    // The round cap carries the line down to 9.5 and the dot begins at 11.1 - 0.9 = 10.2, which
    // keeps the two apart.
    g.p().drawLine(QPointF(8, 4.8), QPointF(8, 8.8));
    g.dotAt(QPointF(8, 11.1), 0.9);
  };
}

QdIcon QdIcons::download() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    // The shaft's round cap ends at 10.9, hidden within the arrowhead's rounded tip, which reaches
    // 11.1.
    g.p().drawLine(QPointF(8, 2.4), QPointF(8, 10.2));
    QPainterPath head(QPointF(4.8, 7.2));
    head.lineTo(QPointF(8, 10.4));
    head.lineTo(QPointF(11.2, 7.2));
    g.p().drawPath(head);
    QPainterPath tray(QPointF(2.6, 10.8));
    tray.lineTo(QPointF(2.6, 13.4));
    tray.lineTo(QPointF(13.4, 13.4));
    tray.lineTo(QPointF(13.4, 10.8));
    g.p().drawPath(tray);
  };
}

QdIcon QdIcons::warningTriangle() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath triangle(QPointF(8, 1.9));
    triangle.lineTo(QPointF(14.6, 13.6));
    triangle.lineTo(QPointF(1.4, 13.6));
    // Closing the path draws the third side, from the lower left corner back to the apex.
    triangle.closeSubpath();
    g.p().drawPath(triangle);
    g.p().drawLine(QPointF(8, 6.2), QPointF(8, 9.2));
    g.dotAt(QPointF(8, 11.4), 0.85);
  };
}

QdIcon QdIcons::dot() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.dotAt(QPointF(8, 8), 4);
  };
}

QdIcon QdIcons::check() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath tick(QPointF(3.2, 8.4));
    tick.lineTo(QPointF(6.4, 11.6));
    tick.lineTo(QPointF(12.8, 4.8));
    g.p().drawPath(tick);
  };
}

QdIcon QdIcons::copy() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawRoundedRect(QRectF(5.6, 5.6, 8.2, 8.2), 1.6, 1.6);
    // Only two edges of the rear sheet are drawn, because the front one has no fill and would let
    // the rest show through.
    g.p().drawLine(QPointF(3.8, 10.4), QPointF(3.8, 3.8));
    g.p().drawLine(QPointF(3.8, 3.8), QPointF(10.4, 3.8));
  };
}

QdIcon QdIcons::close() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawLine(QPointF(4, 4), QPointF(12, 12));
    g.p().drawLine(QPointF(12, 4), QPointF(4, 12));
  };
}

QdIcon QdIcons::plus() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawLine(QPointF(8, 3.2), QPointF(8, 12.8));
    g.p().drawLine(QPointF(3.2, 8), QPointF(12.8, 8));
  };
}

QdIcon QdIcons::minusCircle() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawEllipse(QPointF(8, 8), 6.6, 6.6);
    g.p().drawLine(QPointF(5, 8), QPointF(11, 8));
  };
}

QdIcon QdIcons::chevronDown() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath chevron(QPointF(4.4, 6.2));
    chevron.lineTo(QPointF(8, 9.8));
    chevron.lineTo(QPointF(11.6, 6.2));
    g.p().drawPath(chevron);
  };
}

QdIcon QdIcons::chevronUp() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    // Mirrors chevronDown(): 6.2 and 9.8 change places, which keeps both centred on 8.
    QPainterPath chevron(QPointF(4.4, 9.8));
    chevron.lineTo(QPointF(8, 6.2));
    chevron.lineTo(QPointF(11.6, 9.8));
    g.p().drawPath(chevron);
  };
}

QdIcon QdIcons::search() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawEllipse(QPointF(7, 7), 4.4, 4.4);
    // On the diagonal the lens ends at about 7 + 4.4 * 0.707 = 10.1, so the handle starts right at
    // its rim.
    g.p().drawLine(QPointF(10.2, 10.2), QPointF(13.6, 13.6));
  };
}

// The widget's size and the drawing box are separate, so an icon can sit off-centre in its widget;
// QdNotice uses this to lower its icon.
QdIconView::QdIconView(QdIcon icon, QRgb QdColors::*color, QSize size, QRectF box, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), color_(color), box_(box) {
  setFixedSize(size);
}

void QdIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  icon_(painter, box_, QdColors::c(QdThemeAccess::qd(this).*color_));
}

}  // namespace quendrile::design
