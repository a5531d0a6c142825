/*
 * Paints a text in a line box of fixed height, either wrapped or cut to one line with an ellipsis.
 * The size hints and paintEvent share layoutLines, so the measured line count and the painted one
 * come from the same layout rules. Setters that can change the size call updateGeometry as well as
 * update; those that only change the look just repaint.
 */
#include "interface/src/design/qd_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "interface/src/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

// Lines are placed by hand, so the layout itself aligns to the left.
QTextOption optionFor(bool wrap) {
  QTextOption option(Qt::AlignLeft);
  // This wrap mode breaks inside a word only when the word does not fit on a line by itself.
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  return option;
}

// Lays the text out in lines no wider than `width` and answers the line count.
int layoutLines(QTextLayout& layout, double width) {
  int count = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width has to be set before the next createLine, which starts where this line ends; an
    // invalid line means the text is used up.
    line.setLineWidth(width);
    ++count;
  }
  layout.endLayout();
  return count;
}

}  // namespace

QdText::QdText(const QString& text, const QdTextStyle& style, QdColorRole color, QWidget* parent)
    : QWidget(parent), text_(text), style_(style), font_(style.font()), color_(color) {
  setFont(font_);
  setAccessibleName(text_);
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
  font_ = style.font();
  setFont(font_);
  updateGeometry();
  update();
}

void QdText::setColorRole(QdColorRole color) {
  color_ = color;
  update();
}

QColor QdText::resolvedColor() const {
  // A colour set in the style wins over the theme; otherwise color_ selects the member of the
  // current theme to read.
  if (style_.color) return QColor::fromRgba(*style_.color);
  return QColor::fromRgba(QdThemeAccess::qd(this).*color_);
}

void QdText::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void QdText::setOverflow(Overflow overflow) {
  overflow_ = overflow;
  QSizePolicy policy = sizePolicy();
  // Only wrapped text has a height that depends on its width, so the policy has to follow the
  // overflow mode just as hasHeightForWidth does.
  policy.setHeightForWidth(overflow == Overflow::wrap);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

double QdText::naturalWidth() const {
  double widest = 0;
  QFontMetricsF metrics(font_);
  for (const QString& line : text_.split(u'\n')) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

int QdText::lineCount(double width) const {
  // An empty text still takes the height of one line, so a label does not collapse while it has no
  // content.
  if (text_.isEmpty()) return 1;
  if (overflow_ == Overflow::elide) return 1;
  QTextLayout layout(text_, font_);
  layout.setTextOption(optionFor(true));
  return layoutLines(layout, std::max(1.0, width));
}

QSize QdText::sizeHint() const {
  // The height is measured one unit wider than the widest line, so that rounding cannot wrap that
  // line and add a second one to the hint.
  return {static_cast<int>(std::ceil(naturalWidth())),
          static_cast<int>(std::ceil(style_.lineBox() * lineCount(naturalWidth() + 1)))};
}

QSize QdText::minimumSizeHint() const {
  const int height = static_cast<int>(std::ceil(style_.lineBox()));
  if (overflow_ == Overflow::elide) {
    // An elided text may shrink to the width of three ellipses, or to its natural width when that
    // is smaller.
    return {std::min(sizeHint().width(),
                     QFontMetrics(font_).horizontalAdvance(QStringLiteral("…")) * 3),
            height};
  }
  return {std::min(sizeHint().width(), height * 2), height};
}

bool QdText::hasHeightForWidth() const { return overflow_ == Overflow::wrap; }

int QdText::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(style_.lineBox() * lineCount(width)));
}

void QdText::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(resolvedColor());
  painter.setFont(font_);

  const double lineBox = style_.lineBox();
  QFontMetricsF metrics(font_);
  // The line box's extra room is shared above and below in the font's own proportion.
  const double ascent = metrics.ascent();
  const double descent = metrics.descent();
  // With ascent 12, descent 4 and a line box of 20 the baseline lies at 12 * 20 / 16 = 15, which
  // puts 3 of the 4 spare units above the text and 1 below.
  const double baseline = ascent * lineBox / (ascent + descent);

  QString shown = text_;
  const bool wrap = overflow_ == Overflow::wrap;
  if (!wrap) shown = metrics.elidedText(text_, Qt::ElideRight, width());

  QTextLayout layout(shown, font_);
  layout.setTextOption(optionFor(wrap));
  const int count = layoutLines(layout, wrap ? width() : std::max<double>(width(), naturalWidth()));
  const double contentHeight = count * lineBox;
  double top = 0;
  // Without a vertical flag the text starts at the top. Two lines of 15 in a height of 40 start at
  // 5 when centred and at 10 at the bottom.
  if (alignment_ & Qt::AlignVCenter) top = (height() - contentHeight) / 2;
  if (alignment_ & Qt::AlignBottom) top = height() - contentHeight;

  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    double x = 0;
    const double free = width() - line.naturalTextWidth();
    if (alignment_ & Qt::AlignHCenter) x = free / 2;
    if (alignment_ & Qt::AlignRight) x = free;
    line.setPosition(QPointF(0, 0));
    // QTextLine draws from its top edge, so the line's own ascent is taken off to bring its
    // baseline to the computed place. Rounding puts the line on a whole unit.
    const double y = top + i * lineBox + baseline - line.ascent();
    line.draw(&painter, QPointF(x - line.x(), std::round(y)));
  }
}

}  // namespace quendrile::design
