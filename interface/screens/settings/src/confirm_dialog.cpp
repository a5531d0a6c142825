/*
 * Asks a yes-or-no question in a popup and hands the answer to a callback as a bool. ask() builds
 * the dialog, centres it, opens it and returns at once; the answer comes later. The dialog deletes
 * itself once closed, so the pointer ask() returns is good only until then.
 */
#include "interface/screens/settings/confirm_dialog.h"

#include <QPainter>

#include "interface/design/qd_button.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/dialog_frame.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;

ConfirmDialog::ConfirmDialog(const QString& title, const QString& body, const QString& noLabel,
                             const QString& yesLabel, QWidget* parent)
    : QDialog(parent) {
  // A popup closes at a click outside it, and the click goes no further.
  setWindowFlags(Qt::Popup);
  setAttribute(Qt::WA_NoMouseReplay);
  const DialogFrame frame = buildDialogFrame(*this, dialogWidth, title, body);
  title_ = frame.title;
  body_ = frame.body;
  const DialogButtons buttons =
      addDialogButtons(*this, frame.column, noLabel, yesLabel, QdButtonKind::destructive);
  no_ = buttons.no;
  yes_ = buttons.yes;
  no_->setObjectName(QStringLiteral("confirm-no"));
  yes_->setObjectName(QStringLiteral("confirm-yes"));
}

ConfirmDialog* ConfirmDialog::ask(QWidget* parent, const QString& title, const QString& body,
                                  const QString& noLabel, const QString& yesLabel,
                                  std::function<void(bool yes)> answered) {
  auto* dialog = new ConfirmDialog(title, body, noLabel, yesLabel, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Both buttons and a dismissal end in finished, so a click outside is reported as no, like any
  // result but Accepted.
  QObject::connect(dialog, &QDialog::finished, dialog, [answered](int result) {
    if (answered) answered(result == QDialog::Accepted);
  });
  // Centred over the window it asks about.
  if (parent) {
    const QWidget* window = parent->window();
    // The height must be settled before the offset is worked out: with the window's centre at
    // (800, 500), a dialog 320 by 180 moves to (640, 410).
    dialog->adjustSize();
    const QPoint centre = window->mapToGlobal(window->rect().center());
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  dialog->open();
  dialog->no_->setFocus(Qt::PopupFocusReason);
  return dialog;
}

void ConfirmDialog::paintEvent(QPaintEvent*) {
  // Qt allows one active painter per widget: the helper's painter ends as it returns, before the
  // next one starts.
  paintDialogSurface(*this);
  // A popup has no window frame: an outline sets it off from the window under it.
  QPainter painter(this);
  design::qdPaintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 0, Qt::transparent,
                     design::QdColors::c(design::QdThemeAccess::qd(this).outline), 1);
}

}  // namespace quendrile::screens
