#include "interface/screens/settings/info_dialog.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::screens {

using design::QdColors;
using design::QdScale;
using design::QdText;

InfoDialog::InfoDialog(const QString& title, const QString& body, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  setModal(true);
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);
  title_ = new QdText(title, QdScale::heading(), &QdColors::text, this);
  body_ = new QdText(body, QdScale::body(), &QdColors::textSecondary, this);
  close_ = new design::QdButton(
      platformCloseLabel(), [this] { accept(); }, design::QdButtonKind::primary, this);
  column->addWidget(title_);
  column->addSpacing(10);
  column->addWidget(body_);
  column->addSpacing(18);
  column->addWidget(close_, 0, Qt::AlignRight);
  close_->setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title);
  setAccessibleDescription(body);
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

void InfoDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).surface));
}

}  // namespace quendrile::screens
