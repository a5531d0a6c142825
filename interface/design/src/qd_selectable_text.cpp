/*
 * Shows plain text that can be selected by mouse or keyboard, in a colour looked up from the
 * theme. The colour is compared at construction and at each paint, so a theme change needs no
 * signal.
 */
#include "interface/design/qd_selectable_text.h"

#include "interface/design/qd_theme_access.h"

namespace quendrile::design {

QdSelectableText::QdSelectableText(const QString& text, const QdTextStyle& style,
                                   QRgb QdColors::*color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
  setFont(style.font());
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setCursor(Qt::IBeamCursor);
  recolor();
}

bool QdSelectableText::recolor() {
  const QColor wanted = QdColors::c(QdThemeAccess::qd(this).*color_);
  // Stopping on an equal colour ends the cycle: setPalette causes another paint, and that paint
  // must find nothing left to change.
  if (palette().color(QPalette::WindowText) == wanted) return false;
  QPalette next = palette();
  next.setColor(QPalette::WindowText, wanted);
  next.setColor(QPalette::Text, wanted);
  setPalette(next);
  return true;
}

void QdSelectableText::paintEvent(QPaintEvent* event) {
  // The theme may have changed since the last picture; a changed palette paints again.
  if (recolor()) return;
  QLabel::paintEvent(event);
}

}  // namespace quendrile::design
