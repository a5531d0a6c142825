/*
 * Gives assistive technology a role for notices and text widgets, through one factory that is
 * registered with Qt on the first call and not again.
 */
#include "interface/design/qd_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "interface/design/qd_notice.h"
#include "interface/design/qd_text.h"

namespace quendrile::design {
namespace {

QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
  if (auto* notice = qobject_cast<QdNotice*>(object)) {
    return new QAccessibleWidget(
        notice, notice->isLiveRegion() ? QAccessible::AlertMessage : QAccessible::Grouping);
  }
  if (auto* text = dynamic_cast<QdText*>(object)) {
    return new QAccessibleWidget(text, QAccessible::StaticText);
  }
  // Null tells Qt that this factory has no interface for the object, so Qt goes on to its other
  // factories.
  return nullptr;
}

}  // namespace

void qdInstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&accessibleFor);
    return true;
  }();
  (void)installed;
}

}  // namespace quendrile::design
