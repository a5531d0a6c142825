// The type scale: eleven text styles, each passed through QdFont::apply so that it draws in
// the family chosen for the interface language.
#pragma once

#include "interface/design/qd_text_style.h"

namespace quendrile::design {

class QdScale {
 public:
  static QdTextStyle display();
  static QdTextStyle title();
  static QdTextStyle heading();
  static QdTextStyle body();
  static QdTextStyle bodyStrong();
  static QdTextStyle button();
  static QdTextStyle caption();
  static QdTextStyle bodySm();
  static QdTextStyle mono();
  static QdTextStyle label();
  static QdTextStyle meta();
};

}  // namespace quendrile::design
