// A layout that places widgets in rows, wrapping to a new row when the width runs out, with
// fixed horizontal and vertical gaps; rows can be aligned to the end.
#pragma once

#include <QLayout>
#include <QList>

namespace quendrile::design {

class QdWrapLayout : public QLayout {
 public:
  QdWrapLayout(int horizontalGap, int verticalGap, Qt::Alignment rowAlignment,
               QWidget* parent = nullptr);
  ~QdWrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int horizontalGap_;
  int verticalGap_;
  Qt::Alignment rowAlignment_;
};

}  // namespace quendrile::design
