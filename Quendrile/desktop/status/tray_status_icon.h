// The status item on a desktop panel through the system tray, and announcements through Qt's
// accessibility events.
#pragma once

#include <QImage>
#include <QRect>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <optional>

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
  // The panel's own colour, read from the screen around the icon (the window theme may differ
  // from the panel's); before the icon has a place on a panel, the application palette's.
  bool darkPanel() const override;

 private:
  QSystemTrayIcon tray_;
  std::function<void()> onActivate_;
  // The last place read and what it said, so that the screen is read once per place.
  mutable QRect readAt_;
  mutable std::optional<bool> readDark_;
};

// Whether the panel is dark behind an icon: the mean lightness of the pixels of `around` outside
// `icon` (a rectangle in the image), below the middle; none when no such pixel is opaque.
std::optional<bool> darkAround(const QImage& around, const QRect& icon);

// Raises an alert with the text on a hidden accessible object, which screen readers speak.
class AccessibleAnnouncer : public Announcer {
 public:
  void announce(const std::string& text) override;

 private:
  QWidget speaker_;
};

}  // namespace quendrile::desktop
