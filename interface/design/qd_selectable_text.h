// Text the user can select and copy (a settings path, a file's path), drawn in one style of the
// type scale and a colour token of the theme.
#pragma once

#include <QLabel>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_text_style.h"

namespace quendrile::design {

class QdSelectableText : public QLabel {
 public:
  QdSelectableText(const QString& text, const QdTextStyle& style, QRgb QdColors::*color,
                   QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Takes the token's colour of the current theme; true when it had to change.
  bool recolor();

  QRgb QdColors::*color_;
};

}  // namespace quendrile::design
