/*
 * Makes the line icons of the settings screens. Each factory returns a function that draws into
 * any box in any colour when it is called, so an icon holds no pixels and no theme. The drawing
 * functions put a Grid on the stack first: it maps the box to 16 by 16 units and sets the pen, and
 * its destructor gives the painter back as it was.
 */
#include "interface/screens/settings/settings_icons.h"

#include <QPainterPath>

namespace quendrile::screens {
namespace {

using design::QdIcon;

// Draws on a 16-unit grid scaled to the box, with the kit's stroke.
class Grid {
 public:
  // The pen is scaled with the shapes: in an 18-pixel box the factor is 1.125, so the 1.4 stroke
  // comes out about 1.6 pixels wide. A box that is not square stretches the drawing.
  Grid(QPainter& painter, const QRectF& box, const QColor& color) : painter_(painter) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.translate(box.topLeft());
    painter_.scale(box.width() / 16.0, box.height() / 16.0);
    painter_.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_.setBrush(Qt::NoBrush);
  }
  ~Grid() { painter_.restore(); }
  // A copy would restore the painter a second time, which would undo a state saved by the caller.
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  QPainter& p() { return painter_; }

 private:
  QPainter& painter_;
};

QdIcon polyline(std::initializer_list<QPointF> points) {
  // The array behind an initializer_list ends with the call, while the icon is drawn later, so the
  // points are copied. At least one point is needed, because the path starts at front().
  const std::vector<QPointF> copy(points);
  return [copy](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath path(copy.front());
    for (std::size_t i = 1; i < copy.size(); ++i) path.lineTo(copy[i]);
    g.p().drawPath(path);
  };
}

}  // namespace

QdIcon SettingsIcons::microphone() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    // The radius is half the width of 4.4, which makes both ends full half circles.
    g.p().drawRoundedRect(QRectF(5.8, 1.8, 4.4, 8.0), 2.2, 2.2);
    QPainterPath cup(QPointF(3.6, 7.6));
    // The curve is lowest at x 8, where y is (7.6 + 3 * 13.2 + 3 * 13.2 + 7.6) / 8 = 11.8; the
    // stem below starts at that point.
    cup.cubicTo(QPointF(3.6, 13.2), QPointF(12.4, 13.2), QPointF(12.4, 7.6));
    g.p().drawPath(cup);
    g.p().drawLine(QPointF(8, 11.8), QPointF(8, 14.2));
  };
}

QdIcon SettingsIcons::article() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawRoundedRect(QRectF(2.6, 1.8, 10.8, 12.4), 1.8, 1.8);
    g.p().drawLine(QPointF(5.2, 5.4), QPointF(10.8, 5.4));
    g.p().drawLine(QPointF(5.2, 8.0), QPointF(10.8, 8.0));
    g.p().drawLine(QPointF(5.2, 10.6), QPointF(8.6, 10.6));
  };
}

QdIcon SettingsIcons::textFields() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawLine(QPointF(1.8, 3.2), QPointF(9.4, 3.2));
    g.p().drawLine(QPointF(5.6, 3.2), QPointF(5.6, 13.0));
    g.p().drawLine(QPointF(9.0, 7.8), QPointF(14.2, 7.8));
    g.p().drawLine(QPointF(11.6, 7.8), QPointF(11.6, 13.0));
  };
}

QdIcon SettingsIcons::tune() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    const double rows[3] = {3.6, 8.0, 12.4};
    const double knobs[3] = {10.4, 5.2, 9.0};
    for (int i = 0; i < 3; ++i) {
      g.p().drawLine(QPointF(2.0, rows[i]), QPointF(14.0, rows[i]));
      // The fill is for the knob alone; restore brings back the empty brush for the next row.
      g.p().save();
      g.p().setBrush(g.p().pen().color());
      g.p().drawEllipse(QPointF(knobs[i], rows[i]), 1.5, 1.5);
      g.p().restore();
    }
  };
}

QdIcon SettingsIcons::chevronRight() {
  return polyline({QPointF(6.2, 3.4), QPointF(10.8, 8.0), QPointF(6.2, 12.6)});
}

QdIcon SettingsIcons::chevronLeft() {
  // The right chevron mirrored about x 8: 6.2 becomes 16 - 6.2 = 9.8, and 10.8 becomes 5.2.
  return polyline({QPointF(9.8, 3.4), QPointF(5.2, 8.0), QPointF(9.8, 12.6)});
}

QdIcon SettingsIcons::speechBubble() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.8, 2.2, 12.4, 9.0), 3.0, 3.0);
    g.p().drawPath(bubble);
    // Starts on the bubble's lower edge, 2.2 + 9.0 = 11.2, and stays open there.
    QPainterPath tail(QPointF(4.6, 11.2));
    tail.lineTo(QPointF(4.0, 14.0));
    tail.lineTo(QPointF(7.6, 11.2));
    g.p().drawPath(tail);
  };
}

namespace {

// A cloud outline on the grid: two bumps over a flat base.
void drawCloud(Grid& g) {
  QPainterPath cloud(QPointF(4.4, 12.6));
  cloud.cubicTo(QPointF(2.4, 12.6), QPointF(1.4, 11.2), QPointF(1.4, 9.7));
  cloud.cubicTo(QPointF(1.4, 8.1), QPointF(2.7, 6.9), QPointF(4.3, 6.9));
  cloud.cubicTo(QPointF(4.7, 4.6), QPointF(6.5, 3.2), QPointF(8.6, 3.2));
  cloud.cubicTo(QPointF(11.0, 3.2), QPointF(12.8, 5.0), QPointF(12.9, 7.3));
  cloud.cubicTo(QPointF(14.0, 7.7), QPointF(14.7, 8.8), QPointF(14.7, 10.0));
  cloud.cubicTo(QPointF(14.7, 11.5), QPointF(13.5, 12.6), QPointF(12.0, 12.6));
  // Closing the path draws the flat base from x 12.0 back to 4.4.
  cloud.closeSubpath();
  g.p().drawPath(cloud);
}

}  // namespace

QdIcon SettingsIcons::cloud() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    drawCloud(g);
  };
}

QdIcon SettingsIcons::cloudCheck() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    drawCloud(g);
    QPainterPath tick(QPointF(5.6, 8.9));
    tick.lineTo(QPointF(7.4, 10.6));
    tick.lineTo(QPointF(10.6, 6.9));
    g.p().drawPath(tick);
  };
}

QdIcon SettingsIcons::cross() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.p().drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    g.p().drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  };
}

}  // namespace quendrile::screens
