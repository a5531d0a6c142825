/*
 * Draws the mark, a filled disc with a wave cut out of it, and wraps it in a widget of fixed size.
 * The shape is described on a 32-unit grid and scaled to the requested size, so its coordinates
 * depend on neither size nor screen density. The widget passes its current size and a painter
 * value holding the colour to the drawing code on each paint.
 */
#include "interface/design/quendrile_mark.h"

#include <QImage>
#include <QPainterPath>
#include <cmath>

namespace quendrile::design {
namespace {

constexpr double kGrid = 32;

QPainterPath wavePath() {
  QPainterPath path(QPointF(0.5, 16));
  path.cubicTo(QPointF(2.6, 16), QPointF(4.2, 18.8), QPointF(7.2, 18.8));
  path.cubicTo(QPointF(11, 18.8), QPointF(14, 10.4), QPointF(17.2, 10.4));
  path.cubicTo(QPointF(20.4, 10.4), QPointF(21.2, 11.2), QPointF(21.2, 14));
  path.lineTo(QPointF(21.2, 23.8));
  return path;
}

// The scale from logical units to device pixels of the painter's target.
double deviceScale(const QPainter& painter) {
  // Each hypot is the length of a transformed unit vector, so rotation does not disturb the scale:
  // doubling plus a quarter turn gives m11 = 0 and m12 = 2, and the result is still 2.
  const QTransform t = painter.deviceTransform();
  const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
  return scale > 0 ? scale : 1.0;
}

}  // namespace

void ResolvePainter::paint(QPainter& painter, const QSizeF& size) const {
  if (size.isEmpty()) return;
  // The cut-out clears the disc on a layer of its own, so whatever lies behind the mark shows
  // through it.
  const double scale = deviceScale(painter);
  // Rounded up so that no part of a pixel is lost: 20.5 units at scale 1.5 need 31 pixels.
  QImage layer(static_cast<int>(std::ceil(size.width() * scale)),
               static_cast<int>(std::ceil(size.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    // The enclosing block ends this painter before the layer is drawn onto the target.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() * scale / kGrid, size.height() * scale / kGrid);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QPointF(16, 16), 13, 13);

    QPen stroke(Qt::black, 2.7, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    // Clear mode erases whatever the stroke covers, so the pen's black never shows.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawPath(wavePath());
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), size), layer);
  painter.restore();
}

QuendrileMark::QuendrileMark(double size, QColor color, QWidget* parent)
    : QWidget(parent), size_(size), painter_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

void QuendrileMark::setColor(QColor color) {
  ResolvePainter next(color);
  // Compared before the old painter is overwritten.
  const bool repaint = next.shouldRepaint(painter_);
  painter_ = next;
  if (repaint) update();
}

void QuendrileMark::setMarkSize(double size) {
  size_ = size;
  setFixedSize(sizeHint());
  update();
}

QSize QuendrileMark::sizeHint() const {
  const int edge = static_cast<int>(std::ceil(size_));
  return {edge, edge};
}

void QuendrileMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter_.paint(painter, QSizeF(width(), height()));
}

}  // namespace quendrile::design
