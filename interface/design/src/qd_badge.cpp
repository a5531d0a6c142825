/*
 * Builds two small labels, a toned status badge with an icon and a neutral tag. Each lays out its
 * children in a row and paints only the rounded fill behind them, while the text is a child widget
 * that elides when room is short.
 */
#include "interface/design/qd_badge.h"

#include <QHBoxLayout>
#include <QPainter>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {

QdStatusBadge::QdStatusBadge(const QString& label, QdIcon icon, QdStatusTone tone, QWidget* parent)
    : QWidget(parent), tone_(tone) {
  const QdTonePair colors = qdToneColors(tone);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(7, 3, 7, 3);
  row->setSpacing(4);
  row->addWidget(new QdIconView(std::move(icon), colors.foreground, QSize(iconSize, iconSize),
                                QRectF(0, 0, iconSize, iconSize), this),
                 0, Qt::AlignVCenter);
  label_ = new QdText(label, QdScale::meta(), colors.foreground, this);
  label_->setOverflow(QdText::Overflow::elide);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  // Maximum lets the badge shrink below its natural width but not be stretched beyond it.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void QdStatusBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QdColors& colors = QdThemeAccess::qd(this);
  // The tone yields a member pointer, applied here to the colour record in force for this widget,
  // so a repaint is enough to follow a change of theme.
  qdPaintBox(painter, rect(), radius, QdColors::c(colors.*qdToneColors(tone_).background),
             Qt::transparent, 0);
}

QdTag::QdTag(const QString& label, bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact) {
  auto* row = new QHBoxLayout(this);
  const int side = compact ? 5 : 6;
  row->setContentsMargins(side, 1, side, 1);
  row->setSpacing(0);
  QdTextStyle style = QdScale::meta();
  // withSize and withWeight return changed copies, so the result has to be assigned back.
  if (compact) style = style.withSize(10).withWeight(600);
  label_ = new QdText(label, style, &QdColors::textMuted, this);
  label_->setOverflow(QdText::Overflow::elide);
  row->addWidget(label_);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void QdTag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qdPaintBox(painter, rect(), radius, QdColors::c(QdThemeAccess::qd(this).fill), Qt::transparent,
             0);
}

}  // namespace quendrile::design
