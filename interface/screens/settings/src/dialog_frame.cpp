/*
 * Holds the parts that simple settings dialogs share: a column with title and body, a row of two
 * buttons, and a plain background. buildDialogFrame() comes first, because addDialogButtons()
 * needs the column it returns. The widgets belong to the dialog as their parent, so callers may
 * keep the returned pointers while it lives but must not delete them.
 */
#include "interface/screens/settings/dialog_frame.h"

#include <QHBoxLayout>
#include <QPainter>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::screens {

using design::QdColors;
using design::QdScale;
using design::QdText;

DialogFrame buildDialogFrame(QDialog& dialog, int width, const QString& title,
                             const QString& body) {
  dialog.setWindowTitle(title);
  dialog.setFixedWidth(width);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);
  auto* titleText = new QdText(title, QdScale::heading(), &QdColors::text, &dialog);
  auto* bodyText = new QdText(body, QdScale::body(), &QdColors::textSecondary, &dialog);
  column->addWidget(titleText);
  column->addSpacing(10);
  column->addWidget(bodyText);
  column->addSpacing(18);
  // Assistive tools get the title and the body from the dialog itself, without having to walk
  // through its children.
  dialog.setAccessibleName(title);
  dialog.setAccessibleDescription(body);
  return {column, titleText, bodyText};
}

DialogButtons addDialogButtons(QDialog& dialog, QVBoxLayout* column, const QString& noLabel,
                               const QString& yesLabel, design::QdButtonKind yesKind) {
  // Each button ends the dialog through reject() or accept(), so a caller learns the answer from
  // the dialog's result and need not wire the buttons.
  QDialog* answered = &dialog;
  auto* no = new design::QdButton(
      noLabel, [answered] { answered->reject(); }, design::QdButtonKind::secondary, &dialog);
  auto* yes = new design::QdButton(
      yesLabel, [answered] { answered->accept(); }, yesKind, &dialog);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // The stretch takes the spare width and keeps both buttons at the trailing edge.
  buttons->addStretch(1);
  buttons->addWidget(no);
  buttons->addWidget(yes);
  column->addLayout(buttons);
  no->setFocusPolicy(Qt::StrongFocus);
  yes->setFocusPolicy(Qt::StrongFocus);
  return {no, yes};
}

void paintDialogSurface(QWidget& dialog) {
  QPainter painter(&dialog);
  painter.fillRect(dialog.rect(), QdColors::c(design::QdThemeAccess::qd(&dialog).surface));
}

}  // namespace quendrile::screens
