#include "interface/screens/settings/info_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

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

void InfoDialog::paintEvent(QPaintEvent*) { paintDialogSurface(*this); }

}  // namespace quendrile::screens
