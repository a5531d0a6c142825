// How the kit's own widgets present themselves to assistive technology: texts as static
// text, negative notices as alerts (live regions), other notices as groups.
#pragma once

namespace quendrile::design {

// Installs the kit's accessibility factory once; widgets that need it call this.
void qdInstallAccessibility();

}  // namespace quendrile::design
