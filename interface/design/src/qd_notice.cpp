/*
 * Builds a coloured notice box with an icon, a title, a body and an optional button, and an error
 * screen that centres one negative notice on the canvas colour. The kind selects icon, title
 * colour and background through the shared tone mapping. The accessible name and description carry
 * the same text as the labels, and a notice that counts as a live region also raises an
 * accessibility alert when shown.
 */
#include "interface/design/qd_notice.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_accessibility.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

// The icon's widget is one pixel taller, 17, and draws its 16-pixel box from y 1, so lowering the
// icon cuts nothing off.
constexpr int kIconSize = 16;

}  // namespace

QdNotice::QdNotice(const QString& title, const QString& body, QdNoticeKind kind,
                   const std::optional<QString>& actionLabel, std::function<void()> onAction,
                   QWidget* parent)
    : QWidget(parent), kind_(kind), icon_(qdNoticeIcon(kind)) {
  qdInstallAccessibility();
  setAccessibleName(title);
  setAccessibleDescription(body);
  const QdTonePair colors = qdNoticeColors(kind);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  // The icon sits one pixel lower than the title's line box.
  row->addWidget(new QdIconView(icon_, colors.foreground, QSize(kIconSize, kIconSize + 1),
                                QRectF(0, 1, kIconSize, kIconSize), this),
                 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  title_ = new QdText(title, QdScale::bodyStrong(), colors.foreground, this);
  body_ = new QdText(body, QdScale::caption(), &QdColors::textSecondary, this);
  column->addWidget(title_);
  column->addSpacing(2);
  column->addWidget(body_);
  // A label without a callback, or a callback without a label, gives no button.
  if (actionLabel && onAction) {
    action_ = new QdButton(*actionLabel, std::move(onAction), QdButtonKind::secondary, this);
    column->addSpacing(8);
    column->addWidget(action_, 0, Qt::AlignLeft);
  }
  row->addLayout(column, 1);
}

void QdNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QdColors& colors = QdThemeAccess::qd(this);
  qdPaintBox(painter, rect(), radius, QdColors::c(colors.*qdNoticeColors(kind_).background),
             Qt::transparent, 0);
}

void QdNotice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Sent on each show event, so a notice hidden and shown again is announced again.
  if (isLiveRegion()) {
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
}

QdErrorScreen::QdErrorScreen(const QString& title, const QString& body, const QString& actionLabel,
                             std::function<void()> onAction, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(padding, padding, padding, padding);
  notice_ =
      new QdNotice(title, body, QdNoticeKind::negative, actionLabel, std::move(onAction), this);
  notice_->setMaximumWidth(maxWidth);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // A newly made policy lacks this flag, and without it the layout would not ask the notice for
  // its height at the width it gets.
  policy.setHeightForWidth(true);
  notice_->setSizePolicy(policy);
  outer->addWidget(notice_, 0, Qt::AlignCenter);
}

void QdErrorScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).canvas));
}

}  // namespace quendrile::design
