// Paints the board's cards from the kit's tokens (title and its copy and delete icons, second
// line, badge row with date, tags and "+N", conflict text and its two buttons) as consecutive
// slices of one card list, and tells which part of a card lies under a point. No widget is
// made per row.
#pragma once

#include <QFont>
#include <QPersistentModelIndex>
#include <QRect>
#include <QStyledItemDelegate>
#include <vector>

#include "interface/screens/board/board_rules.h"

class QAbstractItemView;

namespace quendrile::screens::board {

class BoardModel;

// The parts of a card that answer a click; `card` is the rest of the card, which opens it as
// the title does.
enum class CardPart { none, title, copy, remove, more, keepMine, takeTheirs, card };

struct CardChip {
  enum class Kind { tag, date, more };
  QRect rect;
  QString text;
  Kind kind = Kind::tag;
};

// Where everything of one card lies, in the coordinates of the row's rectangle.
struct CardGeometry {
  QRect title;
  QRect copy;
  QRect remove;
  QRect preview;
  std::vector<CardChip> chips;
  QRect more;
  QRect conflictText;
  QRect keepMine;
  QRect takeTheirs;
};

class BoardDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kPadX = 14;
  static constexpr int kPadY = 10;
  static constexpr int kIcon = 24;
  static constexpr int kButtonHeight = 28;
  // Cards are at most this far from the list's sides.
  static constexpr int kMargin = 20;

  BoardDelegate(BoardModel& model, QAbstractItemView& view);

  CardGeometry geometry(const BoardCard& card, const QRect& rect) const;
  int heightFor(const BoardCard& card, int width) const;
  CardPart partAt(const BoardCard& card, const QRect& rect, const QPoint& point) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The card's rectangle inside a row's rectangle.
  static QRect cardRect(const QRect& row);
  // Forgets the hovered part (the pointer left the list).
  void clearHover();

 Q_SIGNALS:
  // A click on a part of the card of `row` ended on the same part. The second click of a
  // double-click activates nothing more.
  void activated(int row, CardPart part);

 private:
  int conflictTextHeight(int width) const;
  int chipWidth(const QString& text, CardChip::Kind kind) const;
  QSize buttonSize(const QString& label) const;

  BoardModel& model_;
  QAbstractItemView& view_;
  QFont title_;
  QFont body_;
  QFont meta_;
  QFont button_;
  int titleLine_ = 18;
  int bodyLine_ = 16;
  int chipHeight_ = 18;
  QPersistentModelIndex hovered_;
  CardPart hoveredPart_ = CardPart::none;
  QPersistentModelIndex pressed_;
  CardPart pressedPart_ = CardPart::none;
  // The release after a double-click's second press does nothing.
  bool doubleClicked_ = false;
  // The wrapped conflict text's height for the last width and text asked.
  mutable int conflictWidth_ = -1;
  mutable int conflictHeight_ = 0;
  mutable QString conflictText_;
};

}  // namespace quendrile::screens::board
