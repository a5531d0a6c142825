// How the settings rows present themselves to assistive technology: a switch row as one
// check box, a navigation row and a sidebar row as one button, a category tab as one radio
// button of its group, each with its state and without the texts inside as children.
#pragma once

#include <QAbstractButton>
#include <QAccessible>

namespace quendrile::screens {

// Installs the factory once (beside the kit's own); widgets that need it call this.
void installSettingsAccessibility();

// Presents `button` as one element of `role` (installs the factory too).
void setSettingsAccessibleRole(QAbstractButton* button, QAccessible::Role role);

}  // namespace quendrile::screens
