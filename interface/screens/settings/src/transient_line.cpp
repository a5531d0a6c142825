/*
 * Shows a brief message near the bottom of a page and closes it after a fixed lifetime. Showing a
 * new line first dismisses the one still up on that page, then places, shows and announces its
 * replacement. An event filter on the page repeats the placement when the page is resized.
 */
#include "interface/screens/settings/transient_line.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::screens {

using design::QdColors;
using design::QdText;

namespace {

const QString kKey = QStringLiteral("transient-line");

}  // namespace

TransientLine::TransientLine(const QString& text, QWidget* page) : QWidget(page) {
  setObjectName(kKey);
  setAccessibleName(text);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  // The line is drawn inverted: the text colour as the fill, the surface as the text.
  text_ = new QdText(text, design::QdScale::body(), &QdColors::surface, this);
  text_->setAlignment(Qt::AlignCenter);
  row->addWidget(text_);
  page->installEventFilter(this);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { dismiss(); });
  timer_.start(lifetime);
}

// The page owns the returned line, which is deleted after its dismissal, so a caller must not hold
// the bare pointer beyond that.
TransientLine* TransientLine::show(QWidget* page, const QString& text) {
  if (page == nullptr) return nullptr;
  if (TransientLine* shown = shownOver(page)) shown->dismiss();
  auto* line = new TransientLine(text, page);
  line->place();
  // Qualified because the static show of this class hides the inherited one.
  line->QWidget::show();
  line->raise();
  QAccessibleEvent alert(line, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  return line;
}

TransientLine* TransientLine::shownOver(const QWidget* page) {
  if (page == nullptr) return nullptr;
  for (auto* line : page->findChildren<TransientLine*>(kKey, Qt::FindDirectChildrenOnly)) {
    // Deletion after close is deferred, so a dismissed line can still be among the children; being
    // hidden tells it apart.
    if (!line->isHidden()) return line;
  }
  return nullptr;
}

void TransientLine::dismiss() {
  timer_.stop();
  hide();
  close();
}

void TransientLine::place() {
  const QWidget* page = parentWidget();
  // A page narrower than both margins yields 0 here instead of a negative width.
  const int room = std::max(0, page->width() - 2 * margin);
  const int width = std::min({maxWidth, room, layout()->totalSizeHint().width()});
  // The height depends on the width just chosen, as a narrower line may need more rows of text.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : layout()->totalSizeHint().height();
  setGeometry((page->width() - width) / 2, page->height() - margin - height, width, height);
}

bool TransientLine::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void TransientLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = design::QdThemeAccess::qd(this);
  painter.fillPath(design::qdRoundedRect(QRectF(rect()), design::QdCorners::all(10)),
                   QdColors::c(colors.text));
}

}  // namespace quendrile::screens
