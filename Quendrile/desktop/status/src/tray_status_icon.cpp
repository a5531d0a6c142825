#include "Quendrile/desktop/status/tray_status_icon.h"

#include "Quendrile/desktop/status/status_glyph.h"

#include <QAccessible>
#include <QApplication>
#include <QPalette>
#include <QPixmap>

namespace quendrile::desktop {

TrayStatusIcon::TrayStatusIcon() {
  QObject::connect(&tray_, &QSystemTrayIcon::activated, &tray_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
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
  return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void AccessibleAnnouncer::announce(const std::string& text) {
  speaker_.setAccessibleName(QString::fromStdString(text));
  QAccessibleEvent event(&speaker_, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

}  // namespace quendrile::desktop
