// A navigation row of the settings list: an icon, a label and a chevron, at least 40 pixels
// high; tapping it (or Space with the keyboard) runs its action.
#pragma once

#include <QAbstractButton>
#include <functional>

#include "interface/design/qd_icons.h"
#include "interface/screens/settings/focus_ring_button.h"

namespace quendrile::design {
class QdText;
}

namespace quendrile::screens::settings_rows {

class NavRow : public FocusRingButton {
 public:
  static constexpr int minimumHeight = 40;
  static constexpr int iconSide = 16;
  static constexpr int gap = 10;

  NavRow(design::QdIcon icon, const QString& label, std::function<void()> action,
         QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setAction(std::function<void()> action);
  design::QdText* labelText() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> action_;
  design::QdText* label_;
};

}  // namespace quendrile::screens::settings_rows
