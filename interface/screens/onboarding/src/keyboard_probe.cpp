/*
 * Shows a text field with an explanation and calls recheck_ at a fixed interval while the field
 * has the focus. The field's focus events arrive in eventFilter, which starts and stops the timer,
 * and each timeout makes the call.
 */
#include "interface/screens/onboarding/keyboard_probe.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/native/copy_records.h"

namespace quendrile::screens::onboarding {

using design::QdColors;
using design::QdScale;
using design::QdText;

KeyboardProbe::KeyboardProbe(const native::NoticeCopy& notices, std::function<void()> recheck,
                             QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), recheck_(std::move(recheck)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  field_->setObjectName(QStringLiteral("keyboard-probe-field"));
  field_->setPlaceholderText(QString::fromStdString(notices.text("keyboard_probe_hint")));
  column->addWidget(field_);
  column->addWidget(new QdText(QString::fromStdString(notices.text("keyboard_probe_body")),
                               QdScale::caption(), &QdColors::textSecondary, this));
  timer_.setInterval(kInterval);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (recheck_) recheck_();
  });
  field_->installEventFilter(this);
}

KeyboardProbe::~KeyboardProbe() {
  // The field is a child widget that the base class destroys later, so the timer and the filter
  // are taken away first and neither reaches a half-destroyed probe.
  timer_.stop();
  field_->removeEventFilter(this);
}

bool KeyboardProbe::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // Every change of focus ends the running timer; a gained focus starts a fresh one.
    timer_.stop();
    if (event->type() == QEvent::FocusIn) timer_.start();
  }
  // Focus events are only observed here; the field still handles them itself.
  return QWidget::eventFilter(watched, event);
}

}  // namespace quendrile::screens::onboarding
