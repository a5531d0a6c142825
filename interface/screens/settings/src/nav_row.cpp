/*
 * A clickable settings row with an icon, a label and a chevron, built as a button whose visible
 * parts are child widgets. The button's own text and accessible name repeat the label, so the
 * three have to change together.
 */
#include "interface/screens/settings/nav_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/settings_accessibility.h"
#include "interface/screens/settings/settings_icons.h"

namespace quendrile::screens::settings_rows {

using design::QdColors;
using design::QdIconView;

NavRow::NavRow(design::QdIcon icon, const QString& label, std::function<void()> action,
               QWidget* parent)
    : FocusRingButton(8, parent), action_(std::move(action)) {
  setSettingsAccessibleRole(this, QAccessible::Button);
  // Focus comes by Tab only, so a mouse click does not move it here.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(minimumHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(gap);
  const QSize iconSize(iconSide, iconSide);
  row->addWidget(new QdIconView(std::move(icon), &QdColors::textSecondary, iconSize,
                                QRectF(0, 0, iconSide, iconSide), this));
  label_ = new design::QdText(label, design::QdScale::body(), &QdColors::text, this);
  label_->setOverflow(design::QdText::Overflow::elide);
  // The stretch gives the label all spare width, which keeps the chevron at the right edge. A
  // label that is still too long is elided.
  row->addWidget(label_, 1);
  row->addWidget(new QdIconView(SettingsIcons::chevronRight(), &QdColors::textMuted, iconSize,
                                QRectF(0, 0, iconSide, iconSide), this));
  setText(label);
  setAccessibleName(label);
  // action_ is looked up at each click, so setAction() needs no new connection and an empty action
  // makes the click do nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
}

void NavRow::setLabel(const QString& label) {
  setText(label);
  setAccessibleName(label);
  label_->setText(label);
}

void NavRow::setAction(std::function<void()> action) { action_ = std::move(action); }

// Draws only the focus ring. The text given to setText() is not painted here, because label_
// already shows it.
void NavRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintFocusRing(painter, QRectF(rect()));
}

}  // namespace quendrile::screens::settings_rows
