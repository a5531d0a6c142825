// The application's main window: a frame that hosts the interface library's root widget,
// restores and keeps its size and place under "Quendrile.Workspace", and is never destroyed
// by closing (the window presenter hides it).
#pragma once

#include <QMainWindow>
#include <QSize>
#include <QTimer>
#include <optional>

#include "platform/login_item/login_item_service.h"

namespace quendrile::app {

class MainWindow : public QMainWindow {
 public:
  // The preference that keeps the frame (Qt's saved geometry, base64).
  static constexpr const char* frameAutosaveName = "Quendrile.Workspace";
  static constexpr QSize minimumContentSize{760, 560};
  static constexpr QSize maximumFirstContentSize{1040, 720};
  // The size used when the window is on no screen.
  static constexpr QSize screenlessContentSize{1216, 820};

  // The first content size: the screen's visible size less 64 × 80, or the screenless size,
  // capped at the maximum first size.
  static QSize firstContentSize(std::optional<QSize> visibleSize);

  explicit MainWindow(platform::UserDefaults& defaults);

  // Makes `root` the window's content, keeping the window's size and place.
  void host(QWidget* root);
  // Title, background and minimum size.
  void applyAppearance();
  // The saved frame; without one (or an unreadable one) the first content size, centred on
  // the primary screen's visible area.
  void restoreFrame();
  // From now on, moves and resizes are saved (coalesced, and once more on close).
  void autosaveFrame();
  void saveFrame();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void frameChanged();

  platform::UserDefaults& defaults_;
  bool autosave_ = false;
  QTimer saveTimer_;
};

}  // namespace quendrile::app
