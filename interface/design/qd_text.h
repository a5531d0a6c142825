// A text label drawn with one style of the type scale: exact line boxes, wrapping or eliding,
// and a colour token read from the theme at paint time.
#pragma once

#include <QString>
#include <QWidget>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_text_style.h"

namespace quendrile::design {

using QdColorRole = QRgb QdColors::*;

class QdText : public QWidget {
 public:
  enum class Overflow { wrap, elide };

  QdText(const QString& text, const QdTextStyle& style, QdColorRole color,
         QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setStyle(const QdTextStyle& style);
  const QdTextStyle& style() const { return style_; }
  void setColorRole(QdColorRole color);
  QColor resolvedColor() const;
  // Horizontal alignment of each line and vertical alignment of the block; the block is
  // centred vertically unless told otherwise.
  void setAlignment(Qt::Alignment alignment);
  void setOverflow(Overflow overflow);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QdTextStyle style_;
  QdColorRole color_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  Overflow overflow_ = Overflow::wrap;
};

}  // namespace quendrile::design
