/*
 * Paints text in a given style and theme colour, either wrapped over several lines or kept on one
 * and elided. Size hints and painting use the same text block helper, so the space requested fits
 * what is drawn. Setters that affect size also notify the layout, while the others only repaint.
 */
#include "interface/design/qd_text.h"

#include <QPainter>
#include <cmath>

#include "interface/design/qd_accessibility.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {

QdText::QdText(const QString& text, const QdTextStyle& style, QdColorRole color, QWidget* parent)
    : QWidget(parent), text_(text), style_(style), color_(color) {
  qdInstallAccessibility();
  setFont(style_.font());
  setAccessibleName(text_);
  // Preferred vertically: a fixed height would cap the height a wrapped text asks for.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void QdText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text_);
  updateGeometry();
  update();
}

void QdText::setStyle(const QdTextStyle& style) {
  style_ = style;
  setFont(style_.font());
  updateGeometry();
  update();
}

void QdText::setColorRole(QdColorRole color) {
  color_ = color;
  update();
}

// A colour fixed in the style overrides the theme role. The role is looked up at each call, so a
// repaint picks up a new theme.
QColor QdText::resolvedColor() const {
  if (style_.color) return QColor::fromRgba(*style_.color);
  return QColor::fromRgba(QdThemeAccess::qd(this).*color_);
}

void QdText::setAlignment(Qt::Alignment alignment) {
  if (!(alignment & Qt::AlignVertical_Mask)) alignment |= Qt::AlignVCenter;
  alignment_ = alignment;
  update();
}

void QdText::setOverflow(Overflow overflow) {
  overflow_ = overflow;
  QSizePolicy policy = sizePolicy();
  // The policy flag must agree with hasHeightForWidth, or a layout would treat the text by the
  // wrong mode.
  policy.setHeightForWidth(overflow == Overflow::wrap);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

QSize QdText::sizeHint() const {
  const QSizeF size = QdTextBlock::measure(text_, style_);
  return {static_cast<int>(std::ceil(size.width())),
          static_cast<int>(std::ceil(std::max(size.height(), style_.lineBox())))};
}

QSize QdText::minimumSizeHint() const {
  const int line = static_cast<int>(std::ceil(style_.lineBox()));
  // A short text is never asked to be wider than itself. With a line of 20, a text 200 wide may
  // shrink to 40 when elided or 60 when wrapped, and one 30 wide stays at 30.
  if (overflow_ == Overflow::elide) return {std::min(sizeHint().width(), line * 2), line};
  return {std::min(sizeHint().width(), line * 3), line};
}

bool QdText::hasHeightForWidth() const { return overflow_ == Overflow::wrap; }

int QdText::heightForWidth(int width) const {
  const QSizeF size = QdTextBlock::measure(text_, style_, width);
  return static_cast<int>(std::ceil(std::max(size.height(), style_.lineBox())));
}

void QdText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QdTextBlock::draw(painter, rect(), text_, style_, resolvedColor(), alignment_,
                    overflow_ == Overflow::wrap);
}

}  // namespace quendrile::design
