/*
 * Draws a bordered card, either whole or as a run of slices that each paint their share of the
 * frame, and a header row with a title. Slices stacked without gaps look like one card: the first
 * rounds the top corners, the last rounds the bottom ones, and each draws the hairline above
 * itself.
 */
#include "interface/design/qd_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

// Layout margins are whole pixels: a hairline border takes one logical pixel of room.
constexpr int kBorderRoom = 1;

}  // namespace

QdCard::QdCard(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(paddingX, paddingY, paddingX, paddingY);
  layout->setSpacing(0);
  if (child != nullptr) layout->addWidget(child);
}

void QdCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QdColors& colors = QdThemeAccess::qd(this);
  qdPaintBox(painter, rect(), radius, QdColors::c(colors.surface), QdColors::c(colors.line),
             QdHairline::qdHairlineWidth(this));
}

QdCardSlice::QdCardSlice(QWidget* child, bool first, bool last, QWidget* parent)
    : QWidget(parent), first_(first), last_(last) {
  auto* layout = new QVBoxLayout(this);
  // Only the last slice draws a line along its bottom, so only that one reserves room there.
  layout->setContentsMargins(kBorderRoom, kBorderRoom, kBorderRoom, last ? kBorderRoom : 0);
  layout->setSpacing(0);
  if (child != nullptr) layout->addWidget(child);
}

void QdCardSlice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  const double hairline = QdHairline::qdHairlineWidth(this);
  const double top = first_ ? radius : 0;
  const double bottom = last_ ? radius : 0;
  const QRectF outer = rect();
  painter.fillPath(qdRoundedRect(outer, {top, top, bottom, bottom}), QdColors::c(colors.line));
  // The border is what stays visible of the line-coloured shape once the surface covers it, inset
  // by a hairline. A slice that is not the last has no inset at the bottom, so the top line of the
  // next slice is the single divider between the two.
  const QRectF inner = outer.adjusted(hairline, hairline, -hairline, last_ ? -hairline : 0);
  const double innerTop = first_ ? innerRadius : 0;
  const double innerBottom = last_ ? innerRadius : 0;
  painter.fillPath(qdRoundedRect(inner, {innerTop, innerTop, innerBottom, innerBottom}),
                   QdColors::c(colors.surface));
}

QdCardHeader::QdCardHeader(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  // A trailing widget sits 5 pixels from the edge, where a title alone keeps 14.
  row->setContentsMargins(14, 5, trailing != nullptr ? 5 : 14, 5);
  row->setSpacing(0);
  title_ = new QdText(title, QdScale::caption().withWeight(600), &QdColors::textMuted, this);
  title_->setOverflow(QdText::Overflow::elide);
  // The title takes the spare width and elides when there is too little, leaving the trailing
  // widget its own size.
  row->addWidget(title_, 1, Qt::AlignVCenter);
  if (trailing != nullptr) row->addWidget(trailing, 0, Qt::AlignVCenter);
  setMinimumHeight(minimumHeight);
}

}  // namespace quendrile::design
