/*
 * Paints a square button around one icon and runs the given callback on a click. The tooltip text
 * doubles as the accessible name, since the button has no text of its own. A rounded fill appears
 * on hover, and a stronger one while pressed.
 */
#include "interface/screens/settings/settings_icon_button.h"

#include <QPainter>

#include "interface/design/qd_theme_access.h"

namespace quendrile::screens {

using design::QdColors;
using design::QdThemeAccess;

SettingsIconButton::SettingsIconButton(design::QdIcon icon, const QString& tooltip,
                                       std::function<void()> onPressed, QWidget* parent)
    : FocusRingButton(radius, parent), icon_(std::move(icon)), onPressed_(std::move(onPressed)) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setFocusPolicy(Qt::TabFocus);
  // Makes Qt repaint on enter and leave, which the underMouse() test in paintEvent relies on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(side, side);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onPressed_) onPressed_();
  });
}

void SettingsIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (isDown() || underMouse()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QdColors::c(isDown() ? colors.fillStrong : colors.hover));
    painter.drawRoundedRect(area, radius, radius);
  }
  // Centres the icon: a side of 28 and an iconSide of 16 would give 6.
  const double inset = (side - iconSide) / 2.0;
  icon_(painter, QRectF(inset, inset, iconSide, iconSide), QdColors::c(colors.textMuted));
  paintFocusRing(painter, QRectF(rect()));
}

}  // namespace quendrile::screens
