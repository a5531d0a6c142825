/*
 * Holds the open pane and the view last chosen in each pane, and lets a widget find that state by
 * walking up its parents. A requested destination first passes through an alias table that may
 * turn it into a pane plus a view. Listeners hear of a change only when the pane or its view
 * differs.
 */
#include "interface/design/desktop_navigation.h"

#include <array>

namespace quendrile::design {
namespace {

struct Alias {
  const char* destination;
  const char* pane;
  const char* view;  // null when the alias names no view
};

constexpr std::array<Alias, 5> kAliases{{
    {"history", "overview", nullptr},
    {"recordings", "library", "meetings"},
    {"board", "library", "notes"},
    {"dictionary", "words", "dictionary"},
    {"snippets", "words", "snippets"},
}};

struct Target {
  QString pane;
  std::optional<QString> view;
};

// A name outside the table is taken as a pane id, unchecked: "board" gives pane "library" with
// view "notes", while "library" gives itself with no view.
Target targetOf(const QString& destination) {
  for (const Alias& alias : kAliases) {
    if (destination == QLatin1String(alias.destination)) {
      Target target{QString::fromLatin1(alias.pane), std::nullopt};
      if (alias.view != nullptr) target.view = QString::fromLatin1(alias.view);
      return target;
    }
  }
  return {destination, std::nullopt};
}

}  // namespace

DesktopNavigationController::DesktopNavigationController(const QString& initialPaneId,
                                                         QObject* parent)
    : QObject(parent) {
  Target target = targetOf(initialPaneId);
  paneId_ = target.pane;
  if (target.view) views_[paneId_] = *target.view;
}

void DesktopNavigationController::open(const QString& destination,
                                       const std::optional<QString>& view) {
  Target target = targetOf(destination);
  // An explicit view wins over the alias's own: "recordings" with view "notes" opens "library" on
  // "notes".
  if (view) target.view = view;
  if (target.pane == paneId_) {
    if (!target.view) return;
    const auto remembered = views_.find(target.pane);
    if (remembered != views_.end() && remembered->second == *target.view) return;
  }
  // Both fields are set before the signal, so a slot reading them sees the finished state. Without
  // a target view, the one remembered for the pane stays in place.
  paneId_ = target.pane;
  if (target.view) views_[paneId_] = *target.view;
  emit changed();
}

std::optional<QString> DesktopNavigationController::viewOf(const QString& paneId) const {
  const auto found = views_.find(paneId);
  if (found == views_.end()) return std::nullopt;
  return found->second;
}

DesktopNavigationScope::DesktopNavigationScope(DesktopNavigationController* controller,
                                               QWidget* parent)
    : QWidget(parent), controller_(controller) {}

void DesktopNavigationScope::setController(DesktopNavigationController* controller) {
  if (controller == controller_) return;
  controller_ = controller;
  emit controllerReplaced();
}

// The nearest scope at or above the widget decides, even when its controller is null; a null
// context gives null.
DesktopNavigationController* DesktopNavigationScope::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
    if (const auto* scope = qobject_cast<const DesktopNavigationScope*>(w)) {
      return scope->controller();
    }
  }
  return nullptr;
}

}  // namespace quendrile::design
