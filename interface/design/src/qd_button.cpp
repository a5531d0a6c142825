/*
 * Draws the kit's push button and runs a callback on click, with a wrapping label, an optional
 * icon and a busy state whose spinner takes the icon's place. Whether it is enabled follows from
 * the callback and the busy flag, so a change of either goes through refreshEnabled. Size hints
 * and painting use the same lead width, padding and label measurement; they have to agree, or the
 * label would wrap differently from the height reserved for it. The visible button lies inside a
 * margin kept for the focus ring.
 */
#include "interface/design/qd_button.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

constexpr int kSpinnerSize = 13;
constexpr int kSpinnerGap = 8;
constexpr double kSpinnerStroke = 2;
constexpr int kIconSize = 14;
constexpr int kIconGap = 6;
// Filled kinds show their fill at this opacity while disabled.
constexpr double kDisabledFillOpacity = 0.45;

bool isFilled(QdButtonKind kind) {
  return kind == QdButtonKind::primary || kind == QdButtonKind::destructive;
}

}  // namespace

QdButton::QdButton(const QString& label, std::function<void()> onPressed, QdButtonKind kind,
                   QWidget* parent)
    : QAbstractButton(parent), onPressed_(std::move(onPressed)), kind_(kind), ring_(this) {
  setText(label);
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);
  // With WA_Hover Qt repaints the button when the pointer enters or leaves, which the hover
  // overlay relies on.
  setAttribute(Qt::WA_Hover);
  setFont(QdScale::button().font());
  QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  spin_.setStartValue(0.0);
  spin_.setEndValue(360.0);
  spin_.setDuration(900);
  spin_.setLoopCount(-1);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // The callback is read at click time, so setOnPressed needs no new connection.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onPressed_ && !busy_) onPressed_();
  });
  refreshEnabled();
}

void QdButton::setLabel(const QString& label) {
  setText(label);
  setAccessibleName(label);
  updateGeometry();
  update();
}

void QdButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  refreshEnabled();
}

void QdButton::setKind(QdButtonKind kind) {
  kind_ = kind;
  // Quiet buttons have narrower side padding, so the kind affects the size hint as well as the
  // colours.
  updateGeometry();
  update();
}

void QdButton::setExpand(bool expand) {
  expand_ = expand;
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Maximum);
  setSizePolicy(policy);
  updateGeometry();
}

void QdButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy_) {
    spin_.start();
  } else {
    spin_.stop();
  }
  refreshEnabled();
  updateGeometry();
  update();
}

void QdButton::setLeadingIcon(QdIcon icon) {
  icon_ = std::move(icon);
  updateGeometry();
  update();
}

// This overwrites the enabled state: a caller's own setEnabled lasts only until the callback or
// the busy flag next changes.
void QdButton::refreshEnabled() {
  setEnabled(static_cast<bool>(onPressed_) && !busy_);
  update();
}

int QdButton::paddingX() const {
  return kind_ == QdButtonKind::quiet ? QdButtonMetrics::quietPaddingX : QdButtonMetrics::paddingX;
}

// The spinner takes 13 + 8 = 21 pixels and an icon 14 + 6 = 20, so going busy widens a button with
// an icon by one pixel and one without by 21.
int QdButton::leadWidth() const {
  if (busy_) return kSpinnerSize + kSpinnerGap;
  return icon_ ? kIconSize + kIconGap : 0;
}

QSize QdButton::contentSize(double maxLabelWidth) const {
  const QSizeF label = QdTextBlock::measure(text(), QdScale::button(), maxLabelWidth);
  double width = label.width() + leadWidth();
  double height = label.height();
  if (busy_) height = std::max<double>(height, kSpinnerSize);
  if (!busy_ && icon_) height = std::max<double>(height, kIconSize);
  // With an icon, 12 pixels of side padding and a label of 40.2 by 15, the width 60.2 rounds up to
  // 61 and becomes 85; the height 15 + 12 = 27 is raised to the minimum of 28.
  const int w = static_cast<int>(std::ceil(width)) + 2 * paddingX();
  const int h = static_cast<int>(std::ceil(height)) + 2 * QdButtonMetrics::paddingY;
  return {std::max(w, QdButtonMetrics::minimumSize), std::max(h, QdButtonMetrics::minimumSize)};
}

QSize QdButton::sizeHint() const {
  return contentSize(-1) + QSize(2 * QdFocusRing::margin, 2 * QdFocusRing::margin);
}

QSize QdButton::minimumSizeHint() const {
  const int ring = 2 * QdFocusRing::margin;
  const QSize natural = sizeHint();
  // Leaves 28 pixels for the label besides the lead, padding and ring. A button whose natural
  // width is smaller keeps that, so the minimum does not exceed the hint.
  const int narrowest = QdButtonMetrics::minimumSize + leadWidth() + 2 * paddingX() + ring;
  return {std::min(natural.width(), narrowest), natural.height()};
}

bool QdButton::hasHeightForWidth() const { return true; }

int QdButton::heightForWidth(int width) const {
  const int ring = 2 * QdFocusRing::margin;
  const double labelWidth = width - ring - 2 * paddingX() - leadWidth();
  // The text measurement takes a negative limit as unbounded, so a width too small for any label
  // must still pass at least 1.
  return contentSize(std::max(1.0, labelWidth)).height() + ring;
}

QRect QdButton::buttonRect() const {
  const int m = QdFocusRing::margin;
  return rect().adjusted(m, m, -m, -m);
}

QColor QdButton::fillColor() const {
  const QdColors& colors = QdThemeAccess::qd(this);
  switch (kind_) {
    case QdButtonKind::primary:
      return qdWithOpacity(colors.primary, isEnabled() ? 1.0 : kDisabledFillOpacity);
    case QdButtonKind::destructive:
      return qdWithOpacity(colors.negative, isEnabled() ? 1.0 : kDisabledFillOpacity);
    case QdButtonKind::secondary:
      return QdColors::c(colors.fill);
    case QdButtonKind::quiet:
      break;
  }
  return Qt::transparent;
}

QColor QdButton::labelColor() const {
  const QdColors& colors = QdThemeAccess::qd(this);
  switch (kind_) {
    case QdButtonKind::primary:
    case QdButtonKind::destructive:
      return isEnabled() ? QColor(Qt::white) : qdWithOpacity(0xFFFFFFFF, 0.85);
    case QdButtonKind::secondary:
      return QdColors::c(isEnabled() ? colors.text : colors.textMuted);
    case QdButtonKind::quiet:
      break;
  }
  return QdColors::c(isEnabled() ? colors.accentText : colors.textMuted);
}

QColor QdButton::spinnerColor() const {
  const QdColors& colors = QdThemeAccess::qd(this);
  return QdColors::c(isFilled(kind_) ? colors.surface : colors.accentText);
}

void QdButton::paintEvent(QPaintEvent*) {
  const QdColors& colors = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = buttonRect();
  QPainterPath shape;
  shape.addRoundedRect(box, QdButtonMetrics::radius, QdButtonMetrics::radius);
  painter.fillPath(shape, fillColor());

  if (isEnabled()) {
    // At most one overlay shows: pressed goes before hovered, and hovered before focused.
    double overlay = 0;
    if (isDown()) {
      overlay = QdButtonMetrics::pressedOverlay;
    } else if (underMouse()) {
      overlay = QdButtonMetrics::hoveredOverlay;
    } else if (hasFocus()) {
      overlay = QdButtonMetrics::focusedOverlay;
    }
    if (overlay > 0) {
      const QRgb ink = isFilled(kind_) ? 0xFFFFFFFF : colors.text;
      painter.fillPath(shape, qdWithOpacity(ink, overlay));
    }
  }

  // The spinner or the icon and the label form one row, centred on the button.
  const QdTextStyle style = QdScale::button();
  const double lead = leadWidth();
  const double labelRoom = box.width() - 2 * paddingX() - lead;
  const QSizeF label = QdTextBlock::measure(text(), style, std::max(1.0, labelRoom));
  const double rowWidth = lead + label.width();
  const double left = std::round(box.left() + (box.width() - rowWidth) / 2);
  if (busy_) {
    // A pen covers half its width on each side of the path, so the arc is inset by half a stroke
    // to stay within its 13 pixel square.
    const QRectF arc(left + kSpinnerStroke / 2, box.center().y() - kSpinnerSize / 2.0 + 1,
                     kSpinnerSize - kSpinnerStroke, kSpinnerSize - kSpinnerStroke);
    painter.setPen(QPen(spinnerColor(), kSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, anticlockwise when positive; the negated angle
    // makes the three-quarter arc turn clockwise.
    const int start = static_cast<int>(-spin_.currentValue().toDouble() * 16);
    painter.drawArc(arc, start, 270 * 16);
  } else if (icon_) {
    icon_(painter, QRectF(left, std::round(box.center().y() - kIconSize / 2.0), kIconSize, kIconSize),
          labelColor());
  }
  // The label wraps at the room it was measured in, centred where the row puts it.
  const double labelCentre = left + lead + label.width() / 2;
  // Take a box 200 wide with an icon, 12 padding and a label 60 wide, counted from the box's left
  // edge: the label room is 156, the row starts at 60 and the label's centre is at 110, so the
  // text is drawn in 32 to 188. Using the full room keeps the line breaks the same as when
  // measured.
  const double room = std::max(label.width(), labelRoom);
  const QRectF labelBox(labelCentre - room / 2, box.top(), room, box.height());
  QdTextBlock::draw(painter, labelBox, text(), style, labelColor(),
                    Qt::AlignHCenter | Qt::AlignVCenter);

  ring_.paint(painter, rect(), colors.accent);
}

void QdButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  ring_.setFocused(true);
}

void QdButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  ring_.setFocused(false);
}

// The focus ring's margin belongs to the widget but not to its clickable area.
bool QdButton::hitButton(const QPoint& pos) const { return buttonRect().contains(pos); }

}  // namespace quendrile::design
