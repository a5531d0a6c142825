// The keyboard focus ring around a control: 1 pixel out from the control, a 2-pixel border
// with corner radius 11 that fades in and out over 120 ms (at once with reduced motion).
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "interface/design/qd_motion.h"

namespace quendrile::design {

class QdFocusRing {
 public:
  static constexpr int padding = 1;
  static constexpr int width = 2;
  // Room the ring takes on each side of the control.
  static constexpr int margin = padding + width;
  static constexpr double radius = 11;
  static constexpr int durationMs = 120;

  // Repaints `owner` while the ring fades; controls with a smaller shape than a button's pass
  // their own corner radius.
  explicit QdFocusRing(QWidget* owner, double cornerRadius = radius);

  void setFocused(bool focused);
  bool focused() const { return focused_; }
  // 0 when hidden, 1 when fully shown.
  double opacity() const { return fade_.value(); }
  // Draws the ring along the inside of `outer`, the box that includes the ring's margin.
  void paint(QPainter& painter, const QRectF& outer, QRgb color) const;

 private:
  bool focused_ = false;
  double cornerRadius_;
  QdAnimatedFraction fade_;
};

}  // namespace quendrile::design
