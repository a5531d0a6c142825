#include "interface/design/qd_text_block.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace quendrile::design {
namespace {

// Lines are placed by hand, so the layout itself aligns to the left.
void layOut(QTextLayout& layout, double width, bool wrap) {
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
  }
  layout.endLayout();
}

QString visibleText(const QString& text) {
  QString shown = text;
  shown.replace(u'\n', QChar::LineSeparator);
  return shown;
}

}  // namespace

double QdTextBlock::naturalWidth(const QString& text, const QdTextStyle& style) {
  QTextLayout layout(visibleText(text), style.font());
  layOut(layout, 1e6, true);
  double widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
  }
  return widest;
}

QSizeF QdTextBlock::measure(const QString& text, const QdTextStyle& style, double maxWidth) {
  const double natural = naturalWidth(text, style);
  if (maxWidth < 0 || natural <= maxWidth) {
    QTextLayout layout(visibleText(text), style.font());
    layOut(layout, 1e6, true);
    return {std::ceil(natural), std::max(1, layout.lineCount()) * style.lineBox()};
  }
  QTextLayout layout(visibleText(text), style.font());
  layOut(layout, std::max(1.0, maxWidth), true);
  double widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
  }
  return {std::ceil(std::min(widest, maxWidth)), std::max(1, layout.lineCount()) * style.lineBox()};
}

void QdTextBlock::draw(QPainter& painter, const QRectF& rect, const QString& text,
                       const QdTextStyle& style, const QColor& color, Qt::Alignment alignment,
                       bool wrap) {
  if (text.isEmpty()) return;
  const QFont font = style.font();
  QFontMetricsF metrics(font);
  QString shown = visibleText(text);
  if (!wrap) shown = metrics.elidedText(shown, Qt::ElideRight, rect.width() + 0.5);

  QTextLayout layout(shown, font);
  layOut(layout, wrap ? std::max(1.0, rect.width()) : 1e6, wrap);

  const double lineBox = style.lineBox();
  // The line box's extra room is shared above and below in the font's own proportion.
  const double ascent = metrics.ascent();
  const double descent = metrics.descent();
  const double baseline = ascent * lineBox / (ascent + descent);
  const double blockHeight = layout.lineCount() * lineBox;
  double top = rect.top();
  if (alignment & Qt::AlignVCenter) top += (rect.height() - blockHeight) / 2;
  if (alignment & Qt::AlignBottom) top += rect.height() - blockHeight;

  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(color);
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    const double free = rect.width() - line.naturalTextWidth();
    double x = rect.left();
    if (alignment & Qt::AlignHCenter) x += free / 2;
    if (alignment & Qt::AlignRight) x += free;
    const double y = std::round(top + i * lineBox + baseline) - line.ascent();
    line.draw(&painter, QPointF(std::round(x), y));
  }
  painter.restore();
}

}  // namespace quendrile::design
