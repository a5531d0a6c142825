/*
 * Supplies the fixed colours and fonts of the floating surfaces and answers what the display
 * settings are at this moment. Settings come from one process-wide source function if installed,
 * else from defaults plus a compositor check. Nothing is cached, so each call sees the current
 * state.
 */
#include "Quendrile/desktop/hud/hud.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <string>

// Xlib comes last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace quendrile::desktop::hud {

QColor plateColour() { return QColor(22, 22, 24); }
QColor contentColour() { return QColor(255, 255, 255); }
QColor keycapColour() { return QColor::fromRgbF(1, 1, 1, 0.16f); }
QColor innerHairlineColour() { return QColor::fromRgbF(1, 1, 1, 0.16f); }
QColor outerHairlineColour() { return QColor::fromRgbF(0, 0, 0, 0.30f); }
QColor attentionColour() { return QColor(255, 159, 10); }
QColor criticalColour() { return QColor(255, 69, 58); }

namespace {

QFont systemFontOfSize(int pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Pixels, not points, keep the text in step with the pixel-based layout whatever the font's DPI.
  font.setPixelSize(pixels);
  font.setWeight(QFont::Normal);
  return font;
}

// Whether an X11 compositing manager runs on the application's screen.
bool compositorRuns() {
  // Platforms other than X11 count as composited.
  if (QGuiApplication::platformName() != "xcb") return true;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  // A compositing manager owns this selection for its screen, "_NET_WM_CM_S0" for screen 0.
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
}

std::function<DisplayOptions()>& source() {
  static std::function<DisplayOptions()> installed;
  return installed;
}

}  // namespace

QFont labelFont() { return systemFontOfSize(13); }
QFont keycapLabelFont() { return systemFontOfSize(11); }

DisplayOptions displayOptions() {
  // An empty function tests false, which is how resetting the source restores the defaults.
  if (source()) return source()();
  DisplayOptions options;
  options.reduceTransparency = !compositorRuns();
  return options;
}

void setDisplayOptionsSource(std::function<DisplayOptions()> replacement) {
  source() = std::move(replacement);
}

}  // namespace quendrile::desktop::hud
