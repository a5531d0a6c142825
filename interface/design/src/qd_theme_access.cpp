/*
 * Answers which colour record a widget draws with, and repaints widgets when a record changes. A
 * record can be attached to a widget as a hidden child object; a lookup climbs from the asking
 * widget through its parents to the nearest record and otherwise falls back to one process-wide
 * record, which starts as the light palette. The references handed out point at the live records,
 * so later changes show through them.
 */
#include "interface/design/qd_theme_access.h"

#include <QApplication>
#include <QObject>
#include <memory>

namespace quendrile::design {
namespace {

// Carries a scope's record as a hidden child object of the scope widget.
class ColorsHolder final : public QObject {
 public:
  ColorsHolder(QWidget* scope, const QdColors& colors) : QObject(scope), colors(colors) {
    setObjectName(QStringLiteral("qd-colors"));
  }
  QdColors colors;
};

// The class has no Q_OBJECT macro, so dynamic_cast, not qobject_cast, confirms the type after the
// cheaper name check.
ColorsHolder* holderOf(const QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (child->objectName() == QLatin1String("qd-colors")) {
      if (auto* holder = dynamic_cast<ColorsHolder*>(child)) return holder;
    }
  }
  return nullptr;
}

QdColors& applicationRecord() {
  static QdColors colors = QdColors::lightDesktop();
  return colors;
}

void repaintTree(QWidget* root) {
  root->update();
  for (QWidget* child : root->findChildren<QWidget*>()) child->update();
}

}  // namespace

const QdColors& QdThemeAccess::qd(const QWidget* context) {
  for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
    if (const ColorsHolder* holder = holderOf(w)) return holder->colors;
  }
  return applicationRecord();
}

void QdThemeAccess::setColors(QWidget* scope, const QdColors& colors) {
  if (ColorsHolder* holder = holderOf(scope)) {
    holder->colors = colors;
  } else {
    // The scope owns the holder as its QObject parent and deletes it along with itself.
    new ColorsHolder(scope, colors);
  }
  repaintTree(scope);
}

void QdThemeAccess::setApplicationColors(const QdColors& colors) {
  applicationRecord() = colors;
  // Without an application the record is still stored, and there are no widgets to repaint.
  if (qApp == nullptr) return;
  for (QWidget* top : QApplication::topLevelWidgets()) repaintTree(top);
}

const QdColors& QdThemeAccess::applicationColors() { return applicationRecord(); }

double QdHairline::qdHairlineWidth(const QWidget* context) {
  return qdHairlineWidth(context->devicePixelRatioF());
}

QdBorderSide QdHairline::qdHairline(const QWidget* context) {
  return {QdThemeAccess::qd(context).line, qdHairlineWidth(context)};
}

}  // namespace quendrile::design
