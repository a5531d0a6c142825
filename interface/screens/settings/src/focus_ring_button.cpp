/*
 * Adds a focus ring to an abstract button: focus events switch the ring on and off after the base
 * class has handled them, and paintFocusRing() draws it in the theme's accent colour, looked up at
 * each paint.
 */
#include "interface/screens/settings/focus_ring_button.h"

#include "interface/design/qd_theme_access.h"

namespace quendrile::screens {

FocusRingButton::FocusRingButton(double ringRadius, QWidget* parent)
    : QAbstractButton(parent), ring_(this, ringRadius) {}

void FocusRingButton::paintFocusRing(QPainter& painter, const QRectF& outer) const {
  ring_.paint(painter, outer, design::QdThemeAccess::qd(this).accent);
}

void FocusRingButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  ring_.setFocused(true);
}

void FocusRingButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  ring_.setFocused(false);
}

}  // namespace quendrile::screens
