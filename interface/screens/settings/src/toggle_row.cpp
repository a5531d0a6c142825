/*
 * Builds a settings row that behaves as one button, with label and hint beside a painted switch. A
 * click does not change the row's stored value: it hands the wanted value to the callback, and the
 * owner confirms it through setValue. Whether a callback is set also decides whether the row is
 * enabled.
 */
#include "interface/screens/settings/toggle_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/settings_accessibility.h"
#include "interface/screens/settings/settings_switch.h"

namespace quendrile::screens::settings_rows {

using design::QdColors;
using design::QdScale;
using design::QdText;

Toggle::Toggle(const QString& label, bool value, std::function<void(bool)> onChanged,
               const std::optional<QString>& hint, QWidget* parent)
    : FocusRingButton(8, parent), value_(value), onChanged_(std::move(onChanged)) {
  setSettingsAccessibleRole(this, QAccessible::CheckBox);
  setCheckable(true);
  setChecked(value_);
  setFocusPolicy(Qt::TabFocus);
  setMinimumHeight(minimumHeight);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(gap);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  label_ = new QdText(label, QdScale::body(), &QdColors::text, this);
  hint_ = new QdText(QString(), QdScale::caption(), &QdColors::textMuted, this);
  column->addWidget(label_);
  column->addWidget(hint_);
  row->addLayout(column, 1);
  switch_ = new SettingsSwitch(value_, this);
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  setText(label);
  setAccessibleName(label);
  setHint(hint);
  // Qt has already flipped the checked flag by now, while value_ and the switch wait for setValue.
  // With value_ false the callback receives true.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onChanged_) onChanged_(!value_);
  });
  // Has to follow the creation of label_, since disabling the row triggers changeEvent, which
  // recolours that label.
  refreshEnabled();
}

void Toggle::setLabel(const QString& label) {
  setText(label);
  setAccessibleName(label);
  label_->setText(label);
}

void Toggle::setValue(bool value) {
  value_ = value;
  setChecked(value);
  switch_->setOn(value);
}

void Toggle::setOnChanged(std::function<void(bool)> onChanged) {
  onChanged_ = std::move(onChanged);
  refreshEnabled();
}

// A missing hint and an empty one are treated alike: the line is hidden and the accessible
// description cleared.
void Toggle::setHint(const std::optional<QString>& hint) {
  hint_->setText(hint.value_or(QString()));
  hint_->setVisible(hint.has_value() && !hint->isEmpty());
  setAccessibleDescription(hint.value_or(QString()));
}

void Toggle::refreshEnabled() {
  const bool enabled = static_cast<bool>(onChanged_);
  setEnabled(enabled);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Toggle::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // Reacting to the event rather than to refreshEnabled also covers a row disabled through its
  // parent.
  if (event->type() == QEvent::EnabledChange) {
    label_->setColorRole(isEnabled() ? &QdColors::text : &QdColors::textMuted);
  }
}

void Toggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintFocusRing(painter, QRectF(rect()));
}

}  // namespace quendrile::screens::settings_rows
