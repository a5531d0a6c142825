/*
 * Keeps a stack of named pages over a home page, with routes_ in step with the stacked widget and
 * its last entry shown. The home sits in front under an empty name, and pop never removes it.
 * Removed pages are deleted later, since a page's own back button may have called pop.
 */
#include "interface/app/root_navigator.h"

namespace quendrile::app {

RootNavigator::RootNavigator(QWidget* parent) : QStackedWidget(parent) {
  setObjectName(QStringLiteral("root-navigator"));
}

void RootNavigator::setHome(QWidget* content) {
  if (routes_.empty()) {
    routes_.push_back({QString(), content});
    addWidget(content);
    setCurrentWidget(routes_.back().page);
    return;
  }
  QWidget* old = routes_.front().page;
  routes_.front().page = content;
  insertWidget(0, content);
  removeWidget(old);
  old->hide();
  old->deleteLater();
  // Shows the top route, so replacing the home leaves a pushed page in view.
  setCurrentWidget(routes_.back().page);
}

void RootNavigator::push(const QString& name, QWidget* page) {
  routes_.push_back({name, page});
  addWidget(page);
  setCurrentWidget(page);
}

void RootNavigator::pop() {
  if (routes_.size() <= 1) return;
  QWidget* page = routes_.back().page;
  routes_.pop_back();
  setCurrentWidget(routes_.back().page);
  removeWidget(page);
  page->hide();
  page->deleteLater();
}

void RootNavigator::popToFirst() {
  while (routes_.size() > 1) pop();
}

QString RootNavigator::topName() const { return routes_.empty() ? QString() : routes_.back().name; }

}  // namespace quendrile::app
