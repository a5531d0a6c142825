// A small square button that shows one of the kit's icons, with a hover fill, the keyboard
// focus ring and a tooltip that is also its accessible name (the info and back buttons).
#pragma once

#include <QAbstractButton>
#include <functional>

#include "interface/design/qd_icons.h"
#include "interface/screens/settings/focus_ring_button.h"

namespace quendrile::screens {

class SettingsIconButton : public FocusRingButton {
 public:
  static constexpr int side = 24;
  static constexpr int iconSide = 14;
  static constexpr double radius = 6;

  SettingsIconButton(design::QdIcon icon, const QString& tooltip, std::function<void()> onPressed,
                     QWidget* parent = nullptr);

  QSize sizeHint() const override { return {side, side}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::QdIcon icon_;
  std::function<void()> onPressed_;
};

}  // namespace quendrile::screens
