#include "interface/screens/settings/info_dialog.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "interface/design/qd_button.h"
#include "interface/screens/settings/dialog_frame.h"

namespace quendrile::screens {

InfoDialog::InfoDialog(const QString& title, const QString& body, QWidget* parent)
    : QDialog(parent) {
  setModal(true);
  const DialogFrame frame = buildDialogFrame(*this, width, title, body);
  title_ = frame.title;
  body_ = frame.body;
  close_ = new design::QdButton(
      platformCloseLabel(), [this] { accept(); }, design::QdButtonKind::primary, this);
  frame.column->addWidget(close_, 0, Qt::AlignRight);
  close_->setFocusPolicy(Qt::StrongFocus);
}

QString InfoDialog::platformCloseLabel() {
  QDialogButtonBox box(QDialogButtonBox::Close);
  QString label = box.button(QDialogButtonBox::Close)->text();
  // "&&" is a literal ampersand; a single one marks the mnemonic.
  label.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  label.remove(QLatin1Char('&'));
  label.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return label;
}

void InfoDialog::openOver(QWidget* control) {
  // The height the text takes at the dialog's fixed width (adjustSize alone measures the text at
  // its one-line width and cuts a wrapped last line).
  adjustSize();
  resize(width, layout()->totalHeightForWidth(width));
  if (control == nullptr) {
    open();
    return;
  }
  const QRect anchor(control->mapToGlobal(QPoint(0, 0)), control->size());
  QRect area = control->window()->frameGeometry();
  if (const QScreen* screen = control->screen())
    area = area.intersected(screen->availableGeometry());
  QPoint at(anchor.center().x() - size().width() / 2, anchor.bottom() + 8);
  // Above the control when there is no room below it.
  if (at.y() + size().height() > area.bottom()) at.setY(anchor.top() - 8 - size().height());
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size().width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size().height())));
  move(at);
  open();
}

void InfoDialog::paintEvent(QPaintEvent*) { paintDialogSurface(*this); }

}  // namespace quendrile::screens
