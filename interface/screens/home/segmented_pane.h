// A desktop pane that holds several views, shows one at a time and switches between them with
// a segment control in the page header. Every view stays built (and keeps its state) while
// another is shown; the view shown is remembered per pane by the desktop navigation.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "interface/design/desktop_navigation.h"
#include "interface/design/qd_segment.h"

class QStackedWidget;

namespace quendrile::design {
class QdDesktopPage;
class QdDesktopPageScope;
}  // namespace quendrile::design

namespace quendrile::screens::home {

// Builds one view of a pane under `parent`, which lies inside the pane's page scope and
// navigation scope. The view draws its own desktop page.
using PaneViewBuilder = std::function<QWidget*(QWidget* parent)>;

struct PaneView {
  QString key;
  QString label;
  PaneViewBuilder build;
};

class SegmentedPane : public QWidget {
  Q_OBJECT
 public:
  SegmentedPane(QString paneId, QString title, std::vector<PaneView> views,
                QWidget* parent = nullptr);

  const QString& paneId() const { return paneId_; }
  void setTitle(const QString& title);
  // A new set of views: views whose key stays are kept as built (only their label follows),
  // new keys are built, views whose key left are deleted.
  void setViews(std::vector<PaneView> views);

  std::vector<QString> viewKeys() const;
  // The remembered view of the pane when the pane has it, else the first view.
  QString selectedKey() const;
  QWidget* view(const QString& key) const;
  // The segment shown in the header: present with two views or more.
  const std::optional<design::QdSegmentSpec>& segment() const { return segment_; }
  design::QdDesktopPageScope* pageScope() const { return scope_; }
  // The controller of the nearest navigation scope, else the pane's own.
  design::DesktopNavigationController* controller();
  // Looks again for the nearest navigation scope; the pane does so itself when it is shown or
  // moved, and a host that moves it along with itself calls this.
  void follow();

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  void choose(const QString& key);

  QString paneId_;
  QString title_;
  std::vector<PaneView> views_;
  std::map<QString, QWidget*> built_;
  design::DesktopNavigationController* own_;
  QPointer<design::DesktopNavigationScope> watchedScope_;
  QPointer<design::DesktopNavigationController> followed_;
  QMetaObject::Connection scopeConnection_;
  QMetaObject::Connection controllerConnection_;
  std::optional<design::QdSegmentSpec> segment_;
  design::QdDesktopPageScope* scope_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  design::QdDesktopPage* empty_ = nullptr;
};

}  // namespace quendrile::screens::home
