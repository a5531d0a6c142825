/*
 * Draws a round check mark for a to-do line and supplies the text colour that goes with its state.
 * The button's own checked flag holds the done state, so painting and setDone work from the same
 * value. The stored callback decides whether the mark can be used: without one it is disabled and
 * painted in different colours.
 */
#include "interface/screens/notes/todo_check.h"

#include <QPainter>
#include <QPainterPath>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::screens::notes {

using design::QdColors;

TodoCheck::TodoCheck(bool done, const QString& label, std::function<void(bool)> onChanged,
                     QWidget* parent)
    : QAbstractButton(parent) {
  setCheckable(true);
  setChecked(done);
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(label);
  setToolTip(label);
  setOnChanged(std::move(onChanged));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onChanged_) onChanged_(!isChecked());
  });
}

void TodoCheck::setDone(bool done) {
  // setChecked does not emit clicked, so a state set from code does not reach onChanged_.
  if (done != isChecked()) {
    setChecked(done);
    update();
  }
}

void TodoCheck::setOnChanged(std::function<void(bool)> onChanged) {
  onChanged_ = std::move(onChanged);
  // An empty callback disables the mark. The constructor goes through here too, so a mark created
  // without a callback starts disabled.
  setEnabled(static_cast<bool>(onChanged_));
}

QString todoLineColor(const QWidget* context, bool done) {
  const QdColors& colors = design::QdThemeAccess::qd(context);
  const QColor color = QdColors::c(done ? colors.textSecondary : colors.text);
  return QStringLiteral("color: rgba(%1, %2, %3, %4);")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

void TodoCheck::paintEvent(QPaintEvent*) {
  const QdColors& colors = design::QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(QPointF(side / 2.0 - 9, side / 2.0 - 9), QSizeF(18, 18));
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QdColors::c(isEnabled() ? colors.primary : colors.textMuted));
    painter.drawEllipse(circle);
    QPen tick(QColor(Qt::white), 1.8);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = circle.center();
    painter.drawPolyline(QPolygonF({c + QPointF(-4, 0.2), c + QPointF(-1.2, 3), c + QPointF(4.2, -3)}));
  } else {
    painter.setPen(QPen(QdColors::c(isEnabled() ? colors.textMuted : colors.textFaint), 1.2));
    painter.setBrush(Qt::NoBrush);
    // Half of the 1.2 pen falls outside the path, so the inset of 0.6 keeps the outer edge on the
    // same 18 pixel circle as the filled mark.
    painter.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
  }
  if (hasFocus()) {
    painter.setPen(QPen(QdColors::c(colors.primary), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Radius 9 + 3 plus half the 1.5 pen is 12.75, so the ring needs a side of at least 25.5.
    painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
  }
}

}  // namespace quendrile::screens::notes
