// The application, theme and small helpers shared by the settings screen tests.
#pragma once

#include <QApplication>
#include <QWidget>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_theme.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::screens::testing {

inline QApplication& ensureThemedApp() {
  static QApplication& app = []() -> QApplication& {
    QApplication& made = design::testing::ensureApp();
    design::QdFontFaces::registerAll();
    design::applyQdTheme(made, design::buildQdTheme(design::QdBrightness::light));
    return made;
  }();
  return app;
}

// Shows the widget as a window of its own at the given size and lets it lay out.
inline void showSized(QWidget& window, int width, int height) {
  window.resize(width, height);
  window.show();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
}

}  // namespace quendrile::screens::testing
