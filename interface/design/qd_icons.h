// The kit's small line icons, drawn with QPainter in any colour at any size: an icon is a
// function that paints itself into a square.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>
#include <functional>

#include "interface/design/qd_colors.h"

namespace quendrile::design {

using QdIcon = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;

class QdIcons {
 public:
  static QdIcon infoCircle();
  static QdIcon checkCircle();
  static QdIcon exclamationCircle();
  static QdIcon warningTriangle();
  static QdIcon dot();
  static QdIcon check();
  // An arrow down onto a tray: something can be downloaded.
  static QdIcon download();
  // Two overlapping sheets: copy to the clipboard.
  static QdIcon copy();
  // A cross: close.
  static QdIcon close();
  // A plus: add.
  static QdIcon plus();
  // A minus in a circle: remove.
  static QdIcon minusCircle();
  // Chevrons pointing down and up: a closed and an open disclosure.
  static QdIcon chevronDown();
  static QdIcon chevronUp();
  // A magnifying glass: search.
  static QdIcon search();
};

// Shows one icon in a colour token of the theme, drawn into `box` of a widget of `size`.
class QdIconView : public QWidget {
 public:
  QdIconView(QdIcon icon, QRgb QdColors::*color, QSize size, QRectF box, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QdIcon icon_;
  QRgb QdColors::*color_;
  QRectF box_;
};

}  // namespace quendrile::design
