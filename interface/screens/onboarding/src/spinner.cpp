/*
 * Draws a ring with a quarter arc on it that an endless animation turns. Each new animation value
 * asks for a repaint, which reads the current angle; showing and hiding the widget start and stop
 * the animation.
 */
#include "interface/screens/onboarding/src/spinner.h"

#include <QPainter>

#include "interface/design/qd_motion.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::screens::onboarding {

using design::QdColors;

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  turn_.setStartValue(0.0);
  turn_.setEndValue(360.0);
  turn_.setDuration(900);
  turn_.setLoopCount(-1);
  connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent* event) {
  // With reduced motion the animation is not started and the arc stands still.
  if (!design::QdMotion::reduced()) turn_.start();
  QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
  turn_.stop();
  QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& qd = design::QdThemeAccess::qd(this);
  const double stroke = std::max(2.0, width() / 10.0);
  // The pen is centred on its line, so the box is drawn in to keep the stroke inside: 2.8 at size
  // 28.
  const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  painter.setPen(QPen(QdColors::c(qd.line), stroke));
  painter.drawEllipse(box);
  painter.setPen(QPen(QdColors::c(qd.textSecondary), stroke, Qt::SolidLine, Qt::RoundCap));
  const double angle = turn_.currentValue().isValid() ? turn_.currentValue().toDouble() : 0.0;
  // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus sign turns it
  // clockwise.
  painter.drawArc(box, static_cast<int>(-angle * 16), 90 * 16);
}

}  // namespace quendrile::screens::onboarding
