// Text the user can select and copy (a settings path), drawn in one style of the type scale
// and a colour token of the theme.
#pragma once

#include <QLabel>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_text_style.h"

namespace quendrile::screens::onboarding {

class SelectableText : public QLabel {
 public:
  SelectableText(const QString& text, const design::QdTextStyle& style,
                 QRgb design::QdColors::*color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Takes the token's colour of the current theme; true when it had to change.
  bool recolor();

  QRgb design::QdColors::*color_;
};

}  // namespace quendrile::screens::onboarding
