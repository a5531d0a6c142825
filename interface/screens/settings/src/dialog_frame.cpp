#include "interface/screens/settings/dialog_frame.h"

#include <QPainter>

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
  dialog.setAccessibleName(title);
  dialog.setAccessibleDescription(body);
  return {column, titleText, bodyText};
}

void paintDialogSurface(QWidget& dialog) {
  QPainter painter(&dialog);
  painter.fillRect(dialog.rect(), QdColors::c(design::QdThemeAccess::qd(&dialog).surface));
}

}  // namespace quendrile::screens
