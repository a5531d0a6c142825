#include "core/note/meta.h"

namespace quendrile::note {

bool Meta::empty() const {
  return speakers.empty() && !app && !device && consent.empty() && !session && extra.empty();
}

}  // namespace quendrile::note
