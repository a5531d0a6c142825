// The text shown for a stored shortcut such as Meta+Shift+Space: modifier names become their
// key symbols and the parts are joined without separators.
#pragma once

#include <QString>

namespace quendrile::design {

QString shortcutLabel(const QString& shortcut);

}  // namespace quendrile::design
