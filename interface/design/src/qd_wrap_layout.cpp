/*
 * Lays items out in rows and starts a new row when the next item does not fit, as words wrap in a
 * paragraph. Measuring and placing share one routine, arrange, so the height reported for a width
 * agrees with the rows later placed at that width. The layout owns its items until takeAt hands
 * them out, and empty items take neither space nor a gap.
 */
#include "interface/design/qd_wrap_layout.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace quendrile::design {

QdWrapLayout::QdWrapLayout(int horizontalGap, int verticalGap, Qt::Alignment rowAlignment,
                           QWidget* parent)
    : QLayout(parent),
      horizontalGap_(horizontalGap),
      verticalGap_(verticalGap),
      rowAlignment_(rowAlignment) {
  setContentsMargins(0, 0, 0, 0);
}

QdWrapLayout::~QdWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void QdWrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* QdWrapLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* QdWrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int QdWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The preferred size is that of a single unwrapped row: widths and gaps added up, with the tallest
// item's height.
QSize QdWrapLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    if (width > 0) width += horizontalGap_;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  return {width, height};
}

QSize QdWrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

void QdWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int QdWrapLayout::arrange(const QRect& rect, bool apply) const {
  struct Placed {
    QLayoutItem* item;
    QSize size;
  };
  std::vector<std::vector<Placed>> rows(1);
  int rowWidth = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // An item wider than the layout is cut to its width, so it fits on a row of its own.
    QSize size = item->sizeHint().boundedTo(QSize(rect.width(), QLAYOUTSIZE_MAX));
    const int needed =
        rows.back().empty() ? size.width() : rowWidth + horizontalGap_ + size.width();
    // At width 100 with gap 10, items of 40 need 40, then 90, then 140, so the third opens a new
    // row. The first item of a row is taken without this test.
    if (!rows.back().empty() && needed > rect.width()) {
      rows.emplace_back();
      rowWidth = size.width();
    } else {
      rowWidth = needed;
    }
    rows.back().push_back({item, size});
  }
  int y = rect.y();
  bool firstRow = true;
  for (const auto& row : rows) {
    if (row.empty()) continue;
    if (!firstRow) y += verticalGap_;
    firstRow = false;
    int width = 0;
    int height = 0;
    for (const Placed& placed : row) {
      width += placed.size.width();
      height = std::max(height, placed.size.height());
    }
    // Empty rows were skipped above, so the unsigned size is at least 1 and the subtraction cannot
    // wrap round.
    width += horizontalGap_ * static_cast<int>(row.size() - 1);
    int x = rect.x();
    // QRect::right() is x + width - 1, hence the added 1.
    if (rowAlignment_ & Qt::AlignRight) x = rect.right() + 1 - width;
    if (rowAlignment_ & Qt::AlignHCenter) x = rect.x() + (rect.width() - width) / 2;
    for (const Placed& placed : row) {
      if (apply) {
        const int top = y + (height - placed.size.height()) / 2;
        placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
      }
      x += placed.size.width() + horizontalGap_;
    }
    y += height;
  }
  return y - rect.y();
}

}  // namespace quendrile::design
