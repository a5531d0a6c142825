// The status item on a desktop panel through the system tray, and announcements through Qt's
// accessibility events.
#pragma once

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>

#include "Quendrile/desktop/status/status_item.h"

namespace quendrile::desktop {

class TrayStatusIcon : public StatusIcon {
 public:
  TrayStatusIcon();
  // Whether the desktop offers a tray at all.
  static bool available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void setImage(const QImage& image) override;
  void setToolTip(const QString& text) override;
  void setMenu(QMenu* menu) override;
  // A left click (the tray's "trigger") runs it; the menu stays on the right button.
  void setOnActivate(std::function<void()> onActivate) override;
  // Panels follow the desktop's colour scheme: dark when the application palette is.
  bool darkPanel() const override;

 private:
  QSystemTrayIcon tray_;
  std::function<void()> onActivate_;
};

// Raises an alert with the text on a hidden accessible object, which screen readers speak.
class AccessibleAnnouncer : public Announcer {
 public:
  void announce(const std::string& text) override;

 private:
  QWidget speaker_;
};

}  // namespace quendrile::desktop
