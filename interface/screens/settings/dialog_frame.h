// The look every settings dialog shares: the surface colour behind it and a column with the
// title over the body text, in the 20-pixel margins; the dialog adds its buttons under it.
#pragma once

#include <QDialog>
#include <QVBoxLayout>

#include "interface/design/qd_kinds.h"

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

struct DialogFrame {
  QVBoxLayout* column;
  design::QdText* title;
  design::QdText* body;
};

// Lays out `dialog` (window title and accessible name and description included), leaving the
// column ready for the buttons.
DialogFrame buildDialogFrame(QDialog& dialog, int width, const QString& title, const QString& body);
struct DialogButtons {
  design::QdButton* no;
  design::QdButton* yes;
};

// Adds the answer row at the end of `column`, at its right end: a secondary no button that
// rejects the dialog and a yes button of `yesKind` that accepts it; both take focus.
DialogButtons addDialogButtons(QDialog& dialog, QVBoxLayout* column, const QString& noLabel,
                               const QString& yesLabel, design::QdButtonKind yesKind);

// Paints the dialog's surface; call from its paintEvent.
void paintDialogSurface(QWidget& dialog);

}  // namespace quendrile::screens
