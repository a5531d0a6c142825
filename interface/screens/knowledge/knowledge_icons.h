// Line icons of the knowledge dialogs in the kit's icon form: archive box, waste bin, plus.
#pragma once

#include "interface/design/qd_icons.h"

namespace quendrile::screens::knowledge {

class KnowledgeIcons {
 public:
  static design::QdIcon archive();
  static design::QdIcon trash();
  static design::QdIcon plus();
};

}  // namespace quendrile::screens::knowledge
