// The product's logo: a solid disc with a wave running into a vertical stroke cut out of it,
// drawn in one colour at any size; outside the disc and the cut-out stay transparent.
#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <QWidget>

namespace quendrile::design {

// Draws the mark into a rectangle of the given size at the painter's origin.
class ResolvePainter {
 public:
  explicit ResolvePainter(QColor color) : color_(color) {}
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const ResolvePainter& previous) const { return previous.color_ != color_; }
  const QColor& color() const { return color_; }

 private:
  QColor color_;
};

class QuendrileMark : public QWidget {
 public:
  QuendrileMark(double size, QColor color, QWidget* parent = nullptr);

  // Repaints only when the colour differs.
  void setColor(QColor color);
  void setMarkSize(double size);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  ResolvePainter painter_;
};

}  // namespace quendrile::design
