// How the settings rows present themselves to assistive technology: a switch row as one
// check box, a navigation row and a sidebar row as one button, a category tab as one radio
// button of its group, each with its state and without the texts inside as children.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QString>

namespace quendrile::screens {

// Installs the factory once (beside the kit's own); widgets that need it call this.
void installSettingsAccessibility();

// Presents `button` as one element of `role` (installs the factory too).
void setSettingsAccessibleRole(QAbstractButton* button, QAccessible::Role role);

// Has screen readers read out `text`, just shown in `label`, at once (a live region): Qt 6.4
// has no announcement event, so the label's accessible name changes with a NameChanged event.
void announceText(QWidget* label, const QString& text);

}  // namespace quendrile::screens
