// Line icons of the knowledge dialogs in the kit's icon form: archive box, waste bin, plus,
// calendar and cross.
#pragma once

#include "interface/design/qd_icons.h"

namespace quendrile::screens::knowledge {

class KnowledgeIcons {
 public:
  static design::QdIcon archive();
  static design::QdIcon trash();
  static design::QdIcon plus();
  static design::QdIcon calendar();
  static design::QdIcon cross();
};

}  // namespace quendrile::screens::knowledge
