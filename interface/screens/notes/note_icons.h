// Line icons of the note screens in the kit's icon form: headphones, share, refresh, document,
// label, library and clock.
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
  // Three books on a shelf: workspace Knowledge.
  static design::QdIcon library();
  // A clock face: waiting.
  static design::QdIcon clock();
  // A box with an arrow leaving it: opens elsewhere (the browser).
  static design::QdIcon openInNew();
};

}  // namespace quendrile::screens::notes
