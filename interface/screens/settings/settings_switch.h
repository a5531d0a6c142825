// The on/off switch drawn at the end of a switch row: a pill track with a round knob. It only
// shows a value; the row around it takes the taps and the keyboard.
#pragma once

#include <QWidget>

namespace quendrile::screens {

class SettingsSwitch : public QWidget {
 public:
  static constexpr int trackWidth = 32;
  static constexpr int trackHeight = 18;
  static constexpr int knobInset = 2;
  // The whole switch is drawn at this opacity while disabled.
  static constexpr double disabledOpacity = 0.45;

  explicit SettingsSwitch(bool on, QWidget* parent = nullptr);

  void setOn(bool on);
  bool isOn() const { return on_; }
  // Track and knob colours for the current value and theme.
  QColor trackColor() const;
  QColor knobColor() const;

  QSize sizeHint() const override { return {trackWidth, trackHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_;
};

}  // namespace quendrile::screens
