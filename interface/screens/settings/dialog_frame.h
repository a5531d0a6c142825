// The look every settings dialog shares: the surface colour behind it and a column with the
// title over the body text, in the 20-pixel margins; the dialog adds its buttons under it.
#pragma once

#include <QDialog>
#include <QVBoxLayout>

namespace quendrile::design {
class QdText;
}

namespace quendrile::screens {

struct DialogFrame {
  QVBoxLayout* column;
  design::QdText* title;
  design::QdText* body;
};

// Lays out `dialog` (window title and accessible name and description included), leaving the
// column ready for the buttons.
DialogFrame buildDialogFrame(QDialog& dialog, int width, const QString& title, const QString& body);
// Paints the dialog's surface; call from its paintEvent.
void paintDialogSurface(QWidget& dialog);

}  // namespace quendrile::screens
