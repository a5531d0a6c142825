// The root's stack of named pages: the first page holds whatever the routing chose, pages
// pushed above it (the settings page) cover it until they are popped.
#pragma once

#include <QStackedWidget>
#include <QString>
#include <vector>

namespace quendrile::app {

class RootNavigator : public QStackedWidget {
 public:
  explicit RootNavigator(QWidget* parent = nullptr);

  // Replaces the first page's content (the old one is deleted later).
  void setHome(QWidget* content);
  QWidget* home() const { return routes_.empty() ? nullptr : routes_.front().page; }
  // Shows `page` above the others under `name`.
  void push(const QString& name, QWidget* page);
  // Removes the topmost page unless it is the first.
  void pop();
  // Removes every page above the first.
  void popToFirst();
  // The topmost page's name; the first page's is empty.
  QString topName() const;
  int depth() const { return static_cast<int>(routes_.size()); }

 private:
  struct Route {
    QString name;
    QWidget* page;
  };
  std::vector<Route> routes_;
};

}  // namespace quendrile::app
