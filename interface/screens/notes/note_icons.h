// Line icons of the note screens in the kit's icon form: headphones, share, refresh, document
// and label.
#pragma once

#include "interface/design/qd_icons.h"

namespace quendrile::screens::notes {

class NoteIcons {
 public:
  static design::QdIcon headphones();
  static design::QdIcon share();
  static design::QdIcon refresh();
  static design::QdIcon document();
  static design::QdIcon label();
};

}  // namespace quendrile::screens::notes
