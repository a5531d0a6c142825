/*
 * Softens a change of look by laying a picture of the window's old appearance over the new one and
 * fading it out. crossFade grabs the picture, runs the change, then creates the overlay, which
 * keeps itself on top, follows the window's size and deletes itself at the end.
 */
#include "interface/design/qd_theme_fade.h"

#include <QEvent>
#include <QPainter>

#include "interface/design/qd_motion.h"

namespace quendrile::design {

void QdThemeFade::crossFade(QWidget* window, const std::function<void()>& apply) {
  // With nothing on screen or with reduced motion the change is applied at once, and a fade still
  // running is dropped.
  if (window == nullptr || !window->isVisible() || QdMotion::reduced()) {
    if (QdThemeFade* old = running(window)) old->deleteLater();
    apply();
    return;
  }
  // The grab holds a fade still running, as it shows now.
  QPixmap before = window->grab();
  if (QdThemeFade* old = running(window)) {
    // deleteLater leaves the old overlay among the window's children until the event loop runs.
    // Hiding it now takes it off the new look at once and makes running() pass over it.
    old->hide();
    old->deleteLater();
  }
  apply();
  new QdThemeFade(window, std::move(before));
}

QdThemeFade* QdThemeFade::running(const QWidget* window) {
  if (window == nullptr) return nullptr;
  for (QObject* child : window->children()) {
    auto* fade = qobject_cast<QdThemeFade*>(child);
    if (fade != nullptr && fade->isVisible()) return fade;
  }
  return nullptr;
}

QdThemeFade::QdThemeFade(QWidget* window, QPixmap before)
    : QWidget(window), before_(std::move(before)) {
  setObjectName(QStringLiteral("theme-fade"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  animation_.setDuration(kDurationMs);
  animation_.setStartValue(1.0);
  animation_.setEndValue(0.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    raise();  // above whatever the window gained meanwhile
    update();
  });
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    hide();
    deleteLater();
  });
  show();
  raise();
  animation_.start();
}

void QdThemeFade::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(opacity_);
  painter.drawPixmap(0, 0, before_);
}

bool QdThemeFade::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quendrile::design
