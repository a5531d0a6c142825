// The base of the settings screens' own buttons: a button that shows the kit's keyboard focus
// ring while it holds the focus; subclasses paint the ring last.
#pragma once

#include <QAbstractButton>
#include <QPainter>

#include "interface/design/qd_focus_ring.h"

namespace quendrile::screens {

class FocusRingButton : public QAbstractButton {
 public:
  explicit FocusRingButton(double ringRadius, QWidget* parent = nullptr);

  const design::QdFocusRing& focusRing() const { return ring_; }

 protected:
  // Draws the ring along the inside of `outer` in the theme's accent colour.
  void paintFocusRing(QPainter& painter, const QRectF& outer) const;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  design::QdFocusRing ring_;
};

}  // namespace quendrile::screens
