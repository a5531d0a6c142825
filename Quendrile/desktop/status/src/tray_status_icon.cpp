/*
 * Puts the status image into the system tray and speaks announcements through the accessibility
 * interface. The ink and the rim of the icon both depend on darkPanel(), which samples the screen
 * around the icon and falls back to the application's palette. The sample is remembered until the
 * icon's geometry changes, so frequent redraws do not grab the screen each time.
 */
#include "Quendrile/desktop/status/tray_status_icon.h"

#include "Quendrile/desktop/status/status_glyph.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

namespace quendrile::desktop {

TrayStatusIcon::TrayStatusIcon() {
  QObject::connect(&tray_, &QSystemTrayIcon::activated, &tray_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Only a plain click activates; the context menu request arrives with another
                     // reason.
                     if (reason == QSystemTrayIcon::Trigger && onActivate_) onActivate_();
                   });
  tray_.show();
}

void TrayStatusIcon::setOnActivate(std::function<void()> onActivate) {
  onActivate_ = std::move(onActivate);
}

void TrayStatusIcon::setImage(const QImage& image) {
  tray_.setIcon(QIcon(QPixmap::fromImage(status_glyph::outlined(image, darkPanel()))));
}

void TrayStatusIcon::setToolTip(const QString& text) { tray_.setToolTip(text); }

void TrayStatusIcon::setMenu(QMenu* menu) { tray_.setContextMenu(menu); }

bool TrayStatusIcon::darkPanel() const {
  const QRect at = tray_.geometry();
  if (at.isValid() && !at.isEmpty()) {
    if (at != readAt_) {
      // Noted before the grab, so a failed one is not repeated until the icon moves.
      readAt_ = at;
      readDark_.reset();
      // A margin of a few pixels around the icon is panel.
      constexpr int margin = 3;
      if (QScreen* screen = QGuiApplication::screenAt(at.center())) {
        const QRect area = at.adjusted(-margin, -margin, margin, margin);
        // The grab counts from the screen's own corner: an icon at 2000 on a screen starting at
        // 1920 is read from 80 minus the margin.
        const QPoint origin = screen->geometry().topLeft();
        const QImage grabbed = screen
                                   ->grabWindow(0, area.x() - origin.x(), area.y() - origin.y(),
                                                area.width(), area.height())
                                   .toImage();
        if (!grabbed.isNull()) {
          readDark_ =
              darkAround(grabbed.scaled(area.size()), QRect(QPoint(margin, margin), at.size()));
        }
      }
    }
    if (readDark_) return *readDark_;
  }
  return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::optional<bool> darkAround(const QImage& around, const QRect& icon) {
  const QImage pixels = around.convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  int count = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      // The icon's own pixels would distort the panel's average.
      if (icon.contains(x, y)) continue;
      const QColor color = pixels.pixelColor(x, y);
      if (color.alpha() < 128) continue;
      sum += color.lightness();
      ++count;
    }
  }
  // Without a single opaque pixel there is no answer, and darkPanel() uses the palette.
  if (count == 0) return std::nullopt;
  return sum / count < 128;
}

void AccessibleAnnouncer::announce(const std::string& text) {
  // The name must be set before the alert is sent, since the event carries only the object and not
  // the text.
  speaker_.setAccessibleName(QString::fromStdString(text));
  QAccessibleEvent event(&speaker_, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

}  // namespace quendrile::desktop
