#include "interface/design/qd_text_block.h"

#include <QCache>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace quendrile::design {
namespace {

// Width given to a layout that should not wrap or wraps only at line separators.
constexpr double kUnbounded = 1e6;

// What a laid-out text depends on: the text, the font (which holds family, size, weight and
// spacing), the line width, whether it wraps or is elided to one line, and the registered
// faces the font resolved against. Layouts are made without a paint device, in logical
// pixels, so the device pixel ratio plays no part.
struct LayoutKey {
  QString text;
  QFont font;
  double width;
  bool wrap;
  quint64 generation;

  bool operator==(const LayoutKey&) const = default;
};

size_t qHash(const LayoutKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.font, key.width, key.wrap, key.generation);
}

// A text shaped and broken into lines, with what measuring and drawing read from it.
struct LaidText {
  QTextLayout layout;
  double widest = 0;
  double ascent = 0;
  double descent = 0;
};

// Enough for every text on the screens shown at once several times over; the least recently
// used layouts go first.
constexpr qsizetype kMaxLayouts = 4096;

QString visibleText(const QString& text) {
  QString shown = text;
  shown.replace(u'\n', QChar::LineSeparator);
  return shown;
}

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

// The text laid out in `font` with lines at most `width` wide; without `wrap` it is elided to
// `width` and kept on one line. The result stays valid until the next call.
const LaidText& laidOut(const QString& text, const QFont& font, double width, bool wrap) {
  thread_local QCache<LayoutKey, LaidText> cache(kMaxLayouts);
  LayoutKey key{text, font, width, wrap, QdTextStyle::fontGeneration()};
  if (const LaidText* found = cache.object(key)) return *found;

  QFontMetricsF metrics(font);
  QString shown = visibleText(text);
  if (!wrap) shown = metrics.elidedText(shown, Qt::ElideRight, width + 0.5);
  auto* laid = new LaidText;
  laid->layout.setText(shown);
  laid->layout.setFont(font);
  layOut(laid->layout, wrap ? width : kUnbounded, wrap);
  for (int i = 0; i < laid->layout.lineCount(); ++i) {
    laid->widest = std::max(laid->widest, laid->layout.lineAt(i).naturalTextWidth());
  }
  laid->ascent = metrics.ascent();
  laid->descent = metrics.descent();
  cache.insert(std::move(key), laid);
  return *laid;
}

}  // namespace

double QdTextBlock::naturalWidth(const QString& text, const QdTextStyle& style) {
  return laidOut(text, style.font(), kUnbounded, true).widest;
}

QSizeF QdTextBlock::measure(const QString& text, const QdTextStyle& style, double maxWidth) {
  const QFont font = style.font();
  const LaidText& natural = laidOut(text, font, kUnbounded, true);
  if (maxWidth < 0 || natural.widest <= maxWidth) {
    return {std::ceil(natural.widest), std::max(1, natural.layout.lineCount()) * style.lineBox()};
  }
  const LaidText& wrapped = laidOut(text, font, std::max(1.0, maxWidth), true);
  return {std::ceil(std::min(wrapped.widest, maxWidth)),
          std::max(1, wrapped.layout.lineCount()) * style.lineBox()};
}

void QdTextBlock::draw(QPainter& painter, const QRectF& rect, const QString& text,
                       const QdTextStyle& style, const QColor& color, Qt::Alignment alignment,
                       bool wrap) {
  if (text.isEmpty()) return;
  const LaidText& laid =
      laidOut(text, style.font(), wrap ? std::max(1.0, rect.width()) : rect.width(), wrap);
  const QTextLayout& layout = laid.layout;

  const double lineBox = style.lineBox();
  // The line box's extra room is shared above and below in the font's own proportion.
  const double baseline = laid.ascent * lineBox / (laid.ascent + laid.descent);
  const double blockHeight = layout.lineCount() * lineBox;
  double top = rect.top();
  if (alignment & Qt::AlignVCenter) top += (rect.height() - blockHeight) / 2;
  if (alignment & Qt::AlignBottom) top += rect.height() - blockHeight;

  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(color);
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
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
