// A switch row of the settings list: the label with an optional hint under it and a switch at
// the end. The whole row is one tap target that reports the negated value; without a change
// action the row is disabled and its label muted.
#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "interface/screens/settings/focus_ring_button.h"

namespace quendrile::design {
class QdText;
}

namespace quendrile::screens {
class SettingsSwitch;
}

namespace quendrile::screens::settings_rows {

class Toggle : public FocusRingButton {
 public:
  static constexpr int minimumHeight = 32;
  static constexpr int gap = 12;

  Toggle(const QString& label, bool value, std::function<void(bool)> onChanged,
         const std::optional<QString>& hint = std::nullopt, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setValue(bool value);
  bool value() const { return value_; }
  // No action disables the row.
  void setOnChanged(std::function<void(bool)> onChanged);
  void setHint(const std::optional<QString>& hint);

  design::QdText* labelText() const { return label_; }
  design::QdText* hintText() const { return hint_; }
  SettingsSwitch* switchView() const { return switch_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}
  void changeEvent(QEvent* event) override;

 private:
  void refreshEnabled();

  bool value_;
  std::function<void(bool)> onChanged_;
  design::QdText* label_;
  design::QdText* hint_;
  SettingsSwitch* switch_;
};

}  // namespace quendrile::screens::settings_rows
