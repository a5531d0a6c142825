/*
 * Draws a rounded ring for a widget that fades in and out with focus: setFocused() starts the fade
 * and each step asks the owner to repaint.
 */
#include "interface/design/qd_focus_ring.h"

#include "interface/design/qd_theme.h"

namespace quendrile::design {

QdFocusRing::QdFocusRing(QWidget* owner, double cornerRadius)
    : cornerRadius_(cornerRadius),
      fade_(
          durationMs, QEasingCurve::Linear, [owner] { owner->update(); }, owner) {}

void QdFocusRing::setFocused(bool focused) {
  focused_ = focused;
  fade_.animateTo(focused ? 1.0 : 0.0);
}

void QdFocusRing::paint(QPainter& painter, const QRectF& outer, QRgb color) const {
  if (opacity() <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(qdWithOpacity(color, opacity()), width));
  painter.setBrush(Qt::NoBrush);
  // A pen straddles its path, so rectangle and radius both shrink by half its width, which puts
  // the ring's outer edge on outer.
  const double half = width / 2.0;
  painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), cornerRadius_ - half,
                          cornerRadius_ - half);
  painter.restore();
}

}  // namespace quendrile::design
