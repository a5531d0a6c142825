// The frame of the desktop main window: a sidebar listing the panes (the "general" pane pinned
// to its bottom) and the selected pane in a rounded card. The selection follows a desktop
// navigation controller, the caller's or the shell's own; every pane is built once and kept.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "interface/design/desktop_navigation.h"
#include "interface/design/qd_icons.h"
#include "interface/screens/settings/focus_ring_button.h"

class QScrollArea;
class QStackedWidget;

namespace quendrile::design {
class QdText;
class QuendrileMark;
}  // namespace quendrile::design

namespace quendrile::screens {

class SettingsIconButton;

// One pane of the shell; the id is also the pane id of the navigation controller.
struct SettingsPane {
  QString id;
  QString title;
  design::QdIcon icon;
  std::function<QWidget*()> builder;
};

// A sidebar row: the pane's icon and title; the selected row is raised and semibold.
class SettingsSourceRow : public FocusRingButton {
 public:
  static constexpr int rowHeight = 32;
  static constexpr int iconSide = 16;
  static constexpr int paddingX = 10;
  static constexpr int gap = 10;
  static constexpr double radius = 8;

  SettingsSourceRow(const SettingsPane& pane, QWidget* parent = nullptr);

  const QString& paneId() const { return paneId_; }
  int titleWeight() const;
  QColor backgroundColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  QString paneId_;
  design::QdIcon icon_;
};

class SettingsShell : public QWidget {
 public:
  static constexpr int sidebarWidth = 216;
  static constexpr double contentRadius = 12;

  // `onBack` is given when the shell sits on a page that can go back: the sidebar then shows
  // a back button that runs it.
  SettingsShell(std::vector<SettingsPane> panes,
                design::DesktopNavigationController* controller = nullptr,
                const std::optional<QString>& initialPaneId = std::nullopt,
                std::function<void()> onBack = {}, QWidget* parent = nullptr);

  // A new controller (or none, for the shell's own): followed from now on; the initial pane
  // id is not applied again.
  void setController(design::DesktopNavigationController* controller);
  // The controller followed: the caller's, else the shell's own.
  design::DesktopNavigationController* navigation();
  // Selects a pane at once, then asks the controller to show it.
  void select(const QString& paneId);

  const QString& selectedId() const { return selectedId_; }
  // The pane shown: the first whose id is the selected one, else the first pane.
  int shownIndex() const;
  const std::vector<SettingsPane>& panes() const { return panes_; }
  SettingsSourceRow* row(const QString& paneId) const;
  QWidget* paneView(const QString& paneId) const;
  QWidget* sidebar() const { return sidebar_; }
  QScrollArea* sidebarList() const { return list_; }
  SettingsIconButton* backButton() const { return back_; }
  QWidget* content() const;
  QWidget* paneScope() const { return scope_; }

 private:
  class Card;

  void follow(design::DesktopNavigationController* controller);
  void followNavigation();
  void refresh();
  QWidget* buildSidebar(const std::function<void()>& onBack);

  std::vector<SettingsPane> panes_;
  std::optional<QString> initialPaneId_;
  QPointer<design::DesktopNavigationController> supplied_;
  design::DesktopNavigationController* own_ = nullptr;
  QMetaObject::Connection listening_;
  QString selectedId_;

  QWidget* sidebar_ = nullptr;
  QScrollArea* list_ = nullptr;
  SettingsIconButton* back_ = nullptr;
  design::QuendrileMark* mark_ = nullptr;
  std::vector<SettingsSourceRow*> rows_;
  Card* content_ = nullptr;
  design::DesktopNavigationScope* scope_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::vector<QWidget*> views_;
};

// The overview pane, and the library, words and general panes in their order, each with its
// id, title and icon; the views come from the builders.
SettingsPane homePane(const QString& title, std::function<QWidget*()> homeView);
std::vector<SettingsPane> settingsPanes(const QString& libraryTitle,
                                        std::function<QWidget*()> libraryView,
                                        const QString& wordsTitle,
                                        std::function<QWidget*()> wordsView,
                                        const QString& generalTitle,
                                        std::function<QWidget*()> generalView);

}  // namespace quendrile::screens
