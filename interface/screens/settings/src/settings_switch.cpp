/*
 * Paints a track and knob that display an on/off state without handling input. The widget takes
 * neither focus nor mouse events, so a press reaches the widget beneath, and the owner pushes the
 * state in through setOn, which schedules a repaint only when it differs.
 */
#include "interface/screens/settings/settings_switch.h"

#include <QPainter>

#include "interface/design/qd_theme_access.h"

namespace quendrile::screens {

using design::QdColors;
using design::QdThemeAccess;

SettingsSwitch::SettingsSwitch(bool on, QWidget* parent) : QWidget(parent), on_(on) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(trackWidth, trackHeight);
}

void SettingsSwitch::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  update();
}

QColor SettingsSwitch::trackColor() const {
  const QdColors& colors = QdThemeAccess::qd(this);
  return QdColors::c(on_ ? colors.primary : colors.textFaint);
}

QColor SettingsSwitch::knobColor() const { return QColor(Qt::white); }

void SettingsSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before the first shape, because opacity applies only to what is drawn afterwards.
  if (!isEnabled()) painter.setOpacity(disabledOpacity);
  const QRectF track(0, 0, trackWidth, trackHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(trackColor());
  painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
  // One inset is left above and below, so when on the knob's right edge lands at trackWidth -
  // knobInset.
  const double knob = trackHeight - 2 * knobInset;
  const double x = on_ ? trackWidth - knobInset - knob : knobInset;
  // A faint shade under the knob keeps it visible on a light track.
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawEllipse(QRectF(x, knobInset + 0.6, knob, knob));
  painter.setBrush(knobColor());
  painter.drawEllipse(QRectF(x, knobInset, knob, knob));
}

}  // namespace quendrile::screens
