/*
 * Lays out, paints and tracks the mouse over one note card for each row of the board list.
 * geometry() turns a card and its row into the rectangles of its parts; paint() draws from them
 * and partAt() hit-tests against them, so what is drawn and what is clickable stay together.
 * heightFor() adds up the same vertical steps on its own and has to change along with geometry().
 * editorEvent() records the hovered and pressed part, which paint() reads for its colours, and
 * emits activated() when press and release land on the same part.
 */
#include "interface/screens/board/board_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>
#include <utility>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/board/board_model.h"
#include "interface/screens/knowledge/knowledge_icons.h"
#include "interface/screens/knowledge/knowledge_values.h"

namespace quendrile::screens::board {

using design::QdColors;
using design::QdScale;

namespace {

constexpr int kChipPadX = 6;
constexpr int kChipGap = 6;
constexpr int kGapPreview = 2;
constexpr int kGapBadges = 6;
constexpr int kGapConflict = 8;
constexpr int kButtonPadX = 12;
constexpr double kCardRadius = 12;
constexpr double kInnerRadius = 11;
constexpr double kChipRadius = 4;
constexpr double kButtonRadius = 8;
constexpr double kDimmedOpacity = 0.55;

QString text(const native::SettingsCopy& copy, const char* key) {
  return QString::fromStdString(copy.text(key));
}

// The whole pixels a text takes, rounded up, so that eliding to that width keeps it whole.
int advance(const QFont& font, const QString& text) {
  // One pixel of slack on top of the rounding: a text measured at 41.2 takes 43.
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

}  // namespace

BoardDelegate::BoardDelegate(BoardModel& model, QAbstractItemView& view)
    : QStyledItemDelegate(&view),
      model_(model),
      view_(view),
      title_(QdScale::bodyStrong().font()),
      body_(QdScale::bodySm().font()),
      meta_(QdScale::meta().font()),
      button_(QdScale::button().font()) {
  titleLine_ = static_cast<int>(QdScale::bodyStrong().lineBox());
  bodyLine_ = static_cast<int>(QdScale::bodySm().lineBox());
  chipHeight_ = static_cast<int>(QdScale::meta().lineBox()) + 4;
}

QRect BoardDelegate::cardRect(const QRect& row) { return row.adjusted(kMargin, 0, -kMargin, 0); }

// Layout, hit tests and painting all ask for this height, so the last result is kept. The text is
// part of the key because the model's copy can be swapped while the width stays the same.
int BoardDelegate::conflictTextHeight(int width) const {
  const QString body = text(model_.copy(), "board_conflict_body");
  if (width != conflictWidth_ || body != conflictText_) {
    conflictWidth_ = width;
    conflictText_ = body;
    conflictHeight_ = QFontMetrics(body_)
                          .boundingRect(QRect(0, 0, std::max(width, 1), 100000),
                                        Qt::TextWordWrap, body)
                          .height();
  }
  return conflictHeight_;
}

int BoardDelegate::chipWidth(const QString& label, CardChip::Kind kind) const {
  const int width = advance(meta_, label);
  return kind == CardChip::Kind::date ? width : width + 2 * kChipPadX;
}

QSize BoardDelegate::buttonSize(const QString& label) const {
  return {advance(button_, label) + 2 * kButtonPadX, kButtonHeight};
}

// Must take the same vertical steps as geometry(), or the last parts spill out of the row or leave
// a gap. A card with a preview and no conflict takes 2 * kPadY + kIcon + 2 + bodyLine_ + 6 +
// chipHeight_.
int BoardDelegate::heightFor(const BoardCard& card, int width) const {
  int height = kPadY + kIcon;
  if (!card.preview.isEmpty()) height += kGapPreview + bodyLine_;
  height += kGapBadges + chipHeight_;
  if (card.conflict) {
    // Equals right - left in geometry() for a row of this width, so both ask conflictTextHeight()
    // for the same wrapping and share its cached value.
    const int inner = width - 2 * kMargin - 2 * kPadX;
    height += kGapConflict + conflictTextHeight(inner) + kGapConflict + kButtonHeight;
  }
  return height + kPadY;
}

CardGeometry BoardDelegate::geometry(const BoardCard& card, const QRect& rect) const {
  CardGeometry g;
  const QRect box = cardRect(rect);
  const int left = box.left() + kPadX;
  // QRect::right() is the last pixel inside, so adding 1 makes this an exclusive edge and right -
  // left the true inner width.
  const int right = box.right() - kPadX + 1;
  int y = rect.top() + kPadY;
  g.remove = QRect(right - kIcon, y, kIcon, kIcon);
  g.copy = QRect(g.remove.left() - 2 - kIcon, y, kIcon, kIcon);
  // The title is only as wide as its text, so a click to the right of a short title counts as the
  // card. It stops 8 pixels before the copy button. Newlines become spaces just as in paint(), so
  // the measured text is the drawn one.
  const int titleWidth =
      std::min(advance(title_, QString(card.title).replace(QLatin1Char('\n'), QLatin1Char(' '))),
               g.copy.left() - 8 - left);
  g.title = QRect(left, y + (kIcon - titleLine_) / 2, std::max(titleWidth, 0), titleLine_);
  y += kIcon;
  if (!card.preview.isEmpty()) {
    y += kGapPreview;
    g.preview = QRect(left, y, right - left, bodyLine_);
    y += bodyLine_;
  }
  y += kGapBadges;
  int x = left;
  // Puts one chip at x and moves x past it. An empty label or less than 24 pixels of room adds
  // nothing and returns a null rectangle. A chip that is too wide is cut to the room left: 70
  // wanted with 40 free gives 40, x ends 6 past the edge, and later chips drop out.
  const auto place = [&](const QString& label, CardChip::Kind kind) -> QRect {
    if (label.isEmpty() || right - x < 24) return {};
    const int width = std::min(chipWidth(label, kind), right - x);
    const QRect chip(x, y, width, chipHeight_);
    g.chips.push_back({chip, label, kind});
    x += width + kChipGap;
    return chip;
  };
  place(card.origin, CardChip::Kind::tag);
  place(card.date, CardChip::Kind::date);
  for (const QString& label : card.shownLabels()) place(label, CardChip::Kind::tag);
  // Counts the labels beyond two, so five labels read +3. Without room for the chip g.more stays
  // null and can't be hit.
  if (card.labels.size() > 2)
    g.more = place(QStringLiteral("+%1").arg(card.labels.size() - 2), CardChip::Kind::more);
  place(syncBadgeText(card.sync, model_.copy()), CardChip::Kind::tag);
  y += chipHeight_;
  if (card.conflict) {
    y += kGapConflict;
    const int height = conflictTextHeight(right - left);
    g.conflictText = QRect(left, y, right - left, height);
    y += height + kGapConflict;
    const QSize keep = buttonSize(text(model_.copy(), "board_keep_mine"));
    const QSize take = buttonSize(text(model_.copy(), "board_take_theirs"));
    g.keepMine = QRect(QPoint(left, y), keep);
    g.takeTheirs = QRect(QPoint(g.keepMine.right() + 1 + 8, y), take);
  }
  return g;
}

// Lays the card out afresh for each query. The parts lie inside the card, so the card itself is
// tested last; a point in the side margins is none.
CardPart BoardDelegate::partAt(const BoardCard& card, const QRect& rect,
                               const QPoint& point) const {
  const CardGeometry g = geometry(card, rect);
  if (g.copy.contains(point)) return CardPart::copy;
  if (g.remove.contains(point)) return CardPart::remove;
  if (g.title.contains(point)) return CardPart::title;
  if (!g.more.isNull() && g.more.contains(point)) return CardPart::more;
  if (g.keepMine.contains(point)) return CardPart::keepMine;
  if (g.takeTheirs.contains(point)) return CardPart::takeTheirs;
  if (cardRect(rect).contains(point)) return CardPart::card;
  return CardPart::none;
}

QSize BoardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const int width = view_.viewport()->width();
  return {width, heightFor(model_.card(index.row()), width)};
}

void BoardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  const BoardCard& card = model_.card(index.row());
  const QdColors& colors = design::QdThemeAccess::qd(&view_);
  const bool first = index.row() == 0;
  const bool last = index.row() == model_.rowCount() - 1;
  const QRect row = option.rect;
  const CardGeometry g = geometry(card, row);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  // The slice: a hairline frame, rounded at the list's two ends.
  const double hairline = 1.0 / std::max(painter->device()->devicePixelRatioF(), 1.0);
  const QRectF outer = cardRect(row);
  const double top = first ? kCardRadius : 0;
  const double bottom = last ? kCardRadius : 0;
  // Fills the whole slice in the line colour; the surface painted over it leaves only the hairline
  // showing as a frame.
  painter->fillPath(design::qdRoundedRect(outer, {top, top, bottom, bottom}),
                    QdColors::c(colors.line));
  // Only the last row keeps a hairline at the bottom. The others run to their lower edge and let
  // the next row's top hairline divide them, which avoids a double line.
  const QRectF inner = outer.adjusted(hairline, hairline, -hairline, last ? -hairline : 0);
  const double innerTop = first ? kInnerRadius : 0;
  const double innerBottom = last ? kInnerRadius : 0;
  const bool focused = (option.state & QStyle::State_HasFocus) && view_.hasFocus();
  const QPainterPath innerPath =
      design::qdRoundedRect(inner, {innerTop, innerTop, innerBottom, innerBottom});
  painter->fillPath(innerPath, QdColors::c(colors.surface));
  // Set after the frame and surface, so those stay at full strength and only the contents fade.
  if (card.dimmed) painter->setOpacity(kDimmedOpacity);

  // Paints the backdrop of an icon button under the pointer, in the stronger fill while it is also
  // pressed. It has to run before the icon is drawn, or it would cover it.
  const auto hoverFill = [&](CardPart part, const QRect& area, double radius) {
    if (index != hovered_ || hoveredPart_ != part) return;
    const bool down = index == pressed_ && pressedPart_ == part;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QdColors::c(down ? colors.fillStrong : colors.hover));
    painter->drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), radius, radius);
  };

  // Title, copy and delete.
  painter->setFont(title_);
  painter->setPen(QdColors::c(index == hovered_ && hoveredPart_ == CardPart::title
                                  ? colors.accentText
                                  : colors.text));
  const QString title = QFontMetrics(title_).elidedText(
      QString(card.title).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
      g.title.width());
  painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  hoverFill(CardPart::copy, g.copy, 6);
  hoverFill(CardPart::remove, g.remove, 6);
  constexpr double iconSide = 14;
  const double inset = (kIcon - iconSide) / 2.0;
  const QColor iconColor = QdColors::c(colors.textMuted);
  design::QdIcons::copy()(*painter,
                          QRectF(g.copy.left() + inset, g.copy.top() + inset, iconSide, iconSide),
                          iconColor);
  knowledge::KnowledgeIcons::trash()(
      *painter, QRectF(g.remove.left() + inset, g.remove.top() + inset, iconSide, iconSide),
      iconColor);

  if (!g.preview.isNull()) {
    painter->setFont(body_);
    painter->setPen(QdColors::c(colors.textSecondary));
    const QString line = QFontMetrics(body_).elidedText(
        QString(card.preview).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
        g.preview.width());
    painter->drawText(g.preview, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
  }

  // Badges.
  painter->setFont(meta_);
  const QFontMetrics metaMetrics(meta_);
  for (const CardChip& chip : g.chips) {
    if (chip.kind == CardChip::Kind::date) {
      painter->setPen(QdColors::c(colors.textMuted));
      painter->drawText(chip.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        metaMetrics.elidedText(chip.text, Qt::ElideRight, chip.rect.width()));
      continue;
    }
    const bool more = chip.kind == CardChip::Kind::more;
    const bool hot = more && index == hovered_ && hoveredPart_ == CardPart::more;
    design::qdPaintBox(*painter, chip.rect, kChipRadius,
                       QdColors::c(hot ? colors.hover : more ? colors.surface : colors.fill),
                       more ? QdColors::c(colors.outline) : QColor(Qt::transparent),
                       more ? hairline : 0);
    painter->setPen(QdColors::c(more ? colors.accentText : colors.textMuted));
    // Takes off the padding that chipWidth() added: a tag measured at 40 has a chip of 52 and gets
    // its 40 back here. Elision therefore starts only on chips that place() has cut.
    const QRect label = chip.rect.adjusted(kChipPadX, 0, -kChipPadX, 0);
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metaMetrics.elidedText(chip.text, Qt::ElideRight, label.width()));
  }

  // Conflict text and its two choices.
  if (card.conflict) {
    painter->setFont(body_);
    painter->setPen(QdColors::c(colors.textSecondary));
    painter->drawText(g.conflictText, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      text(model_.copy(), "board_conflict_body"));
    painter->setFont(button_);
    const auto button = [&](CardPart part, const QRect& area, const char* key) {
      const bool hot = index == hovered_ && hoveredPart_ == part;
      const bool down = hot && index == pressed_ && pressedPart_ == part;
      design::qdPaintBox(*painter, area, kButtonRadius,
                         QdColors::c(down  ? colors.fillStrong
                                     : hot ? colors.hover
                                           : colors.fill),
                         QColor(Qt::transparent), 0);
      painter->setPen(QdColors::c(colors.text));
      painter->drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text(model_.copy(), key));
    };
    button(CardPart::keepMine, g.keepMine, "board_keep_mine");
    button(CardPart::takeTheirs, g.takeTheirs, "board_take_theirs");
  }

  // Undoes the fade before the focus ring, which stays at full strength on a dimmed card.
  painter->setOpacity(1.0);
  if (focused) {
    QPen ring(QdColors::c(colors.accent), 2);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    const double r = std::max(innerTop, innerBottom) > 0 ? kInnerRadius - 1 : 2;
    painter->drawRoundedRect(inner.adjusted(2, 2, -2, -2), first || last ? r : 2,
                             first || last ? r : 2);
  }
  painter->restore();
}

// Returns true for events it has used up. Hover follows MouseMove, and an activation needs a press
// and a release of the left button on the same part of the same row.
bool BoardDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
  const auto type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
    return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const CardPart part = partAt(model_.card(index.row()), option.rect, mouse->position().toPoint());
  if (type == QEvent::MouseMove) {
    // Repaints only when the row or part changes, not for each pixel moved. Both the row left and
    // the row entered are updated, so the old highlight goes away.
    if (index != hovered_ || part != hoveredPart_) {
      const QModelIndex before = hovered_;
      hovered_ = index;
      hoveredPart_ = part;
      if (before.isValid()) view_.update(before);
      view_.update(index);
      view_.viewport()->setCursor(part == CardPart::none ? Qt::ArrowCursor
                                                         : Qt::PointingHandCursor);
    }
    return false;
  }
  if (mouse->button() != Qt::LeftButton) return false;
  if (type == QEvent::MouseButtonDblClick) {
    // The first click already acted (a second delete would take the card that moved up).
    pressed_ = QPersistentModelIndex();
    pressedPart_ = CardPart::none;
    // Qt delivers press, release, double click, release. The flag makes the last release end
    // without an activation.
    doubleClicked_ = true;
    return part != CardPart::none;
  }
  if (type == QEvent::MouseButtonPress) {
    // Drops a flag left over from a double click whose release never got here, or this click would
    // be swallowed.
    doubleClicked_ = false;
    pressed_ = index;
    pressedPart_ = part;
    view_.update(index);
    if (part != CardPart::none) view_.setCurrentIndex(index);
    return part != CardPart::none;
  }
  if (std::exchange(doubleClicked_, false)) return part != CardPart::none;
  const bool same = pressed_ == index && pressedPart_ == part && part != CardPart::none;
  // Cleared before activated() goes out, so a receiver that changes the rows finds no press
  // pending.
  pressed_ = QPersistentModelIndex();
  pressedPart_ = CardPart::none;
  view_.update(index);
  if (!same) return false;
  Q_EMIT activated(index.row(), part);
  return true;
}

// Hover is otherwise changed only by a move over some row, so the last highlight would stay lit
// once the pointer is off the rows. The pressed state is left alone.
void BoardDelegate::clearHover() {
  const QModelIndex before = hovered_;
  hovered_ = QPersistentModelIndex();
  hoveredPart_ = CardPart::none;
  if (before.isValid()) view_.update(before);
  view_.viewport()->unsetCursor();
}

bool BoardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid()) return false;
  const BoardCard& card = model_.card(index.row());
  QString tip;
  switch (partAt(card, option.rect, event->pos())) {
    case CardPart::copy:
      tip = text(model_.copy(), "history_copy");
      break;
    case CardPart::remove:
      tip = text(model_.copy(), "history_delete");
      break;
    case CardPart::more:
      tip = card.moreLabels().join(QStringLiteral(", "));
      break;
    default:
      // The other parts have no tip. Hiding takes away one still shown from a button, and
      // returning true tells the view the event is dealt with.
      QToolTip::hideText();
      return true;
  }
  QToolTip::showText(event->globalPos(), knowledge::knowledgePlainTooltip(tip), view);
  return true;
}

}  // namespace quendrile::screens::board
