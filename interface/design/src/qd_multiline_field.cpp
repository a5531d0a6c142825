/*
 * Wraps a plain text editor in a widget that paints the field panel itself. The editor is
 * frameless and transparent so that the panel shows through, and an event filter watches it
 * because its focus and read-only state decide how the panel looks.
 */
#include "interface/design/qd_multiline_field.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_style.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {

QdMultilineField::QdMultilineField(int preferredWidth, QWidget* parent)
    : QWidget(parent), editor_(new QPlainTextEdit(this)), preferredWidth_(preferredWidth) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(QdFieldMetrics::paddingX, QdFieldMetrics::paddingY,
                             QdFieldMetrics::paddingX, QdFieldMetrics::paddingY);
  layout->addWidget(editor_);
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->viewport()->setAutoFillBackground(false);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  editor_->setPalette(palette);
  editor_->setFont(QdScale::body().font());
  // The document's own margin would add to the layout's padding and upset the line-based heights
  // below.
  editor_->document()->setDocumentMargin(0);
  editor_->installEventFilter(this);
  setFocusProxy(editor_);
  const int line = QFontMetrics(editor_->font()).lineSpacing();
  const int padding = 2 * QdFieldMetrics::paddingY;
  // With a line spacing of 18 and a paddingY of 8, for instance, the height runs from 106 to 160,
  // and sizeHint() asks for 124.
  setMinimumHeight(5 * line + padding);
  setMaximumHeight(8 * line + padding);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize QdMultilineField::sizeHint() const {
  const int line = QFontMetrics(editor_->font()).lineSpacing();
  return {preferredWidth_, 6 * line + 2 * QdFieldMetrics::paddingY};
}

bool QdMultilineField::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
      event->type() == QEvent::ReadOnlyChange) {
    // These changes happen on the editor, so the panel around it has to be repainted explicitly.
    // The event is only observed and still goes on to the editor.
    update();
  }
  return QWidget::eventFilter(watched, event);
}

void QdMultilineField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qdPaintFieldPanel(painter, QRectF(rect()), this,
                    {.focused = editor_->hasFocus(), .readOnly = editor_->isReadOnly()});
}

}  // namespace quendrile::design
