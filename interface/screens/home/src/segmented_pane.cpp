/*
 * Shows one of several keyed views in a stack, under a shared title and, from two views on, a
 * segment control. The choice is kept in a navigation controller, either the enclosing scope's or
 * the pane's own. A click goes through choose to that controller, whose changed signal brings
 * refresh, which reads the key back and switches the stack. Widgets stay in built_ by key, so
 * switching views keeps their state.
 */
#include "interface/screens/home/segmented_pane.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/design/qd_desktop_page.h"

namespace quendrile::screens::home {

using design::DesktopNavigationController;
using design::DesktopNavigationScope;

namespace {

// Starts at the parent and walks up; null when no ancestor is a scope.
DesktopNavigationScope* nearestScope(const QWidget* context) {
  for (QWidget* w = context->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* scope = qobject_cast<DesktopNavigationScope*>(w)) return scope;
  }
  return nullptr;
}

}  // namespace

SegmentedPane::SegmentedPane(QString paneId, QString title, std::vector<PaneView> views,
                             QWidget* parent)
    : QWidget(parent),
      paneId_(std::move(paneId)),
      title_(std::move(title)),
      own_(new DesktopNavigationController(QStringLiteral("overview"), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  scope_ = new design::QdDesktopPageScope(title_, std::nullopt, this);
  layout->addWidget(scope_);
  stack_ = new QStackedWidget;
  scope_->setChild(stack_);
  // Calls refresh, so scope_ and stack_ must exist by now; the view list is still empty and is
  // filled next.
  follow();
  setViews(std::move(views));
}

DesktopNavigationController* SegmentedPane::controller() {
  // Looks again first, since moving an ancestor sends this pane no ParentChange event.
  follow();
  return followed_.data();
}

bool SegmentedPane::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) follow();
  return QWidget::event(event);
}

// Follows the controller of the nearest navigation scope, else the pane's own; a scope that
// gets another controller later is followed too.
void SegmentedPane::follow() {
  DesktopNavigationScope* scope = nearestScope(this);
  if (scope != watchedScope_.data()) {
    disconnect(scopeConnection_);
    watchedScope_ = scope;
    if (scope != nullptr) {
      scopeConnection_ =
          connect(scope, &DesktopNavigationScope::controllerReplaced, this, [this] { follow(); });
    }
  }
  // A scope that has no controller yet counts like no scope.
  DesktopNavigationController* next =
      scope != nullptr && scope->controller() != nullptr ? scope->controller() : own_;
  if (next == followed_.data()) return;
  disconnect(controllerConnection_);
  followed_ = next;
  controllerConnection_ =
      connect(next, &DesktopNavigationController::changed, this, [this] { refresh(); });
  // The new controller may remember another view.
  refresh();
}

void SegmentedPane::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  scope_->setTitle(title_);
}

void SegmentedPane::setViews(std::vector<PaneView> views) {
  std::map<QString, QWidget*> kept;
  for (const PaneView& each : views) {
    const auto found = built_.find(each.key);
    if (found != built_.end()) {
      kept.emplace(each.key, found->second);
      built_.erase(found);
    } else {
      QWidget* made = each.build ? each.build(stack_) : nullptr;
      // A missing builder, or one that returns null, gets a blank widget, so each key has a page.
      if (made == nullptr) made = new QWidget(stack_);
      made->setObjectName(QStringLiteral("view-") + paneId_ + QLatin1Char('-') + each.key);
      stack_->addWidget(made);
      kept.emplace(each.key, made);
    }
  }
  for (const auto& [key, gone] : built_) {
    // removeWidget leaves the widget a child of the stack, hence the hiding and deferred deletion.
    stack_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  built_ = std::move(kept);
  views_ = std::move(views);

  // Without any view the pane still shows its title over an empty page.
  if (views_.empty() && empty_ == nullptr) {
    empty_ = new design::QdDesktopPage(QString(), {}, nullptr, stack_);
    empty_->setObjectName(QStringLiteral("view-") + paneId_ + QStringLiteral("-empty"));
    stack_->addWidget(empty_);
  } else if (!views_.empty() && empty_ != nullptr) {
    stack_->removeWidget(empty_);
    empty_->deleteLater();
    empty_ = nullptr;
  }
  refresh();
}

std::vector<QString> SegmentedPane::viewKeys() const {
  std::vector<QString> keys;
  for (const PaneView& each : views_) keys.push_back(each.key);
  return keys;
}

QString SegmentedPane::selectedKey() const {
  if (views_.empty()) return {};
  const DesktopNavigationController* navigation = followed_ ? followed_.data() : own_;
  const std::optional<QString> remembered = navigation->viewOf(paneId_);
  if (remembered) {
    const bool known = std::any_of(views_.begin(), views_.end(),
                                   [&](const PaneView& each) { return each.key == *remembered; });
    if (known) return *remembered;
  }
  return views_.front().key;
}

QWidget* SegmentedPane::view(const QString& key) const {
  const auto found = built_.find(key);
  return found != built_.end() ? found->second : nullptr;
}

// Only records the choice; the stack moves when the controller reports the change.
void SegmentedPane::choose(const QString& key) { controller()->open(paneId_, key); }

void SegmentedPane::refresh() {
  const QString selected = selectedKey();
  // One view needs no choice, so the segment is taken away.
  if (views_.size() >= 2) {
    design::QdSegmentOptions options;
    for (const PaneView& each : views_) options.emplace_back(each.key, each.label);
    segment_ = design::QdSegmentSpec{std::move(options), selected,
                                     [this](const QString& key) { choose(key); }};
  } else {
    segment_.reset();
  }
  scope_->setTitle(title_);
  scope_->setSegment(segment_);
  if (QWidget* shown = view(selected)) {
    stack_->setCurrentWidget(shown);
  } else if (empty_ != nullptr) {
    stack_->setCurrentWidget(empty_);
  }
}

}  // namespace quendrile::screens::home
