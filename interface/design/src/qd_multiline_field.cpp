#include "interface/design/qd_multiline_field.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_scale.h"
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
  editor_->document()->setDocumentMargin(0);
  editor_->installEventFilter(this);
  setFocusProxy(editor_);
  const int line = QFontMetrics(editor_->font()).lineSpacing();
  const int padding = 2 * QdFieldMetrics::paddingY;
  setMinimumHeight(5 * line + padding);
  setMaximumHeight(8 * line + padding);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize QdMultilineField::sizeHint() const {
  const int line = QFontMetrics(editor_->font()).lineSpacing();
  return {preferredWidth_, 6 * line + 2 * QdFieldMetrics::paddingY};
}

bool QdMultilineField::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  return QWidget::eventFilter(watched, event);
}

void QdMultilineField::paintEvent(QPaintEvent*) {
  const QdColors& qd = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(QdColors::c(qd.fill));
  painter.drawRoundedRect(box, QdFieldMetrics::radius, QdFieldMetrics::radius);
  if (editor_->hasFocus()) {
    const double border = QdFieldMetrics::focusedBorder;
    painter.setPen(QPen(QdColors::c(qd.primary), border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2),
                            QdFieldMetrics::radius - border / 2,
                            QdFieldMetrics::radius - border / 2);
  }
}

}  // namespace quendrile::design
