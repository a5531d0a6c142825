// Measures and draws a block of text in one style with exact line boxes, wrapping at word
// boundaries or eliding to one line; used by every kit widget that draws text.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "interface/design/qd_text_style.h"

namespace quendrile::design {

class QdTextBlock {
 public:
  // The size the text needs when lines may be at most `maxWidth` wide (unbounded when
  // negative); a wrapped text's width is that of its widest line.
  static QSizeF measure(const QString& text, const QdTextStyle& style, double maxWidth = -1);
  static double naturalWidth(const QString& text, const QdTextStyle& style);
  // Draws the text into `rect`; horizontal alignment places each line, vertical alignment
  // places the block. With `wrap` false the text is elided to one line.
  static void draw(QPainter& painter, const QRectF& rect, const QString& text,
                   const QdTextStyle& style, const QColor& color, Qt::Alignment alignment,
                   bool wrap = true);
};

}  // namespace quendrile::design
