/*
 * Shows a row of options with one raised as the current choice. The segment builds one checkable
 * button for each value and label pair in its spec, and a click hands that button's value to the
 * spec's callback without calling setSelected. The owner moves the selection through setSelected,
 * which passes the new state to each option, found again by an object name derived from its value.
 * Each option then eases a raise level between 0 and 1, and its painting reads that level for the
 * box and the check state for the label.
 */
#include "interface/design/qd_segment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

constexpr QRgb kShadow = 0x240F1428;

// The curve runs from (0, 0) to (1, 1). Its first control point climbs 0.7 within 0.2 of the time,
// so the box rises quickly and then settles.
QEasingCurve raiseCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.2, 0.7), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
  return curve;
}

QdTextStyle labelStyle(bool selected) {
  return QdScale::caption().withWeight(selected ? 600 : 400);
}

// The constructor and the segment's lookup must build the same name, or the lookup returns null.
QString keyOf(const QString& value) { return QStringLiteral("segment-") + value; }

}  // namespace

QdSegmentOption::QdSegmentOption(const QString& value, const QString& label, QWidget* parent)
    : QAbstractButton(parent),
      value_(value),
      raise_(
          durationMs, raiseCurve(), [this] { update(); }, this),
      ring_(this, QdSegment::radius) {
  setObjectName(keyOf(value));
  setText(label);
  setAccessibleName(label);
  // Checkable so that assistive technology sees which option is selected; the check state
  // only ever follows the segment's selection.
  setCheckable(true);
  // Tab can reach the option, but a mouse click does not move focus to it.
  setFocusPolicy(Qt::TabFocus);
  // Makes Qt repaint when the pointer enters or leaves, which the hover tint in paintEvent depends
  // on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The check state changes at once, so the label switches weight and colour immediately while the
// box may still be fading.
void QdSegmentOption::setSelected(bool selected, bool animate) {
  setChecked(selected);
  if (animate) {
    raise_.animateTo(selected ? 1.0 : 0.0);
  } else {
    raise_.jumpTo(selected ? 1.0 : 0.0);
  }
  update();
}

QSize QdSegmentOption::sizeHint() const {
  // Measured in the selected weight so that options keep their width when selection moves.
  const QSizeF label = QdTextBlock::measure(text(), labelStyle(true));
  // Fractions are rounded up before the padding is added, so a label 40.2 wide reserves 41 pixels
  // and is not clipped.
  const int width = static_cast<int>(std::ceil(label.width())) + 2 * (padding + boxPaddingX);
  const int height = static_cast<int>(std::ceil(label.height())) + 2 * padding;
  return {std::max(width, minimumSize), std::max(height, minimumSize)};
}

// Layers go from back to front: hover tint, shadow, raised box, label, focus ring.
void QdSegmentOption::paintEvent(QPaintEvent*) {
  const QdColors& colors = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  if (underMouse() && isEnabled()) {
    painter.fillPath(qdRoundedRect(area, QdCorners::all(QdSegment::radius)),
                     qdWithOpacity(colors.text, 0.04));
  }
  const QRectF box = area.adjusted(padding, padding, -padding, -padding);
  const double level = raise();
  if (level > 0) {
    // One soft shadow, a pixel down, blurred over about two pixels.
    const QColor shadow = qdWithOpacity(kShadow, level);
    for (int i = 0; i < 3; ++i) {
      // The passes grow the box by 1, 0.5 and 0 pixels with alpha factors 0.35, 0.55 and 0.75.
      // They overlap, so the shadow is densest under the box and thins outwards.
      const double spread = 1.0 - i * 0.5;
      QColor layer = shadow;
      layer.setAlphaF(shadow.alphaF() * (0.35 + 0.2 * i));
      painter.fillPath(qdRoundedRect(box.adjusted(-spread, -spread + 1, spread, spread + 1),
                                     QdCorners::all(boxRadius + spread)),
                       layer);
    }
    painter.fillPath(qdRoundedRect(box, QdCorners::all(boxRadius)),
                     qdWithOpacity(colors.surface, level));
  }
  const QColor label = QdColors::c(isChecked() ? colors.text : colors.textMuted);
  QdTextBlock::draw(painter, box, text(), labelStyle(isChecked()), label, Qt::AlignCenter, false);
  ring_.paint(painter, area, colors.accent);
}

void QdSegmentOption::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  ring_.setFocused(true);
}

void QdSegmentOption::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  ring_.setFocused(false);
}

QdSegment::QdSegment(const QdSegmentSpec& spec, QWidget* parent) : QWidget(parent), spec_(spec) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const auto& [value, label] : spec_.options) {
    auto* option = new QdSegmentOption(value, label, this);
    option->setSelected(value == spec_.selected, false);
    // The init-capture gives the handler its own copy of the value, which outlives the loop
    // variable. An empty callback is allowed.
    connect(option, &QAbstractButton::clicked, this, [this, value = value] {
      if (spec_.onChanged) spec_.onChanged(value);
    });
    row->addWidget(option);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A value that matches no option leaves them all unselected.
void QdSegment::setSelected(const QString& value) {
  spec_.selected = value;
  for (const auto& entry : spec_.options) {
    if (QdSegmentOption* o = option(entry.first)) o->setSelected(entry.first == value);
  }
}

// Returns null for an unknown value. If two options share a value, only the first is found.
QdSegmentOption* QdSegment::option(const QString& value) const {
  return findChild<QdSegmentOption*>(keyOf(value), Qt::FindDirectChildrenOnly);
}

void QdSegment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qdPaintBox(painter, rect(), radius, QdColors::c(QdThemeAccess::qd(this).fill), Qt::transparent,
             0);
}

}  // namespace quendrile::design
